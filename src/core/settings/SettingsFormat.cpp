/*
 * Converts a parameter set to the settings file's text, and such text to a series of actions with
 * notes on what is skipped or altered. Reading goes line by line: the keys found on a line decide
 * its action, a NoteAction overload reports values that will not apply as written, and the action
 * is then handed on unchanged. A defective axis line ends the reading, while other unusable lines
 * only leave a note. The message functions at the end put stops and notes into words, so the
 * limits they quote have to agree with the checks above them.
 */
#include "settings/SettingsFormat.h"

#include "buttons/Buttonctrl.h"
#include "controller/Ctrlctrl.h"
#include "curves/Axisctrl.h"
#include "firmware/FirmwareChoice.h"
#include "parameters/ParameterSet.h"
#include "platform/ShownText.h"
#include "platform/TextLines.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <utility>
#include <variant>
#include <vector>

namespace {

constexpr std::string_view LineEnd = "\r\n";
// Shared by FormatSettings and CalibrationLine, so that what is written is recognised again.
constexpr std::string_view CalibrationKey = "Calibration";

// Gives, for example, "X1 Mode=LOG LINEAR Par1=10 Par2=20". The mode stands before the parameters
// because a mode name can contain a blank: ModeBehind finds its end by the next "Par1=" or
// "Par2=".
void AppendAxis(std::string& out, const char* name, const AxisCtrl& axis) {
    out += name;
    out += " Mode=";
    out += axis.Mode;
    out += " Par1=";
    out += std::to_string(axis.Par1);
    out += " Par2=";
    out += std::to_string(axis.Par2);
    out += LineEnd;
}

void AppendValue(std::string& out, const char* key, int value) {
    out += key;
    out += std::to_string(value);
    out += LineEnd;
}

// The blank and the control characters from tab to carriage return, whatever the locale. Only
// ReadSettingsNumber uses this; tokens are split at ' ' alone.
bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The token that starts at pos: up to the next blank or the line end.
std::string_view TokenAt(std::string_view line, std::size_t pos) {
    // pos may equal the line's length, which gives an empty token, but must not exceed it, or
    // substr throws. Without a blank, find returns npos and the token is the whole rest.
    const std::string_view rest = line.substr(pos);
    return rest.substr(0, rest.find(' '));
}

// The number behind key, or nothing when key does not occur in line.
std::optional<int> NumberBehind(std::string_view line, std::string_view key) {
    // The key may stand anywhere in the line, and its first occurrence counts. A key with nothing
    // directly behind it still yields a number: "Par1= 5" has an empty token there, which reads as
    // 0.
    const std::size_t pos = line.find(key);
    if (pos == std::string_view::npos)
        return std::nullopt;
    return ReadSettingsNumber(TokenAt(line, pos + key.size()));
}

std::string ModeBehind(std::string_view line, std::size_t modeKey) {
    std::string_view rest = line.substr(modeKey + std::string_view("Mode=").size());
    // The nearer of the two keys ends the name, and npos, being the largest value, loses to a real
    // position. "Mode=LOG LINEAR Par1=5" gives "LOG LINEAR". When both parameters stand before
    // "Mode=", the name runs to the line's end.
    rest = rest.substr(0, std::min(rest.find("Par1="), rest.find("Par2=")));
    while (!rest.empty() && rest.back() == ' ')
        rest.remove_suffix(1);
    return std::string(rest);
}

std::optional<SettingsAxis> AxisNamed(std::string_view line) {
    // Tested in this order, whatever the order of the axis numbers.
    static constexpr std::pair<std::string_view, SettingsAxis> Names[] = {{"X1", SettingsAxis::X1},
                                                                          {"X2", SettingsAxis::X2},
                                                                          {"Y1", SettingsAxis::Y1},
                                                                          {"Y2", SettingsAxis::Y2}};
    // A name counts anywhere in the line, and the first table entry found wins, not the first in
    // the text: a line holding both "Y1" and "X2" is taken as X2.
    for (const auto& [name, axis] : Names)
        if (line.find(name) != std::string_view::npos)
            return axis;
    return std::nullopt;
}

// Kinds that concern no axis keep the default, which gives DescribeSettingsNote a valid value to
// name even where its text does not use it.
SettingsNote MakeNote(std::size_t line, NoteKind kind, SettingsAxis axis = SettingsAxis::X1) {
    SettingsNote note;
    note.Line = line;
    note.Kind = kind;
    note.Axis = axis;
    return note;
}

// The one spelling of the axis names for writing, for calibration lines and for messages;
// AxisNamed has its own table for the axis lines.
const char* AxisName(SettingsAxis axis) {
    switch (axis) {
    case SettingsAxis::X1:
        return "X1";
    case SettingsAxis::Y1:
        return "Y1";
    case SettingsAxis::X2:
        return "X2";
    case SettingsAxis::Y2:
        return "Y2";
    }
    return "";
}

// The axis a token names, whole.
std::optional<SettingsAxis> AxisOfToken(std::string_view token) {
    for (const SettingsAxis axis : {SettingsAxis::X1, SettingsAxis::Y1, SettingsAxis::X2, SettingsAxis::Y2})
        if (token == AxisName(axis))
            return axis;
    return std::nullopt;
}

// The line's tokens, split at blanks.
std::vector<std::string_view> Tokens(std::string_view line) {
    // The tokens are views into line and must not outlive its text.
    std::vector<std::string_view> tokens;
    while (!line.empty()) {
        // A blank at the front gives end 0: no token is added and just that blank is removed, so
        // runs of blanks make no empty tokens. The last token has no blank behind it, hence the
        // limits to the line's size.
        const std::size_t end = std::min(line.find(' '), line.size());
        if (end > 0)
            tokens.push_back(line.substr(0, end));
        line.remove_prefix(std::min(end + 1, line.size()));
    }
    return tokens;
}

// Whether token is an optional '-' and one digit or more.
bool IsWholeNumber(std::string_view token) {
    // Stricter than ReadSettingsNumber, which reads "12abc" as 12 and "" as 0: here both are
    // refused, as are "+5" and a lone "-". The range is not checked.
    if (!token.empty() && token[0] == '-')
        token.remove_prefix(1);
    return !token.empty() &&
           std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What a calibration line holds: the action, or the note that skips the
// line (its Line left 0). Nothing when the line is no calibration line.
std::optional<std::variant<CalibrationAction, SettingsNote>> CalibrationLine(std::string_view line) {
    const std::vector<std::string_view> tokens = Tokens(line);
    // The key must be the whole second token, which also makes the search from tokens.begin() + 2
    // below valid.
    if (tokens.size() < 2 || tokens[1] != CalibrationKey)
        return std::nullopt;
    const std::optional<SettingsAxis> axis = AxisOfToken(tokens[0]);
    // An unknown axis name makes this no calibration line at all, so ParseLine reports it as a
    // line without a key.
    if (!axis)
        return std::nullopt;
    CalibrationAction action{*axis, {}};
    // The pointers lead into action, so the loop fills it in place; it must stay where it is until
    // the loop ends.
    const std::pair<std::string_view, int*> figures[] = {{"Min", &action.Calibration.Min},
                                                         {"Centre", &action.Calibration.Centre},
                                                         {"Max", &action.Calibration.Max},
                                                         {"DeadZone", &action.Calibration.DeadZone}};
    for (const auto& [name, figure] : figures) {
        // The figures may come in any order among other tokens, and the first match counts. The
        // '=' right behind the name is required, so "Minimum=3" is not taken for Min. "Min=" alone
        // does match, and its empty value is then refused as no number.
        const auto given = std::find_if(tokens.begin() + 2, tokens.end(), [name = name](std::string_view t) {
            return t.size() > name.size() && t.substr(0, name.size()) == name && t[name.size()] == '=';
        });
        // One missing or malformed figure discards the whole line, so a calibration is never
        // applied in part. The figures are tried in table order, and the note names the first that
        // fails.
        SettingsNote skipped = MakeNote(0, NoteKind::CalibrationMalformed, *axis);
        if (given == tokens.end()) {
            skipped.Detail = "no " + std::string(name) + "= figure";
            return skipped;
        }
        const std::string_view value = given->substr(name.size() + 1);
        if (!IsWholeNumber(value)) {
            skipped.Detail =
                std::string(name) + " \"" + vemo::Shortened(std::string(value)) + "\" is no number";
            return skipped;
        }
        *figure = ReadSettingsNumber(value);
    }
    return action;
}

// One line, without its line end. Returns the reason when the line ends the
// load; otherwise hands what the line applies, if anything, to take.
// A line that is no comment and applies nothing sets skipped to its note
// (its Line left 0): no key, or a malformed calibration line.
template <class Take>
std::optional<StopReason> ParseLine(std::string_view line, Take&& take,
                                    std::optional<SettingsNote>& skipped) {
    skipped.reset();
    // A leading blank marks a comment just as ';' does, so an indented setting is passed over
    // without a note. The test for an empty line has to come first, as line[0] needs a character.
    if (line.empty() || line[0] == ';' || line[0] == ' ')
        return std::nullopt;

    // The order of these tests decides a line with several keys: "Par1=" makes it an axis line
    // whatever else it holds. Calibration comes last, so any of the other keys on such a line
    // takes precedence. "Par2=" without "Par1=" is not an axis line.
    if (const auto par1 = NumberBehind(line, "Par1=")) {
        const auto par2 = NumberBehind(line, "Par2=");
        if (!par2)
            return StopReason::MissingPar2;
        const std::size_t modeKey = line.find("Mode=");
        if (modeKey == std::string_view::npos)
            return StopReason::MissingMode;
        const auto axis = AxisNamed(line);
        if (!axis)
            return StopReason::NoAxisName;
        take(AxisAction{*axis, ModeBehind(line, modeKey), *par1, *par2});
    } else if (const auto mapping = NumberBehind(line, "But=")) {
        // The button's number is the line's first token: "03 But=7" gives index 3 and mapping 7.
        // Neither is checked here; NoteAction reports those out of range.
        take(ButtonAction{ReadSettingsNumber(TokenAt(line, 0)), *mapping});
    } else if (const auto sfx1 = NumberBehind(line, "SFX1=")) {
        take(SfxAction{0, *sfx1});
    } else if (const auto sfx2 = NumberBehind(line, "SFX2=")) {
        take(SfxAction{1, *sfx2});
    } else if (const auto type = NumberBehind(line, "CTRL=")) {
        take(ControllerAction{*type});
    } else if (const auto firmware = NumberBehind(line, "FW=")) {
        take(FirmwareAction{*firmware});
    } else if (const auto calibration = CalibrationLine(line)) {
        if (const auto* action = std::get_if<CalibrationAction>(&*calibration))
            take(*action);
        else
            skipped = std::get<SettingsNote>(*calibration);
    } else {
        skipped = MakeNote(0, NoteKind::NoKey);
    }
    return std::nullopt;
}

// What applying an action does other than as written, told to note.
void NoteAction(const AxisAction& a, std::size_t line, const SettingsNoteFunction& note) {
    // The NoteAction overloads only report. The action reaches take with the values as read, so
    // whoever applies it has to keep to the same limits for the notes to be true.
    if (!AxisCtrl::IsModeName(a.Mode)) {
        SettingsNote n = MakeNote(line, NoteKind::UnknownMode, a.Axis);
        n.Mode = a.Mode;
        note(n);
        return; // nothing of the line applies: its parameters do not matter
    }
    const auto clamped = [&](NoteKind kind, int value, int max) {
        if (value >= 0 && value <= max)
            return;
        SettingsNote n = MakeNote(line, kind, a.Axis);
        n.Value = value;
        // The nearest end of the range: -5 is reported as applied as 0, a value above max as max.
        // One line can give two notes, one for each parameter.
        n.Applied = std::clamp(value, 0, max);
        note(n);
    };
    clamped(NoteKind::Par1Clamped, a.Par1, AxisCtrl::Par1Max);
    clamped(NoteKind::Par2Clamped, a.Par2, AxisCtrl::Par2Max);
}

void NoteAction(const ButtonAction& b, std::size_t line, const SettingsNoteFunction& note) {
    // The same range serves both numbers, since a mapping is itself a button number. One outside
    // it is enough to have the line ignored.
    const auto inRange = [](int v) { return v >= 0 && v < ButtonCtrl::ButtonCount; };
    if (inRange(b.Index) && inRange(b.Mapping))
        return;
    SettingsNote n = MakeNote(line, NoteKind::ButtonIgnored);
    n.Selector = b.Index;
    n.Value = b.Mapping;
    note(n);
}

void NoteAction(const SfxAction& s, std::size_t line, const SettingsNoteFunction& note) {
    if (s.Value >= 1 && s.Value <= 4)
        return;
    SettingsNote n = MakeNote(line, NoteKind::SfxIgnored);
    n.Selector = s.Selector;
    n.Value = s.Value;
    note(n);
}

void NoteAction(const ControllerAction& c, std::size_t line, const SettingsNoteFunction& note) {
    // Any other number is reported as taken for DualShock, rather than the line being ignored.
    if (c.Value == CtrlCtrl::DualShock || c.Value == CtrlCtrl::Potis)
        return;
    SettingsNote n = MakeNote(line, NoteKind::ControllerChanged);
    n.Value = c.Value;
    n.Applied = CtrlCtrl::DualShock;
    note(n);
}

void NoteAction(const FirmwareAction& f, std::size_t line, const SettingsNoteFunction& note) {
    // -1 is valid and stands for no selected entry. Larger or smaller numbers than the range
    // allows are reported as replaced by it.
    if (f.Index >= -1 && f.Index <= vemo::DefaultFirmwareIndex)
        return;
    SettingsNote n = MakeNote(line, NoteKind::FirmwareChanged);
    n.Value = f.Index;
    n.Applied = -1;
    note(n);
}

void NoteAction(const CalibrationAction& c, std::size_t line, const SettingsNoteFunction& note) {
    // The figures are known to be numbers here, as CalibrationLine has sorted out the malformed
    // ones; this concerns whether they make a usable calibration. The problem's text goes into the
    // note as it is.
    const std::optional<std::string> problem = CalibrationProblem(c.Calibration);
    if (!problem)
        return;
    SettingsNote n = MakeNote(line, NoteKind::CalibrationRefused, c.Axis);
    n.Detail = *problem;
    note(n);
}

} // namespace

std::string FormatSettings(const vemo::ParameterSet& p) {
    std::string out;
    // Each of these lines starts with ';', so ParseLine passes over them when the file is read
    // back.
    out += ";\r\n; VEMO2 configuration file\r\n;\r\n";
    AppendAxis(out, "X1", p.X1);
    AppendAxis(out, "Y1", p.Y1);
    AppendAxis(out, "X2", p.X2);
    AppendAxis(out, "Y2", p.Y2);
    for (int i = 0; i < ButtonCtrl::ButtonCount; ++i) {
        char number[16];
        // Two digits, as in "03 But=7". The leading zero does no harm on reading, since
        // ReadSettingsNumber is decimal throughout: "08" is 8.
        std::snprintf(number, sizeof number, "%02d", i);
        out += number;
        AppendValue(out, " But=", p.Buttons.GetButton(i));
    }
    AppendValue(out, "SFX1=", p.Buttons.GetSfx(0));
    AppendValue(out, "SFX2=", p.Buttons.GetSfx(1));
    AppendValue(out, "CTRL=", p.Controller.GetType());
    AppendValue(out, "FW=", p.FirmwareIndex);
    // The index is cast to SettingsAxis below, so AxesOf must list the axes in the order of that
    // enumeration, or a calibration would be written under another axis's name. An axis without a
    // calibration gets no line.
    const auto axes = vemo::AxesOf(p);
    for (std::size_t i = 0; i < axes.size(); ++i)
        if (const std::optional<AxisCalibration>& c = axes[i]->Calibration)
            out += std::string(AxisName(static_cast<SettingsAxis>(i))) + " " + std::string(CalibrationKey) +
                   " " + CalibrationFigures(*c) + std::string(LineEnd);
    return out;
}

// The names before each '=' have to match the table in CalibrationLine, which looks for exactly
// these.
std::string CalibrationFigures(const AxisCalibration& c) {
    return "Min=" + std::to_string(c.Min) + " Centre=" + std::to_string(c.Centre) +
           " Max=" + std::to_string(c.Max) + " DeadZone=" + std::to_string(c.DeadZone);
}

// Never fails: it skips leading white space, takes one optional sign and reads digits up to the
// first other character. "12abc" gives 12; "abc" and an empty token give 0.
int ReadSettingsNumber(std::string_view token) {
    std::size_t i = 0;
    while (i < token.size() && IsSpace(token[i]))
        ++i;
    bool negative = false;
    // The index moves past either sign, and a second sign ends the number: "+-5" is 0.
    if (i < token.size() && (token[i] == '+' || token[i] == '-'))
        negative = token[i++] == '-';
    // Magnitude up to one past INT_MAX, enough for INT_MIN; more digits
    // change nothing.
    constexpr long long Limit = static_cast<long long>(INT_MAX) + 1;
    long long magnitude = 0;
    // Cutting back to Limit at each digit keeps the next step small: at most 2147483648 * 10 + 9,
    // which a long long holds. However many digits follow, the sum cannot overflow.
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i)
        magnitude = std::min(Limit, magnitude * 10 + (token[i] - '0'));
    // Limit negated is exactly INT_MIN, so "-99999999999" gives -2147483648. Without the sign it
    // is one too large for an int and is lowered to 2147483647 below.
    if (negative)
        return static_cast<int>(-magnitude);
    return static_cast<int>(std::min<long long>(magnitude, INT_MAX));
}

