// Where the windows meet the settings files: the main window's "Save" and
// "Load" with the file the user chose, and the button-mapping window's start-up
// load of "default.cfg" from the working directory.
#include "app/SettingsGlue.h"

#include "app/ButtonForm.h"
#include "app/Globals.h"
#include "app/MainForm.h"
#include "buttons/Buttonctrl.h"
#include "controller/Ctrlctrl.h"
#include "settings/Saveman.h"

#include <QComboBox>
#include <QScrollBar>

namespace {

// One axis panel: what the load sets, and the routine that it runs after.
struct Panel {
    QComboBox* Mode;
    QScrollBar* First;
    QScrollBar* Second;
    void (TForm1::*Update)(QObject*);
};

Panel PanelOf(TForm1& form, SettingsAxis axis) {
    switch (axis) {
    case SettingsAxis::X1:
        return {form.cmbModX1, form.scrX1, form.scrX1_2, &TForm1::scrX1Change};
    case SettingsAxis::Y1:
        return {form.cmbModY1, form.scrY1, form.scrY1_2, &TForm1::scrY1Change};
    case SettingsAxis::X2:
        return {form.cmbModX2, form.scrX2, form.scrX2_2, &TForm1::scrX2Change};
    case SettingsAxis::Y2:
        break;
    }
    return {form.cmbModY2, form.scrY2, form.scrY2_2, &TForm1::scrY2Change};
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
SettingsTarget WindowTarget(TForm1& form, ButtonCtrl& buttonMap, CtrlCtrl& controllerType) {
    return SettingsTarget{
        buttonMap,
        controllerType,
        [&form](SettingsAxis axis, const std::string& mode, int par1, int par2) {
            const Panel panel = PanelOf(form, axis);
            // Text and positions set from code: a bar that moves runs the
            // update routine on its own; the last run sees all three values.
            // The file is 8-bit text: each byte of the name is one character.
            panel.Mode->setEditText(QString::fromLatin1(mode.data(), static_cast<qsizetype>(mode.size())));
            panel.First->setValue(par1);
            panel.Second->setValue(par2);
            (form.*panel.Update)(panel.First);
        },
        [&buttonMap] { RefreshButtonWindow(buttonMap); },
        [&form](int entry) {
            SelectEntry(form.cmbController, entry);
            form.cmbControllerChange(form.cmbController);
        },
        [&form](int index) { SelectEntry(form.cmbFirmware, index); },
    };
}

} // namespace

void LoadSettings(const std::string& fileName, ButtonCtrl& buttonMap, CtrlCtrl& controllerType) {
    if (const auto stop = ApplySettingsFile(fileName, WindowTarget(*Form1, buttonMap, controllerType))) {
        throw ESettings(SettingsStopMessage(fileName, *stop));
    }
}

void TForm1::SaveSettingsFile(const std::string& fileName) {
    SaveSettings(fileName, *AxisX1, *AxisX2, *AxisY1, *AxisY2, *ButtonMap, *ControllerType,
                 FirmwareIndex(cmbFirmware));
}

void TForm1::LoadSettingsFile(const std::string& fileName) {
    LoadSettings(fileName, *ButtonMap, *ControllerType);
}

void TForm2::LoadStartupSettings() {
    // Silent at start: a missing or unreadable "default.cfg" leaves the start
    // state, and a stopped load keeps what it applied.
    try {
        LoadSettings("default.cfg", *ButtonMap, *ControllerType);
    } catch (const ESettings&) {
    }
}
