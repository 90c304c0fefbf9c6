#pragma once

#include <string>

class ButtonCtrl;
class CtrlCtrl;

namespace vemo {
struct ParameterSet;
}

// Reads the settings file fileName and applies it line by line the way a user
// would make the same choices: an axis line sets its panel's mode text and
// both bars and runs the panel's update routine, a button line goes into
// buttonMap and refreshes the button-mapping window, the mode values go into
// buttonMap, a controller line sets controllerType and the controller combo
// and runs its handler, a firmware line selects the firmware entry.
//
// Nothing is reset first: what the file does not mention keeps its value.
// Throws ESettingsLoad (nothing applied) when the file cannot be read, and
// ESettings with SettingsStopMessage when the load stopped at a malformed
// axis line; the lines before it stay applied.
//
// Needs Form1 complete and Form2's controls built.
void LoadSettings(const std::string& fileName, ButtonCtrl& buttonMap, CtrlCtrl& controllerType);

// A copy of the window's parameter set as it stands: the program-wide models
// and the firmware entry that the firmware field's text names (what "Save"
// writes). A run works on its own copy, taken when it is asked for, so that
// what the user changes meanwhile does not reach it. Needs Form1 complete.
vemo::ParameterSet CurrentParameters();
