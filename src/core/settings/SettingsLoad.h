#pragma once

#include "parameters/ParameterSet.h"
#include "settings/Saveman.h"
#include "settings/SettingsFormat.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Applying a settings file: what each line does to a parameter set, and the
// one load of a file's text into a parameter set that the window, vemoctl and
// autoload share.

// The axis of a parameter set that an axis line names.
AxisCtrl& SettingsAxisOf(vemo::ParameterSet& parameters, SettingsAxis axis);

// The action as it is applied: an axis action's Par1 limited to
// 0..AxisCtrl::Par1Max and Par2 to 0..AxisCtrl::Par2Max (the panels' scroll
// bars); any other action as it is.
SettingsAction LimitedSettingsAction(const SettingsAction& action);

// Applies one action to parameters: an axis action runs AxisCtrl::SetMode
// with the limited parameters on its axis (a mode text that is none of the
// five names changes nothing), buttons go through SetButton, the mode values
// through SetSfx, the controller through SetType, a firmware index
// stays the entry 0, 1 or 2 (the default firmware by name) and becomes -1
// (no selection) for any other index, and a
// calibration goes through SetCalibration on its axis (an unusable one
// changes nothing; the axis' curve stays either way).
void ApplySettingsAction(const SettingsAction& action, vemo::ParameterSet& parameters);

// ApplySettingsAction of each action in order.
void ApplySettings(const std::vector<SettingsAction>& actions, vemo::ParameterSet& parameters);

struct SettingsLoadOptions {
    // What the lines apply to: what the file does not mention keeps its value.
    vemo::ParameterSet Start;
    // Whether the load lists its notes (vemoctl's warnings and --strict).
    bool Notes = false;
    // Hears of each line as it is applied: the action as applied
    // (LimitedSettingsAction) and the parameter set right after it.
    std::function<void(const SettingsAction& applied, const vemo::ParameterSet& after)> Applied;
};

// What a load gives.
struct LoadedParameterSet {
    vemo::ParameterSet Parameters;    // the start, then every line before the stop applied
    std::string File;                 // the settings file loaded
    std::optional<SettingsStop> Stop; // where the load of File stopped
    // The lines the load skipped or applied other than as written, in order
    // (only when SettingsLoadOptions::Notes asked for them).
    std::vector<SettingsNote> Notes;
    // The lines that set something (axis, button, SFX, CTRL, FW or
    // calibration), before the stop; a load without any holds no settings
    // (NoSettingsMessage).
    std::size_t SettingLines = 0;

    // SettingsNoteMessage of each note.
    std::vector<std::string> NoteMessages() const;
    // SettingsStrictMessage of the notes.
    std::string StrictMessage() const;
};

// What a file whose load sets nothing is refused with: "Settings file
// \"a.txt\" holds no settings (no axis, button, SFX, CTRL or FW line)"; the
// caller adds what the refusal means for it. Such a file (a firmware image,
// any other text) is taken for no settings file: its load leaves the start
// as it was, which is no choice of the user's.
std::string NoSettingsMessage(const std::string& fileName);

// Reads text, the content of fileName, line by line and applies each line as
// it is read (so that a large text needs no list of what it holds), from
// options.Start. A load that stops keeps the lines before the stop applied;
// fileName only names the file in the messages.
LoadedParameterSet LoadParameterSet(const std::string& fileName, std::string_view text,
                                    const SettingsLoadOptions& options = {});

// The same for the file's content, read by ReadSettingsFile: throws
// (Reason::Settings, nothing applied) when the file cannot be read.
LoadedParameterSet LoadParameterSetFile(const std::string& fileName, const SettingsLoadOptions& options = {});
