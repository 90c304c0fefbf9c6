#include "settings/Saveman.h"

#include "buttons/Buttonctrl.h"
#include "controller/Ctrlctrl.h"
#include "curves/Axisctrl.h"
#include "parameters/ParameterSet.h"
#include "platform/ReadFile.h"
#include "platform/ShownText.h"
#include "platform/TextLines.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::string_view LineEnd = "\r\n";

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

// A file name in a message, cut when it is long.
std::string Quoted(const std::string& fileName) {
    return "\"" + vemo::Shortened(fileName) + "\"";
}

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The token that starts at pos: up to the next blank or the line end.
std::string_view TokenAt(std::string_view line, std::size_t pos) {
    const std::string_view rest = line.substr(pos);
    return rest.substr(0, rest.find(' '));
}

// The number behind key, or nothing when key does not occur in line.
std::optional<int> NumberBehind(std::string_view line, std::string_view key) {
    const std::size_t pos = line.find(key);
    if (pos == std::string_view::npos)
        return std::nullopt;
    return ReadSettingsNumber(TokenAt(line, pos + key.size()));
}

std::string ModeBehind(std::string_view line, std::size_t modeKey) {
    std::string_view rest = line.substr(modeKey + std::string_view("Mode=").size());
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
    for (const auto& [name, axis] : Names)
        if (line.find(name) != std::string_view::npos)
            return axis;
    return std::nullopt;
}

// One line, without its line end. Returns the reason when the line ends the
// load; otherwise hands what the line applies, if anything, to take.
// A line that is no comment and holds none of the keys sets keyless.
template <class Take> std::optional<StopReason> ParseLine(std::string_view line, Take&& take, bool& keyless) {
    keyless = false;
    if (line.empty() || line[0] == ';' || line[0] == ' ')
        return std::nullopt;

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
        take(ButtonAction{ReadSettingsNumber(TokenAt(line, 0)), *mapping});
    } else if (const auto sfx1 = NumberBehind(line, "SFX1=")) {
        take(SfxAction{0, *sfx1});
    } else if (const auto sfx2 = NumberBehind(line, "SFX2=")) {
        take(SfxAction{1, *sfx2});
    } else if (const auto type = NumberBehind(line, "CTRL=")) {
        take(ControllerAction{*type});
    } else if (const auto firmware = NumberBehind(line, "FW=")) {
        take(FirmwareAction{*firmware});
    } else {
        keyless = true;
    }
    return std::nullopt;
}

// Every line of text in order, each action handed to take as its line is
// read; where the load stopped, if it did.
// take(action, line); keyless(line) for a line without a key.
template <class Take, class Keyless>
std::optional<SettingsStop> ReadSettings(std::string_view text, Take&& take, Keyless&& keyless) {
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        std::string_view line = vemo::TakeLine(text);
        bool noKey = false;
        if (const auto reason = ParseLine(
                line, [&](auto&& action) { take(std::forward<decltype(action)>(action), lineNumber); },
                noKey))
            return SettingsStop{lineNumber, *reason};
        if (noKey)
            keyless(lineNumber);
    }
    return std::nullopt;
}

SettingsNote MakeNote(std::size_t line, NoteKind kind, SettingsAxis axis = SettingsAxis::X1) {
    SettingsNote note;
    note.Line = line;
    note.Kind = kind;
    note.Axis = axis;
    return note;
}

// What applying an action does other than as written, told to note.
void NoteAction(const AxisAction& a, std::size_t line, const SettingsNoteFunction& note) {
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
        n.Applied = std::clamp(value, 0, max);
        note(n);
    };
    clamped(NoteKind::Par1Clamped, a.Par1, AxisCtrl::Par1Max);
    clamped(NoteKind::Par2Clamped, a.Par2, AxisCtrl::Par2Max);
}

void NoteAction(const ButtonAction& b, std::size_t line, const SettingsNoteFunction& note) {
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
    if (c.Value == CtrlCtrl::DualShock || c.Value == CtrlCtrl::Potis)
        return;
    SettingsNote n = MakeNote(line, NoteKind::ControllerChanged);
    n.Value = c.Value;
    n.Applied = CtrlCtrl::DualShock;
    note(n);
}

void NoteAction(const FirmwareAction& f, std::size_t line, const SettingsNoteFunction& note) {
    if (f.Index >= -1 && f.Index <= 1)
        return;
    SettingsNote n = MakeNote(line, NoteKind::FirmwareChanged);
    n.Value = f.Index;
    n.Applied = -1;
    note(n);
}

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

