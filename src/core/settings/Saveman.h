#pragma once

#include "error/Exception.h"
#include "platform/FileSave.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

class AxisCtrl;
class ButtonCtrl;
class CtrlCtrl;

namespace vemo {
struct ParameterSet;
}

// Settings files: one complete parameter set of the adapter as plain text,
// one entry per line. The save writes 27 lines in a fixed order, each ending
// in CR LF:
//
//   ;
//   ; VEMO2 configuration file
//   ;
//   X1 Mode=LINEAR Par1=0 Par2=0        (then Y1, X2, Y2)
//   00 But=0                            (buttons 00 to 15)
//   SFX1=1
//   SFX2=1
//   CTRL=1
//   FW=0
//
// A reader finds every value by its key, not by its line number, so a file may
// hold its lines in any order, repeat them and mix them with comments.

// Failures of the settings files. Each message names the file.
class ESettings : public Exception {
public:
    explicit ESettings(std::string message) : Exception(std::move(message), Reason::Settings) {}
};
// A save that wrote nothing: the file, if it existed, is unchanged.
class ESettingsSave : public ESettings {
public:
    using ESettings::ESettings;
};
// A file that could not be opened or read; nothing was loaded.
class ESettingsLoad : public ESettings {
public:
    using ESettings::ESettings;
};

// ---- Save -------------------------------------------------------------------

// The file's whole text. The axes come in the order of SaveSettings (X1, X2,
// Y1, Y2); the lines are written X1, Y1, X2, Y2. firmwareIndex is the
// selected entry of the firmware list, -1 when none is selected. Nothing is
// validated: the text holds what the models hold.
std::string FormatSettings(const AxisCtrl& axisX1, const AxisCtrl& axisX2, const AxisCtrl& axisY1,
                           const AxisCtrl& axisY2, const ButtonCtrl& buttonMap,
                           const CtrlCtrl& controllerType, int firmwareIndex);

// Writes the file fileName with FormatSettings' text, replacing an existing
// file whole. A save that fails leaves the old file as it was (see FileSave)
// and throws ESettingsSave naming the file and the system's reason. writer is
// the test seam of FileSave; callers leave it out.
void SaveSettings(const std::string& fileName, const AxisCtrl& axisX1, const AxisCtrl& axisX2,
                  const AxisCtrl& axisY1, const AxisCtrl& axisY2, const ButtonCtrl& buttonMap,
                  const CtrlCtrl& controllerType, int firmwareIndex, const FileWriter& writer = {});

// FormatSettings and SaveSettings of a whole parameter set.
std::string FormatSettings(const vemo::ParameterSet& parameters);
void SaveSettings(const std::string& fileName, const vemo::ParameterSet& parameters,
                  const FileWriter& writer = {});

// ---- Load -------------------------------------------------------------------

// The axes in the order of their axis numbers 1 to 4.
enum class SettingsAxis { X1, Y1, X2, Y2 };

// What one line of a file applies, in the order of the file's lines.
struct AxisAction {
    SettingsAxis Axis = SettingsAxis::X1;
    std::string Mode; // any text; only the five mode names change an axis
    int Par1 = 0;     // as read; the first parameter bar limits it to 0..100
    int Par2 = 0;     // as read; the second parameter bar limits it to 0..30
    bool operator==(const AxisAction&) const = default;
};
struct ButtonAction {
    int Index = 0;   // pad button; outside 0..15 SetButton ignores it
    int Mapping = 0; // outside 0..15 SetButton ignores it
    bool operator==(const ButtonAction&) const = default;
};
struct SfxAction {
    int Selector = 0; // 0 for SFX1, 1 for SFX2
    int Value = 0;    // outside 1..4 SetSfx ignores it
    bool operator==(const SfxAction&) const = default;
};
struct ControllerAction {
    int Value = 0; // 2 the potentiometer interface, anything else the Dual Shock pad
    bool operator==(const ControllerAction&) const = default;
};
struct FirmwareAction {
    int Index = 0; // 0 "Sliders", 1 "2nd Joystick", anything else no selection
    bool operator==(const FirmwareAction&) const = default;
};
using SettingsAction = std::variant<AxisAction, ButtonAction, SfxAction, ControllerAction, FirmwareAction>;

