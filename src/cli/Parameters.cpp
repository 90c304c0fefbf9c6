/*
 * Loads a run's parameters from a named settings file or from its text, with notes switched on for
 * both, and writes calibration figures as JSON members.
 */
#include "cli/Parameters.h"

namespace vemo::cli {

namespace {

SettingsLoadOptions WithNotes() {
    SettingsLoadOptions options;
    options.Notes = true;
    return options;
}

} // namespace

LoadedSettings LoadParameters(const std::string& settingsFile) {
    if (settingsFile.empty())
        return {};
    return LoadParameterSetFile(settingsFile, WithNotes());
}

LoadedSettings LoadParameters(const std::string& settingsFile, std::string_view text) {
    // Without a file name the text is ignored and a default-constructed result returned.
    if (settingsFile.empty())
        return {};
    return LoadParameterSet(settingsFile, text, WithNotes());
}

JsonWriter& WriteCalibrationFields(JsonWriter& json, const AxisCalibration& calibration) {
    return json.Field("min", calibration.Min)
        .Field("centre", calibration.Centre)
        .Field("max", calibration.Max)
        .Field("deadZone", calibration.DeadZone);
}

} // namespace vemo::cli