std::optional<SettingsStop> ReadSettingsLines(std::string_view text, const SettingsLineFunction& take,
                                              const SettingsNoteFunction& note) {
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        // Comments and empty lines count too, so the number is the one an editor shows, starting
        // at 1.
        ++lineNumber;
        // TakeLine has to shorten text by the line it returns: the loop ends only when text is
        // empty.
        const std::string_view line = vemo::TakeLine(text);
        std::optional<SettingsNote> skipped;
        const auto reason = ParseLine(
            line,
            [&](const auto& action) {
                // The note comes before its action, so a caller hears of a change before it
                // applies the value. note may be empty; take is called without a check.
                if (note)
                    NoteAction(action, lineNumber, note);
                take(action, lineNumber);
            },
            skipped);
        // The lines before this one have already gone to take and are not withdrawn; nothing after
        // it is read.
        if (reason)
            return SettingsStop{lineNumber, *reason};
        if (skipped && note) {
            // ParseLine does not know the line's number and left it 0.
            skipped->Line = lineNumber;
            note(*skipped);
        }
    }
    return std::nullopt;
}

ParsedSettings ParseSettings(std::string_view text) {
    ParsedSettings result;
    // On a stop, the actions and notes gathered up to then stay in the result beside it, so a
    // caller has to look at Stop to know whether the text was read to its end.
    result.Stop = ReadSettingsLines(
        text, [&result](const SettingsAction& action, std::size_t) { result.Actions.push_back(action); },
        [&result](const SettingsNote& note) { result.Notes.push_back(note); });
    return result;
}

