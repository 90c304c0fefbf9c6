#pragma once

#include "buttons/Buttonctrl.h"
#include "controller/Ctrlctrl.h"
#include "curves/Axisctrl.h"
#include "settings/Saveman.h"
#include "usb/Programming.h"

#include <optional>
#include <string>

namespace vemo::cli {

// The parameter set of one run, as the main window holds it: the models with
// the window's start values (every axis LINEAR 0, 0; each button its own
// number, both mode values 1; the Dual Shock pad; "Sliders" selected), then
// whatever a settings file applies, by the same load rules.
struct Parameters {
    AxisCtrl X1{1};
    AxisCtrl Y1{2};
    AxisCtrl X2{3};
    AxisCtrl Y2{4};
    ButtonCtrl Buttons;
    CtrlCtrl Controller;
    int FirmwareIndex = 0;            // entry of the firmware list, -1 for none
    std::string File;                 // the settings file applied; empty for the start state
    std::optional<SettingsStop> Stop; // where the load of File stopped

    ParameterSet Set() { return {X1, Y1, X2, Y2, Buttons, Controller}; }
    // The firmware combo's text the selection leaves: "Sliders", "2nd
    // Joystick", or the empty text (any other index).
    std::string FirmwareChoice() const;
};

// The start state, then the actions of the file, if one is named (the lines
// before a stop applied). Throws ESettingsLoad when the file cannot be read.
Parameters LoadParameters(const std::string& settingsFile);

} // namespace vemo::cli
