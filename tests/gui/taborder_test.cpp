// Keyboard order of both windows: Tab walks the controls in their fixed order.
#include "GuiFixture.h"

#include "app/ButtonForm.h"
#include "app/Globals.h"
#include "app/MainForm.h"

#include <QListWidget>
#include <QString>

#include <string>
#include <vector>

namespace {

// The names of the controls Tab reaches, starting at first, once round the
// window.
std::vector<std::string> TabWalk(QWidget* first) {
    std::vector<std::string> names;
    QWidget* w = first;
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && !w->objectName().isEmpty())
            names.push_back(w->objectName().toStdString());
        w = w->nextInFocusChain();
    } while (w != first && names.size() < 200);
    return names;
}

} // namespace

using TabOrder = GuiTest;

// The window's own children in their order, each group box's controls in
// their place within it; panel Y1 takes its first bar before its mode combo;
// "Calibrate..." last.
TEST_F(TabOrder, MainWindow) {
    const std::vector<std::string> expected{
        "listBoxAusgabe",  "butDownloadHex",  "cmbModX1",   "scrX1",    "scrX1_2",
        "scrY1",           "cmbModY1",        "scrY1_2",    "cmbModX2", "scrX2",
        "scrX2_2",         "cmbModY2",        "scrY2",      "scrY2_2",  "cmbController",
        "butDefineButton", "cmbControllerNr", "butX1toALL", "butLoad",  "butSave",
        "cmbFirmware",     "butCalibrate"};
    EXPECT_EQ(TabWalk(Control<QListWidget>("listBoxAusgabe")), expected);
}

// The edit boxes column by column, top to bottom, then the two radio groups,
// "Default", the scroll bars by number but for the rows that stand swapped,
// and "OK" last.
TEST_F(TabOrder, ButtonWindow) {
    const std::vector<std::string> expected{
        "edt1",   "edt3",   "edt9",       "edt10", "edt13", "edt14", "edt15",  "edt16",  "edt2",   "edt4",
        "edt12",  "edt11",  "edt5",       "edt6",  "edt7",  "edt8",  "butDB1", "butDB2", "butDB3", "butSB1",
        "butSB2", "butSB3", "butDefault", "trk1",  "trk3",  "trk2",  "trk4",   "trk5",   "trk6",   "trk7",
        "trk8",   "trk9",   "trk10",      "trk12", "trk11", "trk13", "trk14",  "trk15",  "trk16",  "butOK"};
    EXPECT_EQ(TabWalk(Form2->findChild<QWidget*>(QStringLiteral("edt1"))), expected);
}
