#pragma once

#include "parameters/ParameterSet.h"
#include "settings/Saveman.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemo::cli {

// The parameter set of one run: the window's start state, then whatever a
// settings file applies, by the same load rules; and which file that was.
struct LoadedSettings {
    ParameterSet Parameters;
    std::string File;                 // the settings file applied; empty for the start state
    std::optional<SettingsStop> Stop; // where the load of File stopped
    // The lines the load skipped or applied other than as written, in order.
    std::vector<SettingsNote> Notes;

    // "Settings file \"s.cfg\", line 3: Y1 Par2 50 clamped to 30", one per note.
    std::vector<std::string> NoteMessages() const;
    // The failure of --strict when the load has notes: "Settings file
    // \"s.cfg\": 2 lines skipped or changed (--strict)".
    std::string StrictMessage() const;
};

// The start state, then the actions of the file, if one is named (the lines
// before a stop applied). Throws ESettingsLoad when the file cannot be read.
LoadedSettings LoadParameters(const std::string& settingsFile);

// The same for the text of settingsFile, read already; no file is read.
LoadedSettings LoadParameters(const std::string& settingsFile, std::string_view text);

} // namespace vemo::cli
