#pragma once

#include "cli/Json.h"
#include "curves/Calibration.h"
#include "parameters/ParameterSet.h"
#include "settings/SettingsLoad.h"

#include <string>
#include <string_view>

namespace vemo::cli {

// The parameter set of one run: the window's start state, then whatever a
// settings file applies, by the same load rules; and which file that was
// (empty for the start state). Its notes are vemoctl's warnings and the
// failures of --strict.
using LoadedSettings = LoadedParameterSet;

// The start state, then the lines of the file, if one is named (the lines
// before a stop applied), with the notes. Throws (Reason::Settings)
// when the file cannot be read.
LoadedSettings LoadParameters(const std::string& settingsFile);

// The same for the text of settingsFile, read already; no file is read.
LoadedSettings LoadParameters(const std::string& settingsFile, std::string_view text);

// A calibration's figures as members of the object json has open: "min",
// "centre", "max", "deadZone". Returns json.
JsonWriter& WriteCalibrationFields(JsonWriter& json, const AxisCalibration& calibration);

} // namespace vemo::cli
