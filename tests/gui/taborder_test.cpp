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

// As the screen shows them, from the message list, where the window opens,
// round to the top: the controller combos and "Calibrate...", the commands left of the picture,
// those right of it, the axis panels left to right (X1, Y1, Y2, X2), each its
// mode before its two bars, and ">RUN<" above the list.
TEST_F(TabOrder, MainWindow) {
    const std::vector<std::string> expected{
        "listBoxAusgabe", "cmbControllerNr", "cmbController", "butCalibrate", "butDefineButton",
        "butX1toALL",     "butLoad",         "butSave",       "cmbFirmware",  "cmbModX1",
        "scrX1",          "scrX1_2",         "cmbModY1",      "scrY1",        "scrY1_2",
        "cmbModY2",       "scrY2",           "scrY2_2",       "cmbModX2",     "scrX2",
        "scrX2_2",        "butDownloadHex"};
    EXPECT_EQ(TabWalk(Control<QListWidget>("listBoxAusgabe")), expected);
}

// The bars column by column, top to bottom as the rows stand, then the two
// radio groups, "Default" and "OK"; the number fields, which take no typing,
// are not in it.
TEST_F(TabOrder, ButtonWindow) {
    const std::vector<std::string> expected{"trk1",   "trk3",   "trk9",   "trk10",  "trk13",      "trk14",
                                            "trk15",  "trk16",  "trk2",   "trk4",   "trk12",      "trk11",
                                            "trk5",   "trk6",   "trk7",   "trk8",   "butDB1",     "butDB2",
                                            "butDB3", "butSB1", "butSB2", "butSB3", "butDefault", "butOK"};
    EXPECT_EQ(TabWalk(Form2->findChild<QWidget*>(QStringLiteral("trk1"))), expected);
}

// The order follows the places: down each column of the button window, and
// left to right across the main window's axis panels.
TEST_F(TabOrder, FollowsThePlacesOnTheScreen) {
    const auto at = [](const char* name) { return ControlNamed(name)->mapToGlobal(QPoint()); };
    const std::vector<std::string> walk = TabWalk(Form2->findChild<QWidget*>(QStringLiteral("trk1")));
    for (std::size_t i = 1; i < 16; ++i) {
        if (i == 8) {
            EXPECT_GT(at(walk[i].c_str()).x(), at(walk[i - 1].c_str()).x()) << walk[i];
        } else {
            EXPECT_GT(at(walk[i].c_str()).y(), at(walk[i - 1].c_str()).y()) << walk[i];
        }
    }
    const char* modes[] = {"cmbModX1", "cmbModY1", "cmbModY2", "cmbModX2"};
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_GT(at(modes[i]).x(), at(modes[i - 1]).x()) << modes[i];
    }
}