// Why a load ended before the end of its file: an axis line (one holding
// "Par1=") that lacks "Par2=", lacks "Mode=", or names no axis.
enum class StopReason { MissingPar2, MissingMode, NoAxisName };
struct SettingsStop {
    std::size_t Line = 0; // counted from 1
    StopReason Reason = StopReason::MissingPar2;
    bool operator==(const SettingsStop&) const = default;
};

struct ParsedSettings {
    std::vector<SettingsAction> Actions; // everything before the stop, if any
    std::optional<SettingsStop> Stop;    // empty when the whole file was read
};

// Reads a file's text line by line, whatever the lengths of its lines; CR LF
// and LF both end a line, and a last line without a line end counts too.
//  - Empty lines and lines whose first character is ';' or a blank are skipped.
//  - A line's kind is the first of the keys "Par1=", "But=", "SFX1=", "SFX2=",
//    "CTRL=", "FW=" (tested in this order) that occurs anywhere in it, case
//    sensitive; a line with none of them is skipped.
//  - A value is the token right behind its key, up to the next blank or the
//    line end, read by ReadSettingsNumber.
//  - Axis line: Par1, then Par2 ("Par2=" missing stops the load), then the
//    mode ("Mode=" missing stops the load), then the axis: the first of "X1",
//    "X2", "Y1", "Y2", in this order, found anywhere in the line (none found
//    stops the load). The mode name is the text behind "Mode=" up to the
//    first "Par1=" or "Par2=" that follows it, or else up to the line end,
//    without the blanks at its end: "Mode=LOG LINEAR Par1=5" and a closing
//    "Mode=LOG LINEAR" both give "LOG LINEAR". Blanks right behind "Mode="
//    stay part of the name.
//  - Button line: the mapping behind "But=", the button number read from the
//    line's first token (its start up to the first blank), 0 when that token
//    holds no number.
ParsedSettings ParseSettings(std::string_view text);

// The whole text of the settings file fileName. Throws ESettingsLoad naming
// the file and the reason when it cannot be read or is no regular file of
// at most 16 MiB.
std::string ReadSettingsFile(const std::string& fileName);

// ParseSettings of the file's content. Throws ESettingsLoad naming the file
// and the reason when the file cannot be opened or read, and when it is no
// regular file of at most 16 MiB (vemo::ReadRegularFile): a pipe or a device
// is turned away, not waited on.
ParsedSettings ParseSettingsFile(const std::string& fileName);

// A number the way atol reads one: leading white space skipped, an optional
// sign, then the digits up to the first other character; no digits read as
// 0. Where atol's result would overflow, the value saturates at the int
// limits (INT_MIN or INT_MAX) instead.
int ReadSettingsNumber(std::string_view token);

// The message for a load that stopped: file, line and what the line lacked.
// The "Load" command throws it as an ESettings once the actions before the
// stop are applied; the start-up load stays silent.
std::string SettingsStopMessage(const std::string& fileName, const SettingsStop& stop);

// Where an applied settings file lands. ApplySettings decides what every
// action does: the parameter ranges, which mode names run a curve, the
// controller and firmware rules and when the views are refreshed. A target
// only says how an axis action reaches its model: the main window sets the
// panel's mode text and bars and runs the panel's update routine, the
// model-only target runs the curve operation on the AxisCtrl directly.
struct SettingsTarget {
    ButtonCtrl& Buttons;
    CtrlCtrl& Controller;
    // An axis line, its parameters already limited to the panels' bar ranges
    // (0..AxisCtrl::Par1Max, 0..AxisCtrl::Par2Max). Must end in
    // AxisCtrl::SetMode(mode, par1, par2) on that axis' model: any other mode
    // text changes nothing.
    std::function<void(SettingsAxis axis, const std::string& mode, int par1, int par2)> Axis;
    // A button line changed the map (empty: nothing to refresh). The mode
    // values (SFX1=, SFX2=) have no view to refresh.
    std::function<void()> ButtonsChanged;
    // A controller line set Controller; entry is the controller list's entry
    // that shows the new type: 1 the potentiometer interface, 0 the pad.
    std::function<void(int entry)> ControllerChanged;
    // A firmware line: the entry of the firmware list, 0 "Sliders", 1 "2nd
    // Joystick", or -1 (no selection) for any other index.
    std::function<void(int index)> FirmwareChanged;
};

