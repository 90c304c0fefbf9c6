#include "settings/Saveman.h"

#include "buttons/Buttonctrl.h"
#include "controller/Ctrlctrl.h"
#include "curves/Axisctrl.h"
#include "platform/ReadFile.h"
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

std::string Quoted(const std::string& fileName) {
    return "\"" + fileName + "\"";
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
// load; otherwise appends what the line applies, if anything.
std::optional<StopReason> ParseLine(std::string_view line, std::vector<SettingsAction>& actions) {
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
        actions.emplace_back(AxisAction{*axis, ModeBehind(line, modeKey), *par1, *par2});
    } else if (const auto mapping = NumberBehind(line, "But=")) {
        actions.emplace_back(ButtonAction{ReadSettingsNumber(TokenAt(line, 0)), *mapping});
    } else if (const auto sfx1 = NumberBehind(line, "SFX1=")) {
        actions.emplace_back(SfxAction{0, *sfx1});
    } else if (const auto sfx2 = NumberBehind(line, "SFX2=")) {
        actions.emplace_back(SfxAction{1, *sfx2});
    } else if (const auto type = NumberBehind(line, "CTRL=")) {
        actions.emplace_back(ControllerAction{*type});
    } else if (const auto firmware = NumberBehind(line, "FW=")) {
        actions.emplace_back(FirmwareAction{*firmware});
    }
    return std::nullopt;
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
    if (const FileSaveResult result = FileSave(fileName, text, writer); result.Error != 0)
        throw ESettingsSave("Cannot save settings file " + Quoted(fileName) + ": " + result.Reason);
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
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        std::string_view line = vemo::TakeLine(text);
        if (const auto reason = ParseLine(line, result.Actions)) {
            result.Stop = SettingsStop{lineNumber, *reason};
            break;
        }
    }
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
    for (const SettingsAction& action : actions) {
        if (const auto* a = std::get_if<AxisAction>(&action)) {
            target.Axis(a->Axis, a->Mode, std::clamp(a->Par1, 0, AxisCtrl::Par1Max),
                        std::clamp(a->Par2, 0, AxisCtrl::Par2Max));
        } else if (const auto* b = std::get_if<ButtonAction>(&action)) {
            target.Buttons.SetButton(b->Index, b->Mapping);
            if (target.ButtonsChanged)
                target.ButtonsChanged();
        } else if (const auto* s = std::get_if<SfxAction>(&action)) {
            target.Buttons.SetSfx(s->Selector, s->Value);
        } else if (const auto* c = std::get_if<ControllerAction>(&action)) {
            target.Controller.SetType(c->Value);
            if (target.ControllerChanged)
                target.ControllerChanged(c->Value == CtrlCtrl::Potis ? 1 : 0);
        } else if (const auto* f = std::get_if<FirmwareAction>(&action)) {
            if (target.FirmwareChanged)
                target.FirmwareChanged(f->Index == 0 || f->Index == 1 ? f->Index : -1);
        }
    }
}

void ApplySettings(const std::vector<SettingsAction>& actions, AxisCtrl& axisX1, AxisCtrl& axisY1,
                   AxisCtrl& axisX2, AxisCtrl& axisY2, ButtonCtrl& buttonMap, CtrlCtrl& controllerType,
                   int& firmwareIndex) {
    AxisCtrl* const axes[] = {&axisX1, &axisY1, &axisX2, &axisY2};
    const SettingsTarget target{
        buttonMap,
        controllerType,
        [&axes](SettingsAxis axis, const std::string& mode, int par1, int par2) {
            axes[static_cast<int>(axis)]->SetMode(mode, par1, par2);
        },
        {},
        {},
        [&firmwareIndex](int index) { firmwareIndex = index; },
    };
    ApplySettings(actions, target);
}

std::optional<SettingsStop> ApplySettingsFile(const std::string& fileName, const SettingsTarget& target) {
    const ParsedSettings parsed = ParseSettingsFile(fileName);
    ApplySettings(parsed.Actions, target);
    return parsed.Stop;
}
