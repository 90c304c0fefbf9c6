#include "cli/Parameters.h"

namespace vemo::cli {

std::string FirmwareChoiceText(int firmwareIndex) {
    if (firmwareIndex == 0)
        return "Sliders";
    if (firmwareIndex == 1)
        return "2nd Joystick";
    return "";
}

std::string Parameters::FirmwareChoice() const {
    return FirmwareChoiceText(FirmwareIndex);
}

Parameters LoadParameters(const std::string& settingsFile) {
    Parameters parameters;
    if (settingsFile.empty())
        return parameters;
    const ParsedSettings parsed = ParseSettingsFile(settingsFile);
    ApplySettings(parsed.Actions, parameters.X1, parameters.Y1, parameters.X2, parameters.Y2,
                  parameters.Buttons, parameters.Controller, parameters.FirmwareIndex);
    parameters.File = settingsFile;
    parameters.Stop = parsed.Stop;
    return parameters;
}

} // namespace vemo::cli
