#include "cli/Parameters.h"

#include "firmware/FirmwareChoice.h"

namespace vemo::cli {

std::string Parameters::FirmwareChoice() const {
    return FirmwareChoiceOf(FirmwareIndex);
}

Parameters LoadParameters(const std::string& settingsFile) {
    Parameters parameters;
    if (settingsFile.empty())
        return parameters;
    parameters.Stop =
        ApplySettingsFile(settingsFile, parameters.X1, parameters.Y1, parameters.X2, parameters.Y2,
                          parameters.Buttons, parameters.Controller, parameters.FirmwareIndex);
    parameters.File = settingsFile;
    return parameters;
}

} // namespace vemo::cli
