#pragma once

#include <array>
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

// The text of the list's entry at index, or the empty text (the default
// firmware) for an index that is no entry.
inline std::string FirmwareChoiceOf(int index) {
    return index >= 0 && index < static_cast<int>(FirmwareEntries.size()) ? FirmwareEntries[index] : "";
}

} // namespace vemo
