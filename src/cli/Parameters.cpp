#include "cli/Parameters.h"

namespace vemo::cli {

LoadedSettings LoadParameters(const std::string& settingsFile) {
    if (settingsFile.empty())
        return {};
    return LoadParameters(settingsFile, ReadSettingsFile(settingsFile));
}

LoadedSettings LoadParameters(const std::string& settingsFile, std::string_view text) {
    LoadedSettings loaded;
    if (settingsFile.empty())
        return loaded;
    loaded.Stop = ApplySettingsText(text, loaded.Parameters);
    loaded.File = settingsFile;
    return loaded;
}

} // namespace vemo::cli
