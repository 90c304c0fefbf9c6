// Where the windows meet the settings files: the main window's "Save" and
// "Load" with the file the user chose, and the button-mapping window's start-up
// load of "default.cfg" from the working directory.
#include "app/SettingsGlue.h"

#include "app/ButtonForm.h"
#include "buttons/Buttonctrl.h"
#include "controller/Ctrlctrl.h"
#include "parameters/ParameterSet.h"
#include "settings/Saveman.h"

#include <QComboBox>
#include <QScrollBar>

namespace {

// The axis panel that an axis line sets.
const vemo::SettingsPanel& PanelOf(const vemo::SettingsWindow& window, SettingsAxis axis) {
    switch (axis) {
    case SettingsAxis::X1:
        return window.PanelX1;
    case SettingsAxis::Y1:
        return window.PanelY1;
    case SettingsAxis::X2:
        return window.PanelX2;
    case SettingsAxis::Y2:
        break;
    }
    return window.PanelY2;
}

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

// The window's target: an axis line sets the panel's mode text and both bars
// and runs the panel's update routine, the way a user would make the same
// choices; the other lines refresh the views that show what they set.
SettingsTarget WindowTarget(const vemo::SettingsWindow& window) {
    return SettingsTarget{
        window.Buttons,
        window.Controller,
        [&window](SettingsAxis axis, const std::string& mode, int par1, int par2) {
            const vemo::SettingsPanel& panel = PanelOf(window, axis);
            // Text and positions set from code: a bar that moves runs the
            // update routine on its own; the last run sees all three values.
            // The file is 8-bit text: each byte of the name is one character.
            panel.Mode->setEditText(QString::fromLatin1(mode.data(), static_cast<qsizetype>(mode.size())));
            panel.First->setValue(par1);
            panel.Second->setValue(par2);
            panel.Update();
        },
        [&window] { RefreshButtonWindow(window.Buttons); },
        [&window](int entry) {
            SelectEntry(window.ControllerCombo, entry);
            window.ControllerChange();
        },
        [&window](int index) { SelectEntry(window.Firmware, index); },
    };
}

} // namespace

void LoadSettings(const std::string& fileName, const vemo::SettingsWindow& window) {
    if (const auto stop = ApplySettingsFile(fileName, WindowTarget(window))) {
        throw ESettings(SettingsStopMessage(fileName, *stop));
    }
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
    } catch (const ESettings&) {
    }
}