void ApplyAction(const AxisAction& a, const SettingsTarget& target) {
    target.Axis(a.Axis, a.Mode, std::clamp(a.Par1, 0, AxisCtrl::Par1Max),
                std::clamp(a.Par2, 0, AxisCtrl::Par2Max));
}

void ApplyAction(const ButtonAction& b, const SettingsTarget& target) {
    target.Buttons.SetButton(b.Index, b.Mapping);
    if (target.ButtonsChanged)
        target.ButtonsChanged();
}

void ApplyAction(const SfxAction& s, const SettingsTarget& target) {
    target.Buttons.SetSfx(s.Selector, s.Value);
}

void ApplyAction(const ControllerAction& c, const SettingsTarget& target) {
    target.Controller.SetType(c.Value);
    if (target.ControllerChanged)
        target.ControllerChanged(c.Value == CtrlCtrl::Potis ? 1 : 0);
}

void ApplyAction(const FirmwareAction& f, const SettingsTarget& target) {
    if (target.FirmwareChanged)
        target.FirmwareChanged(f.Index == 0 || f.Index == 1 ? f.Index : -1);
}

// The model-only target on the four axes, in the order of their numbers.
SettingsTarget ModelTarget(AxisCtrl* const (&axes)[4], ButtonCtrl& buttonMap, CtrlCtrl& controllerType,
                           int& firmwareIndex) {
    return SettingsTarget{
        buttonMap,
        controllerType,
        [&axes](SettingsAxis axis, const std::string& mode, int par1, int par2) {
            axes[static_cast<int>(axis)]->SetMode(mode, par1, par2);
        },
        {},
        {},
        [&firmwareIndex](int index) { firmwareIndex = index; },
    };
}

} // namespace

std::string FormatSettings(const AxisCtrl& axisX1, const AxisCtrl& axisX2, const AxisCtrl& axisY1,
                           const AxisCtrl& axisY2, const ButtonCtrl& buttonMap,
                           const CtrlCtrl& controllerType, int firmwareIndex) {
    std::string out;
    out += ";\r\n; VEMO2 configuration file\r\n;\r\n";
    AppendAxis(out, "X1", axisX1);
    AppendAxis(out, "Y1", axisY1);
    AppendAxis(out, "X2", axisX2);
    AppendAxis(out, "Y2", axisY2);
    for (int i = 0; i < ButtonCtrl::ButtonCount; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%02d", i);
        out += number;
        AppendValue(out, " But=", buttonMap.GetButton(i));
    }
    AppendValue(out, "SFX1=", buttonMap.GetSfx(0));
    AppendValue(out, "SFX2=", buttonMap.GetSfx(1));
    AppendValue(out, "CTRL=", controllerType.GetType());
    AppendValue(out, "FW=", firmwareIndex);
    return out;
}

void SaveSettings(const std::string& fileName, const AxisCtrl& axisX1, const AxisCtrl& axisX2,
                  const AxisCtrl& axisY1, const AxisCtrl& axisY2, const ButtonCtrl& buttonMap,
                  const CtrlCtrl& controllerType, int firmwareIndex, const FileWriter& writer) {
    const std::string text =
        FormatSettings(axisX1, axisX2, axisY1, axisY2, buttonMap, controllerType, firmwareIndex);
    try {
        FileSave(fileName, text, writer);
    } catch (const vemo::EFileSave& e) {
        throw ESettingsSave("Cannot save settings file " + Quoted(fileName) + ": " + e.Message());
    }
}

// The axes of a parameter set in the order of each routine's own list.
std::string FormatSettings(const vemo::ParameterSet& p) {
    return FormatSettings(p.X1, p.X2, p.Y1, p.Y2, p.Buttons, p.Controller, p.FirmwareIndex);
}

void SaveSettings(const std::string& fileName, const vemo::ParameterSet& p, const FileWriter& writer) {
    SaveSettings(fileName, p.X1, p.X2, p.Y1, p.Y2, p.Buttons, p.Controller, p.FirmwareIndex, writer);
}

void ApplySettings(const std::vector<SettingsAction>& actions, vemo::ParameterSet& p) {
    ApplySettings(actions, p.X1, p.Y1, p.X2, p.Y2, p.Buttons, p.Controller, p.FirmwareIndex);
}

