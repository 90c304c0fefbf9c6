#pragma once

#include "curves/Calibration.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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
//
// After them, one line per calibrated axis (AxisCtrl::Calibration), in the
// axis order X1, Y1, X2, Y2, only for the axes that have one:
//
//   X1 Calibration Min=22 Centre=140 Max=231 DeadZone=2
//
// It holds none of the six keys below, so a reader that knows only them skips
// it; a set without calibration writes exactly the 27 lines. A calibration
// line and the axis line of its axis are independent: the axis line sets the
// curve and leaves the calibration, the calibration line sets the calibration
// and leaves the curve, whichever comes first in the file.

// ---- Write ------------------------------------------------------------------

// The file's whole text; the axis lines come X1, Y1, X2, Y2. The firmware
// line holds FirmwareIndex, -1 when no entry is selected. Nothing is
// validated: the text holds what the parameter set holds.
std::string FormatSettings(const vemo::ParameterSet& parameters);

// The figures of a calibration line as it is written and shown:
// "Min=22 Centre=140 Max=231 DeadZone=2".
std::string CalibrationFigures(const AxisCalibration& calibration);

// ---- Parse ------------------------------------------------------------------

// The axes in the order of their axis numbers 1 to 4, the order of
// ParameterSet's members.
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
    int Index = 0; // 0 "Sliders", 1 "2nd Joystick", 2 the default firmware, anything else no selection
    bool operator==(const FirmwareAction&) const = default;
};
struct CalibrationAction {
    SettingsAxis Axis = SettingsAxis::X1;
    AxisCalibration Calibration; // as read; an unusable one (CalibrationProblem) changes nothing
    bool operator==(const CalibrationAction&) const = default;
};
using SettingsAction =
    std::variant<AxisAction, ButtonAction, SfxAction, ControllerAction, FirmwareAction, CalibrationAction>;

// Why a load ended before the end of its file: an axis line (one holding
// "Par1=") that lacks "Par2=", lacks "Mode=", or names no axis.
enum class StopReason { MissingPar2, MissingMode, NoAxisName };
struct SettingsStop {
    std::size_t Line = 0; // counted from 1
    StopReason Reason = StopReason::MissingPar2;
    bool operator==(const SettingsStop&) const = default;
};

// A line that a load skips, or applies other than as written.
enum class NoteKind {
    NoKey,                // none of the keys on the line: skipped
    UnknownMode,          // an axis line whose mode is none of the five names: the axis unchanged
    Par1Clamped,          // Par1 outside 0..Par1Max, limited to it
    Par2Clamped,          // Par2 outside 0..Par2Max, limited to it
    ButtonIgnored,        // a button or its number outside 0..15: the map unchanged
    SfxIgnored,           // an SFX1=/SFX2= value outside 1..4: unchanged
    ControllerChanged,    // a CTRL= value other than 1 and 2: taken as 1
    FirmwareChanged,      // an FW= value other than -1, 0, 1 and 2: taken as -1 (no selection)
    CalibrationMalformed, // a calibration line that lacks a figure or holds one that is no number: skipped
    CalibrationRefused,   // a calibration whose figures are unusable (CalibrationProblem): the axis unchanged
};
struct SettingsNote {
    std::size_t Line = 0; // counted from 1
    NoteKind Kind = NoteKind::NoKey;
    SettingsAxis Axis = SettingsAxis::X1; // the axis notes
    std::string Mode;                     // UnknownMode: the mode text
    int Selector = 0;                     // SfxIgnored: 0 SFX1, 1 SFX2; ButtonIgnored: the button
    int Value = 0;                        // the value as read
    int Applied = 0;                      // what the load made of it (clamped, changed)
    std::string Detail;                   // the calibration notes: what is wrong, in words
    bool operator==(const SettingsNote&) const = default;
};

// Hears of each line's action as the line is read, with the line's number.
using SettingsLineFunction = std::function<void(const SettingsAction& action, std::size_t line)>;
// Hears of each line skipped or applied other than as written.
using SettingsNoteFunction = std::function<void(const SettingsNote&)>;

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
//  - Calibration line: a line with none of the keys whose first token is an
//    axis name ("X1", "Y1", "X2", "Y2", whole) and whose second is
//    "Calibration". Its other tokens are "Name=value" figures: Min, Centre,
//    Max and DeadZone, each required, each value an optional '-' and digits
//    only (read by ReadSettingsNumber); tokens of other names are passed
//    over, and of a name given twice the first counts. A figure missing or
//    no number: the line is skipped with a CalibrationMalformed note.
// Each action goes to take as its line is read, so that a large text needs no
// list of what it holds; note, when given, hears of the lines skipped or
// applied other than as written (by the rules of ApplySettings), in the order
// of the lines. Returns where the load stopped, if it did.
std::optional<SettingsStop> ReadSettingsLines(std::string_view text, const SettingsLineFunction& take,
                                              const SettingsNoteFunction& note = {});

// A parsed text: what ReadSettingsLines hands on, as lists.
struct ParsedSettings {
    std::vector<SettingsAction> Actions; // everything before the stop, if any
    std::optional<SettingsStop> Stop;    // empty when the whole file was read
    std::vector<SettingsNote> Notes;     // the lines before the stop skipped or changed, in order
};
ParsedSettings ParseSettings(std::string_view text);

// A number the way atol reads one: leading white space skipped, an optional
// sign, then the digits up to the first other character; no digits read as
// 0. Where atol's result would overflow, the value saturates at the int
// limits (INT_MIN or INT_MAX) instead.
int ReadSettingsNumber(std::string_view token);

// ---- Diagnostics ------------------------------------------------------------

// The message for a load that stopped: file, line and what the line lacked.
// The window's "Load" and vemoctl fail with it once the lines before the
// stop are applied; the start-up load stays silent.
std::string SettingsStopMessage(const std::string& fileName, const SettingsStop& stop);

// What a note says, without its line: "unknown mode \"linear\": X1 keeps its
// curve", "Y1 Par2 50 clamped to 30", "SFX1 9 ignored: the values are 1 to 4",
// "X1 calibration ignored: Min 141 is above Centre 140", "X2 calibration
// ignored: no DeadZone= figure", "Y1 calibration ignored: Max \"2x\" is no
// number".
std::string DescribeSettingsNote(const SettingsNote& note);

// A note as vemoctl's warning: "Settings file \"s.cfg\", line 3: Y1 Par2 50
// clamped to 30".
std::string SettingsNoteMessage(const std::string& fileName, const SettingsNote& note);

// The failure of vemoctl's --strict for a load with notes: "Settings file
// \"s.cfg\": 2 lines skipped or changed (--strict)"; a line with two notes
// counts once.
std::string SettingsStrictMessage(const std::string& fileName, const std::vector<SettingsNote>& notes);
