#include "settings/SettingsLoad.h"

#include "firmware/FirmwareChoice.h"
#include "platform/ShownText.h"

#include <algorithm>
#include <variant>

namespace {

SettingsAction Limited(const AxisAction& a) {
    return AxisAction{a.Axis, a.Mode, std::clamp(a.Par1, 0, AxisCtrl::Par1Max),
                      std::clamp(a.Par2, 0, AxisCtrl::Par2Max)};
}
template <class Action> SettingsAction Limited(const Action& a) {
    return a;
}

void Apply(const AxisAction& a, vemo::ParameterSet& p) {
    SettingsAxisOf(p, a.Axis).SetMode(a.Mode, a.Par1, a.Par2);
}

void Apply(const ButtonAction& b, vemo::ParameterSet& p) {
    p.Buttons.SetButton(b.Index, b.Mapping);
}

void Apply(const SfxAction& s, vemo::ParameterSet& p) {
    p.Buttons.SetSfx(s.Selector, s.Value);
}

void Apply(const ControllerAction& c, vemo::ParameterSet& p) {
    p.Controller.SetType(c.Value);
}

void Apply(const FirmwareAction& f, vemo::ParameterSet& p) {
    p.FirmwareIndex = f.Index >= 0 && f.Index <= vemo::DefaultFirmwareIndex ? f.Index : -1;
}

void Apply(const CalibrationAction& c, vemo::ParameterSet& p) {
    SettingsAxisOf(p, c.Axis).SetCalibration(c.Calibration); // an unusable one changes nothing
}

// An action already limited by LimitedSettingsAction.
void ApplyLimited(const SettingsAction& limited, vemo::ParameterSet& p) {
    std::visit([&p](const auto& a) { Apply(a, p); }, limited);
}

} // namespace

AxisCtrl& SettingsAxisOf(vemo::ParameterSet& p, SettingsAxis axis) {
    switch (axis) {
    case SettingsAxis::X1:
        return p.X1;
    case SettingsAxis::Y1:
        return p.Y1;
    case SettingsAxis::X2:
        return p.X2;
    case SettingsAxis::Y2:
        break;
    }
    return p.Y2;
}

SettingsAction LimitedSettingsAction(const SettingsAction& action) {
    return std::visit([](const auto& a) { return Limited(a); }, action);
}

void ApplySettingsAction(const SettingsAction& action, vemo::ParameterSet& parameters) {
    ApplyLimited(LimitedSettingsAction(action), parameters);
}

void ApplySettings(const std::vector<SettingsAction>& actions, vemo::ParameterSet& parameters) {
    for (const SettingsAction& action : actions)
        ApplySettingsAction(action, parameters);
}

std::vector<std::string> LoadedParameterSet::NoteMessages() const {
    std::vector<std::string> messages;
    for (const SettingsNote& note : Notes)
        messages.push_back(SettingsNoteMessage(File, note));
    return messages;
}

std::string LoadedParameterSet::StrictMessage() const {
    return SettingsStrictMessage(File, Notes);
}

std::string NoSettingsMessage(const std::string& fileName) {
    return "Settings file " + vemo::QuotedShortened(fileName) +
           " holds no settings (no axis, button, SFX, CTRL or FW line)";
}

LoadedParameterSet LoadParameterSet(const std::string& fileName, std::string_view text,
                                    const SettingsLoadOptions& options) {
    LoadedParameterSet loaded;
    loaded.Parameters = options.Start;
    loaded.File = fileName;
    SettingsNoteFunction note;
    if (options.Notes)
        note = [&loaded](const SettingsNote& n) { loaded.Notes.push_back(n); };
    loaded.Stop = ReadSettingsLines(
        text,
        [&](const SettingsAction& action, std::size_t) {
            const SettingsAction applied = LimitedSettingsAction(action);
            ApplyLimited(applied, loaded.Parameters);
            ++loaded.SettingLines;
            if (options.Applied)
                options.Applied(applied, loaded.Parameters);
        },
        note);
    return loaded;
}

LoadedParameterSet LoadParameterSetFile(const std::string& fileName, const SettingsLoadOptions& options) {
    return LoadParameterSet(fileName, ReadSettingsFile(fileName), options);
}
