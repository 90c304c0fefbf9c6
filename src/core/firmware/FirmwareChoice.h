#pragma once

#include <array>
#include <optional>
#include <string>

namespace vemo {

// The firmware choice is the text of the main window's firmware field. Two
// entries of its list name variants; any other text, the empty one included,
// takes the default firmware.
inline constexpr const char* SlidersChoice = "Sliders";
inline constexpr const char* SecondJoystickChoice = "2nd Joystick";

// The firmware list's entries in order. A settings file's "FW=" value is a
// position in this list.
inline constexpr std::array<const char*, 2> FirmwareEntries{SlidersChoice, SecondJoystickChoice};
// The window's list has a third entry after them, the default firmware by
// a name of its own; a settings file holds it as "FW=2". FW=-1, no entry,
// takes the same default firmware.
inline constexpr int DefaultFirmwareIndex = static_cast<int>(FirmwareEntries.size());

// The text of the list's entry at index, or the empty text (the default
// firmware) for an index that is no entry.
inline std::string FirmwareChoiceOf(int index) {
    return index >= 0 && index < static_cast<int>(FirmwareEntries.size()) ? FirmwareEntries[index] : "";
}

// The firmware file a choice takes: "Sliders" -> "vemo2_1.hex", "2nd
// Joystick" -> "vemo2_2.hex", any other text -> "vemo2.hex". Exact and
// case-sensitive.
inline std::string FirmwareFileName(const std::string& choice) {
    std::string name = "vemo2.hex";
    if (choice == SlidersChoice)
        name = "vemo2_1.hex";
    else if (choice == SecondJoystickChoice)
        name = "vemo2_2.hex";
    return name;
}

// The firmware choice whose file is named fileName ("vemo2_1.hex":
// "Sliders", "vemo2.hex": the default choice, the empty text), or none.
inline std::optional<std::string> ChoiceOfFileName(const std::string& fileName) {
    for (const char* entry : FirmwareEntries)
        if (FirmwareFileName(entry) == fileName)
            return std::string(entry);
    if (FirmwareFileName(std::string()) == fileName)
        return std::string();
    return std::nullopt;
}

} // namespace vemo
