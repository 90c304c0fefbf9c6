#pragma once

#include "buttons/Buttonctrl.h"
#include "controller/Ctrlctrl.h"
#include "curves/Axisctrl.h"

#include <array>
#include <cstddef>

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

// The four axes in their order X1, Y1, X2, Y2.
inline std::array<AxisCtrl*, 4> AxesOf(ParameterSet& parameters) {
    return {&parameters.X1, &parameters.Y1, &parameters.X2, &parameters.Y2};
}
inline std::array<const AxisCtrl*, 4> AxesOf(const ParameterSet& parameters) {
    return {&parameters.X1, &parameters.Y1, &parameters.X2, &parameters.Y2};
}

// parameters for a measurement: each axis whose flag is set (in the order
// X1, Y1, X2, Y2) on the identity table without calibration, so that the
// adapter reports its raw positions there; everything else as it is.
inline ParameterSet RawParameterSet(ParameterSet parameters, const std::array<bool, 4>& axes) {
    const auto all = AxesOf(parameters);
    for (std::size_t i = 0; i < all.size(); ++i)
        if (axes[i])
            all[i]->SetRaw();
    return parameters;
}

} // namespace vemo
