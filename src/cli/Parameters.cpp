#include "cli/Parameters.h"

#include "platform/ShownText.h"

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
    loaded.Stop = ApplySettingsText(text, loaded.Parameters,
                                    [&loaded](const SettingsNote& note) { loaded.Notes.push_back(note); });
    loaded.File = settingsFile;
    return loaded;
}

std::vector<std::string> LoadedSettings::NoteMessages() const {
    std::vector<std::string> messages;
    for (const SettingsNote& note : Notes)
        messages.push_back("Settings file \"" + Shortened(File) + "\", line " + std::to_string(note.Line) +
                           ": " + DescribeSettingsNote(note));
    return messages;
}

std::string LoadedSettings::StrictMessage() const {
    std::vector<std::size_t> lines;
    for (const SettingsNote& note : Notes)
        if (lines.empty() || lines.back() != note.Line)
            lines.push_back(note.Line);
    return "Settings file \"" + Shortened(File) + "\": " + std::to_string(lines.size()) +
           (lines.size() == 1 ? " line" : " lines") + " skipped or changed (--strict)";
}

} // namespace vemo::cli
