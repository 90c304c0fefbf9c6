#pragma once

#include "buttons/Buttonctrl.h"
#include "controller/Ctrlctrl.h"

#include <array>
#include <cstddef>
#include <string_view>

// The names a user sees for the values of a parameter set, as the windows
// show them; the command-line tool prints the same.

namespace vemo {

// The pad button a button index stands for, as the button-mapping window's
// labels name them: 0 "L2" ... 15 "Left". Empty for any other index.
inline std::string_view PadButtonName(int index) {
    static constexpr std::array<std::string_view, ButtonCtrl::ButtonCount> names = {
        "L2",     "R2",         "L1",          "R1",    "Triangle", "Circle", "X",    "Square",
        "Select", "Left Stick", "Right Stick", "Start", "Up",       "Right",  "Down", "Left"};
    return index >= 0 && index < ButtonCtrl::ButtonCount ? names[static_cast<std::size_t>(index)]
                                                         : std::string_view{};
}

// The title of a mode value's group: selector 0 (SFX1) "Directional
// Buttons", 1 (SFX2) "Stick Buttons".
inline std::string_view ModeGroupName(int selector) {
    return selector == 0 ? "Directional Buttons" : "Stick Buttons";
}

// The caption of the radio button for a mode value (1..3) of the group
// selector names. Empty for a value the window has no choice for (4, which
// only a settings file sets).
inline std::string_view ModeCaption(int selector, int value) {
    static constexpr std::array<std::string_view, 3> directional = {"Buttons", "Left Stick", "Right Stick"};
    static constexpr std::array<std::string_view, 3> stick = {"Buttons", "Center X/Y", "Off"};
    if (value < 1 || value > 3)
        return {};
    return (selector == 0 ? directional : stick)[static_cast<std::size_t>(value - 1)];
}

// The controller list's text for a controller type: "VEMO Potis" for the
// potentiometer interface, "PSX 1 Dual Shock" for any other value (the pad).
inline std::string_view ControllerName(int type) {
    return type == CtrlCtrl::Potis ? "VEMO Potis" : "PSX 1 Dual Shock";
}

} // namespace vemo
