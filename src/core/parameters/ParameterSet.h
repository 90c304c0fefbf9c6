#pragma once

#include "buttons/Buttonctrl.h"
#include "controller/Ctrlctrl.h"
#include "curves/Axisctrl.h"

namespace vemo {

// One complete parameter set of the adapter, by value: the four axes (named
// by their axis numbers 1 to 4: X1, Y1, X2, Y2), the button map with its two
// mode values, the controller type and the selected entry of the firmware
// list. A default one is the main window's start state: every axis LINEAR
// 0, 0; each button its own number, both mode values 1; the Dual Shock pad;
// "Sliders" (entry 0) selected.
struct ParameterSet {
    AxisCtrl X1{1};
    AxisCtrl Y1{2};
    AxisCtrl X2{3};
    AxisCtrl Y2{4};
    ButtonCtrl Buttons;
    CtrlCtrl Controller;
    int FirmwareIndex = 0; // entry of the firmware list, -1 for none
};

} // namespace vemo
