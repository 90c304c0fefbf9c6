#pragma once

#include "firmware/FirmwareChoice.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>

class AxisCtrl;
class ButtonCtrl;
class CtrlCtrl;
class QComboBox;
class QScrollBar;

namespace vemo {
struct ParameterSet;

// The text of the firmware list's third entry, the default firmware by name
// (DefaultFirmwareIndex, FW=2 in a settings file).
inline constexpr const char* DefaultFirmwareEntry = "Default";

// One axis panel of the main window as the settings load sets it: its mode
// combo, its two bars, and its update routine.
struct SettingsPanel {
    QComboBox* Mode;
    QScrollBar* First;
    QScrollBar* Second;
    std::function<void()> Update;
};

// The main window as the settings load, "Save" and a run's parameter set reach
// it, made by the window: the models its controls edit, the axis panels, the
// controller combo with its handler, and the firmware field.
struct SettingsWindow {
    AxisCtrl& X1;
    AxisCtrl& Y1;
    AxisCtrl& X2;
    AxisCtrl& Y2;
    ButtonCtrl& Buttons;
    CtrlCtrl& Controller;
    // In the order of the axes of a settings line: X1, Y1, X2, Y2.
    std::array<SettingsPanel, 4> Panels;
    QComboBox* ControllerCombo;
    std::function<void()> ControllerChange;
    QComboBox* Firmware;
};

} // namespace vemo

// Reads the settings file fileName into the window's models, starting from
// what they hold, and shows what the lines set the way a user would make the
// same choices: each axis panel its axis' last line (its mode text and both
// bars set, then the panel's update routine run), the button-mapping window
// the map as the last button line left it, the controller combo the type of
// a controller line (its handler run), the firmware list the entry of a
// firmware line.
//
// Nothing is reset first: what the file does not mention keeps its value.
// Throws (Reason::Settings) when the file cannot be read (nothing applied),
// and with SettingsStopMessage when the load stopped at a malformed
// axis line; the lines before it stay applied.
//
// Needs the main window complete and Form2's controls built.
std::size_t LoadSettings(const std::string& fileName, const vemo::SettingsWindow& window);

// "Save": writes the window's models and the firmware entry that the firmware
// field's text names to the settings file fileName.
void SaveSettingsFile(const std::string& fileName, const vemo::SettingsWindow& window);

// A copy of the window's parameter set as it stands: the models and the
// firmware entry that the firmware field's text names (what "Save" writes). A
// run works on its own copy, taken when it is asked for, so that what the
// user changes meanwhile does not reach it.
vemo::ParameterSet CurrentParameters(const vemo::SettingsWindow& window);