std::string SettingsStopMessage(const std::string& fileName, const SettingsStop& stop) {
    const char* lacks = "";
    switch (stop.Reason) {
    case StopReason::MissingPar2:
        lacks = "an axis line without \"Par2=\"";
        break;
    case StopReason::MissingMode:
        lacks = "an axis line without \"Mode=\"";
        break;
    case StopReason::NoAxisName:
        lacks = "an axis line without an axis name (X1, X2, Y1 or Y2)";
        break;
    }
    return "Settings file " + vemo::QuotedShortened(fileName) + ", line " + std::to_string(stop.Line) + ": " +
           lacks + "; the load stopped there, the lines before it are applied";
}

std::string DescribeSettingsNote(const SettingsNote& note) {
    const std::string axis = AxisName(note.Axis);
    const std::string value = std::to_string(note.Value);
    switch (note.Kind) {
    case NoteKind::NoKey:
        return "no key on the line; skipped";
    case NoteKind::UnknownMode:
        // The mode is text from the file and can be as long as its line, hence the shortening.
        return "unknown mode \"" + vemo::Shortened(note.Mode) + "\": " + axis +
               " keeps its curve (the modes are DIGITAL, LINEAR, SQUARE, LOG and LOG LINEAR)";
    case NoteKind::Par1Clamped:
        return axis + " Par1 " + value + " clamped to " + std::to_string(note.Applied);
    case NoteKind::Par2Clamped:
        return axis + " Par2 " + value + " clamped to " + std::to_string(note.Applied);
    case NoteKind::ButtonIgnored:
        return "button " + std::to_string(note.Selector) + " But=" + value +
               " ignored: buttons and their numbers are 0 to 15";
    case NoteKind::SfxIgnored:
        // The selector counts from 0 and the keys from 1, as ParseLine assigns them: 0 is SFX1, 1
        // is SFX2.
        return std::string(note.Selector == 0 ? "SFX1 " : "SFX2 ") + value +
               " ignored: the values are 1 to 4";
    case NoteKind::ControllerChanged:
        return "CTRL " + value + " taken as " + std::to_string(note.Applied) + ": the types are 1 and 2";
    case NoteKind::FirmwareChanged:
        return "FW " + value + " taken as " + std::to_string(note.Applied) +
               " (the default firmware): the entries are 0, 1 and 2";
    case NoteKind::CalibrationMalformed:
    case NoteKind::CalibrationRefused:
        // Detail holds the whole reason for both kinds, whether a missing figure or a refused
        // calibration.
        return axis + " calibration ignored: " + note.Detail;
    }
    return {};
}

std::string SettingsNoteMessage(const std::string& fileName, const SettingsNote& note) {
    return "Settings file " + vemo::QuotedShortened(fileName) + ", line " + std::to_string(note.Line) + ": " +
           DescribeSettingsNote(note);
}

std::string SettingsStrictMessage(const std::string& fileName, const std::vector<SettingsNote>& notes) {
    std::vector<std::size_t> lines;
    for (const SettingsNote& note : notes)
        if (lines.empty() || lines.back() != note.Line)
            lines.push_back(note.Line);
    return "Settings file " + vemo::QuotedShortened(fileName) + ": " + std::to_string(lines.size()) +
           (lines.size() == 1 ? " line" : " lines") + " skipped or changed (--strict)";
}
