// Where the windows meet the settings files: the main window's "Save" and
// "Load" with the file the user chose, and the button-mapping window's start-up
// load of "default.cfg" from the working directory.
#include "app/SettingsGlue.h"

#include "app/Globals.h"
#include "app/MainForm.h"
#include "buttons/ButtonForm.h"
#include "buttons/Buttonctrl.h"
#include "controller/Ctrlctrl.h"
#include "settings/Saveman.h"

#include <QComboBox>
#include <QScrollBar>

#include <variant>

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

class Applier {
public:
    Applier(TForm1& form, ButtonCtrl& buttonMap, CtrlCtrl& controllerType)
        : Form(form), Buttons(buttonMap), Controller(controllerType) {}

    void operator()(const AxisAction& action) const {
        const Panel panel = PanelOf(Form, action.Axis);
        // Text and positions set from code: a bar that moves runs the
        // update routine on its own; the last run sees all three values.
        // The file is 8-bit text: each byte of the name is one character.
        panel.Mode->setEditText(
            QString::fromLatin1(action.Mode.data(), static_cast<qsizetype>(action.Mode.size())));
        panel.First->setValue(action.Par1);
        panel.Second->setValue(action.Par2);
        (Form.*panel.Update)(panel.First);
    }
    void operator()(const ButtonAction& action) const {
        Buttons.SetButton(action.Index, action.Mapping);
        RefreshButtonWindow(Buttons);
    }
    void operator()(const SfxAction& action) const { Buttons.SetSfx(action.Selector, action.Value); }
    void operator()(const ControllerAction& action) const {
        Controller.SetType(action.Value);
        SelectEntry(Form.cmbController, action.Value == CtrlCtrl::Potis ? 1 : 0);
        Form.cmbControllerChange(Form.cmbController);
    }
    void operator()(const FirmwareAction& action) const { SelectEntry(Form.cmbFirmware, action.Index); }

private:
    TForm1& Form;
    ButtonCtrl& Buttons;
    CtrlCtrl& Controller;
};

} // namespace

void LoadSettings(const std::string& fileName, ButtonCtrl& buttonMap, CtrlCtrl& controllerType) {
    const ParsedSettings parsed = ParseSettingsFile(fileName);
    const Applier apply(*Form1, buttonMap, controllerType);
    for (const SettingsAction& action : parsed.Actions) {
        std::visit(apply, action);
    }
    if (parsed.Stop) {
        throw ESettings(SettingsStopMessage(fileName, *parsed.Stop));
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