// Applies the actions in order to target: an axis action limits Par1 to
// 0..100 and Par2 to 0..30 (the panels' scroll bars) and hands them to
// target.Axis; buttons go through SetButton, the mode values through SetSfx,
// the controller through SetType.
void ApplySettings(const std::vector<SettingsAction>& actions, const SettingsTarget& target);

// The model-only target: ApplySettings straight to the models, with the
// effect the main window has when it applies them through its controls.
// firmwareIndex becomes the firmware line's entry (0, 1, or -1). Note the
// axis order here: X1, Y1, X2, Y2.
void ApplySettings(const std::vector<SettingsAction>& actions, AxisCtrl& axisX1, AxisCtrl& axisY1,
                   AxisCtrl& axisX2, AxisCtrl& axisY2, ButtonCtrl& buttonMap, CtrlCtrl& controllerType,
                   int& firmwareIndex);
// The model-only target of a whole parameter set.
void ApplySettings(const std::vector<SettingsAction>& actions, vemo::ParameterSet& parameters);

// A line the load skipped, or applied other than as written.
enum class NoteKind {
    NoKey,             // none of the keys on the line: skipped
    UnknownMode,       // an axis line whose mode is none of the five names: the axis unchanged
    Par1Clamped,       // Par1 outside 0..Par1Max, limited to it
    Par2Clamped,       // Par2 outside 0..Par2Max, limited to it
    ButtonIgnored,     // a button or its number outside 0..15: the map unchanged
    SfxIgnored,        // an SFX1=/SFX2= value outside 1..4: unchanged
    ControllerChanged, // a CTRL= value other than 1 and 2: taken as 1
    FirmwareChanged,   // an FW= value other than -1, 0 and 1: taken as -1 (no selection)
};
struct SettingsNote {
    std::size_t Line = 0; // counted from 1
    NoteKind Kind = NoteKind::NoKey;
    SettingsAxis Axis = SettingsAxis::X1; // the axis notes
    std::string Mode;                     // UnknownMode: the mode text
    int Selector = 0;                     // SfxIgnored: 0 SFX1, 1 SFX2; ButtonIgnored: the button
    int Value = 0;                        // the value as read
    int Applied = 0;                      // what the load made of it (clamped, changed)
    bool operator==(const SettingsNote&) const = default;
};
// Called for each such line as the load reads it; the load applies the line
// the same whether one is given or not.
using SettingsNoteFunction = std::function<void(const SettingsNote&)>;

// What a note says, without its line: "unknown mode \"linear\": X1 keeps its
// curve", "Y1 Par2 50 clamped to 30", "SFX1 9 ignored: the values are 1 to 4".
std::string DescribeSettingsNote(const SettingsNote& note);

// Applies what text holds to target, each line as it is read (ParseSettings'
// rules, ApplySettings' effects): the same as applying ParseSettings' actions,
// without a list of them. Returns where the load stopped, if it did; the lines
// before it stay applied. note, when given, hears of every line skipped or
// applied other than as written, in the order of the lines.
std::optional<SettingsStop> ApplySettingsText(std::string_view text, const SettingsTarget& target,
                                              const SettingsNoteFunction& note = {});
// The same straight to a parameter set, as the model-only ApplySettings.
std::optional<SettingsStop> ApplySettingsText(std::string_view text, vemo::ParameterSet& parameters,
                                              const SettingsNoteFunction& note = {});

// Reads the file fileName and applies what it holds to target, line by line.
// Nothing is reset first: what the file does not mention keeps its value.
// Throws ESettingsLoad (nothing applied) when the file cannot be read.
// Returns where the load stopped at a malformed axis line, if it did; the
// lines before it stay applied (SettingsStopMessage says so to a user).
std::optional<SettingsStop> ApplySettingsFile(const std::string& fileName, const SettingsTarget& target);

// The same, to the model-only target (axes X1, Y1, X2, Y2, as in the
// model-only ApplySettings).
std::optional<SettingsStop> ApplySettingsFile(const std::string& fileName, AxisCtrl& axisX1, AxisCtrl& axisY1,
                                              AxisCtrl& axisX2, AxisCtrl& axisY2, ButtonCtrl& buttonMap,
                                              CtrlCtrl& controllerType, int& firmwareIndex);