int ReadSettingsNumber(std::string_view token) {
    std::size_t i = 0;
    while (i < token.size() && IsSpace(token[i]))
        ++i;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-'))
        negative = token[i++] == '-';
    // Magnitude up to one past INT_MAX, enough for INT_MIN; more digits
    // change nothing.
    constexpr long long Limit = static_cast<long long>(INT_MAX) + 1;
    long long magnitude = 0;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i)
        magnitude = std::min(Limit, magnitude * 10 + (token[i] - '0'));
    if (negative)
        return static_cast<int>(-magnitude);
    return static_cast<int>(std::min<long long>(magnitude, INT_MAX));
}

ParsedSettings ParseSettings(std::string_view text) {
    ParsedSettings result;
    result.Stop = ReadSettings(
        text, [&result](auto&& action, std::size_t) { result.Actions.emplace_back(std::move(action)); },
        [](std::size_t) {});
    return result;
}

std::string ReadSettingsFile(const std::string& fileName) {
    try {
        return vemo::ReadRegularFile(fileName);
    } catch (const vemo::EFileRead& e) {
        throw ESettingsLoad("Cannot read settings file " + Quoted(fileName) + ": " + e.Message());
    }
}

ParsedSettings ParseSettingsFile(const std::string& fileName) {
    return ParseSettings(ReadSettingsFile(fileName));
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
    return "Settings file " + Quoted(fileName) + ", line " + std::to_string(stop.Line) + ": " + lacks +
           "; the load stopped there, the lines before it are applied";
}

void ApplySettings(const std::vector<SettingsAction>& actions, const SettingsTarget& target) {
    for (const SettingsAction& action : actions)
        std::visit([&target](const auto& a) { ApplyAction(a, target); }, action);
}

void ApplySettings(const std::vector<SettingsAction>& actions, AxisCtrl& axisX1, AxisCtrl& axisY1,
                   AxisCtrl& axisX2, AxisCtrl& axisY2, ButtonCtrl& buttonMap, CtrlCtrl& controllerType,
                   int& firmwareIndex) {
    AxisCtrl* const axes[] = {&axisX1, &axisY1, &axisX2, &axisY2};
    ApplySettings(actions, ModelTarget(axes, buttonMap, controllerType, firmwareIndex));
}

std::optional<SettingsStop> ApplySettingsText(std::string_view text, const SettingsTarget& target,
                                              const SettingsNoteFunction& note) {
    // Each line is applied as it is read: a large file needs no list of what
    // it holds.
    return ReadSettings(
        text,
        [&](const auto& action, std::size_t line) {
            if (note)
                NoteAction(action, line, note);
            ApplyAction(action, target);
        },
        [&note](std::size_t line) {
            if (note)
                note(MakeNote(line, NoteKind::NoKey));
        });
}

std::optional<SettingsStop> ApplySettingsText(std::string_view text, vemo::ParameterSet& p,
                                              const SettingsNoteFunction& note) {
    AxisCtrl* const axes[] = {&p.X1, &p.Y1, &p.X2, &p.Y2};
    return ApplySettingsText(text, ModelTarget(axes, p.Buttons, p.Controller, p.FirmwareIndex), note);
}

std::string DescribeSettingsNote(const SettingsNote& note) {
    const std::string axis = AxisName(note.Axis);
    const std::string value = std::to_string(note.Value);
    switch (note.Kind) {
    case NoteKind::NoKey:
        return "no key on the line; skipped";
    case NoteKind::UnknownMode:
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
        return std::string(note.Selector == 0 ? "SFX1 " : "SFX2 ") + value +
               " ignored: the values are 1 to 4";
    case NoteKind::ControllerChanged:
        return "CTRL " + value + " taken as " + std::to_string(note.Applied) + ": the types are 1 and 2";
    case NoteKind::FirmwareChanged:
        return "FW " + value + " taken as " + std::to_string(note.Applied) +
               " (the default firmware): the entries are 0 and 1";
    }
    return {};
}

std::optional<SettingsStop> ApplySettingsFile(const std::string& fileName, const SettingsTarget& target) {
    return ApplySettingsText(ReadSettingsFile(fileName), target);
}

std::optional<SettingsStop> ApplySettingsFile(const std::string& fileName, AxisCtrl& axisX1, AxisCtrl& axisY1,
                                              AxisCtrl& axisX2, AxisCtrl& axisY2, ButtonCtrl& buttonMap,
                                              CtrlCtrl& controllerType, int& firmwareIndex) {
    AxisCtrl* const axes[] = {&axisX1, &axisY1, &axisX2, &axisY2};
    return ApplySettingsFile(fileName, ModelTarget(axes, buttonMap, controllerType, firmwareIndex));
}
