// Where the windows meet the settings files: the main window's "Save" and
// "Load" with the file the user chose, and the button-mapping window's start-up
// load of "default.cfg" from the working directory.
#include "app/SettingsGlue.h"

#include "app/ButtonForm.h"
#include "buttons/Buttonctrl.h"
#include "controller/Ctrlctrl.h"
#include "curves/Axisctrl.h"
#include "parameters/ParameterSet.h"
#include "settings/SettingsLoad.h"

#include <QComboBox>
#include <QScrollBar>

#include <optional>
#include <variant>

namespace {

// The axis panel that an axis line sets.
const vemo::SettingsPanel& PanelOf(const vemo::SettingsWindow& window, SettingsAxis axis) {
    return window.Panels[static_cast<std::size_t>(axis)];
}

constexpr SettingsAxis Axes[] = {SettingsAxis::X1, SettingsAxis::Y1, SettingsAxis::X2, SettingsAxis::Y2};

// Selects entry index of combo from code, which runs no handler. The field
// takes the entry's text, also when the user had typed over it; an index that
// is no entry leaves none selected and the field empty.
void SelectEntry(QComboBox* combo, int index) {
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

// The entry of the firmware list that the field's text names, exactly and
// whole, or -1 when it names none. This, not the list's last selection (which
// the field keeps when the user types over it), is what ">RUN<" goes by, so a
// saved file brings back the firmware that ">RUN<" would have used.
int FirmwareIndex(const QComboBox* combo) {
    const QString text = combo->currentText();
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i) == text) {
            return i;
        }
    }
    return -1;
}

// What the window shows of a load, gathered line by line as the load applies
// them: the views show what the last line of each kind left.
struct ShownLines {
    // Per axis: the last line that ran a curve, and a later line whose mode
    // text is none of the names (which the panel shows, while the model
    // keeps its curve).
    std::optional<AxisAction> Curve[4];
    std::optional<AxisAction> NoCurve[4];
    // The map as it stood right after the last button or mode line.
    std::optional<ButtonCtrl> Buttons;
    bool Controller = false;
    bool Firmware = false;

    void Add(const SettingsAction& applied, const vemo::ParameterSet& after) {
        if (const auto* axis = std::get_if<AxisAction>(&applied)) {
            const auto i = static_cast<std::size_t>(axis->Axis);
            if (AxisCtrl::IsModeName(axis->Mode)) {
                Curve[i] = *axis;
                NoCurve[i].reset();
            } else {
                NoCurve[i] = *axis;
            }
        } else if (std::holds_alternative<ButtonAction>(applied) ||
                   std::holds_alternative<SfxAction>(applied)) {
            Buttons = after.Buttons;
        } else if (std::holds_alternative<ControllerAction>(applied)) {
            Controller = true;
        } else if (std::holds_alternative<FirmwareAction>(applied)) {
            Firmware = true;
        }
    }
};

// An axis line on its panel, the way a user would make the same choices: the
// mode text and both bars set, then the panel's update routine run.
void ShowOnPanel(const vemo::SettingsWindow& window, const AxisAction& line) {
    const vemo::SettingsPanel& panel = PanelOf(window, line.Axis);
    // Text and positions set from code: a bar that moves runs the update
    // routine on its own; the last run sees all three values. The file is
    // 8-bit text: each byte of the name is one character.
    panel.Mode->setEditText(QString::fromLatin1(line.Mode.data(), static_cast<qsizetype>(line.Mode.size())));
    panel.First->setValue(line.Par1);
    panel.Second->setValue(line.Par2);
    panel.Update();
}

// The loaded parameter set into the models, and the views that show what the
// lines set refreshed: each axis panel shows its last line (the routine it
// runs gives the model the curve it holds already and draws it), a button
// or mode line refreshes the button-mapping window, a controller line selects the
// controller entry and runs its handler, a firmware line selects the firmware
// entry.
void ShowLoaded(const vemo::SettingsWindow& window, const vemo::ParameterSet& loaded,
                const ShownLines& lines) {
    window.X1 = loaded.X1;
    window.Y1 = loaded.Y1;
    window.X2 = loaded.X2;
    window.Y2 = loaded.Y2;
    window.Buttons = loaded.Buttons;
    window.Controller = loaded.Controller;
    for (const SettingsAxis axis : Axes) {
        const auto i = static_cast<std::size_t>(axis);
        if (lines.Curve[i]) {
            ShowOnPanel(window, *lines.Curve[i]);
        }
        if (lines.NoCurve[i]) {
            ShowOnPanel(window, *lines.NoCurve[i]);
        }
    }
    if (lines.Buttons) {
        ButtonCtrl shown = *lines.Buttons;
        RefreshButtonWindow(shown);
    }
    if (lines.Controller) {
        SelectEntry(window.ControllerCombo, loaded.Controller.GetType() == CtrlCtrl::Potis ? 1 : 0);
        window.ControllerChange();
    }
    if (lines.Firmware) {
        SelectEntry(window.Firmware, loaded.FirmwareIndex);
    }
}

} // namespace

std::size_t LoadSettings(const std::string& fileName, const vemo::SettingsWindow& window) {
    SettingsLoadOptions options;
    options.Start = CurrentParameters(window);
    ShownLines lines;
    options.Applied = [&lines](const SettingsAction& applied, const vemo::ParameterSet& after) {
        lines.Add(applied, after);
    };
    const LoadedParameterSet loaded = LoadParameterSetFile(fileName, options);
    ShowLoaded(window, loaded.Parameters, lines);
    if (loaded.Stop) {
        throw Exception(SettingsStopMessage(fileName, *loaded.Stop), Reason::Settings);
    }
    return loaded.SettingLines;
}

void SaveSettingsFile(const std::string& fileName, const vemo::SettingsWindow& window) {
    SaveSettings(fileName, window.X1, window.X2, window.Y1, window.Y2, window.Buttons, window.Controller,
                 FirmwareIndex(window.Firmware));
}

vemo::ParameterSet CurrentParameters(const vemo::SettingsWindow& window) {
    return {window.X1,
            window.Y1,
            window.X2,
            window.Y2,
            window.Buttons,
            window.Controller,
            FirmwareIndex(window.Firmware)};
}

void TForm2::LoadStartupSettings(const vemo::SettingsWindow& window) {
    // Silent at start: a missing or unreadable "default.cfg" leaves the start
    // state, and a stopped load keeps what it applied.
    try {
        LoadSettings("default.cfg", window);
    } catch (const Exception& e) {
        if (e.Why() != Reason::Settings) {
            throw;
        }
    }
}
