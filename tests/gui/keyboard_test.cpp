// Keyboard and wheel in both windows: the focus at start, Return and Enter on
// push buttons, the wheel over combos and scroll bars.
#include "GuiFixture.h"

#include "app/ButtonForm.h"
#include "app/Globals.h"
#include "app/MainForm.h"
#include "controller/Ctrlctrl.h"
#include "curves/Axisctrl.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include <ostream>

namespace {

// Shows and activates the window, as the user's first click into it would.
bool Activate(QWidget* window) {
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// One notch of the mouse wheel turned towards the user over the middle of
// control, delivered as the window system delivers it: to the innermost
// control there, on to its parents while none takes it.
void TurnWheel(QWidget* control) {
    QWidget* window = control->window();
    const QPoint inWindow = control->mapTo(window, control->rect().center());
    QWidget* target = window->childAt(inWindow);
    ASSERT_NE(target, nullptr);
    const QPointF local = target->mapFrom(window, inWindow);
    QWheelEvent wheel(local, target->mapToGlobal(local), QPoint(),
                      QPoint(0, -QWheelEvent::DefaultDeltasPerStep), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::instance()->notify(target, &wheel);
}

} // namespace

using KeyboardFocus = GuiTest;

TEST_F(KeyboardFocus, MainWindowStartsOnTheFirstControlOfItsTabOrder) {
    EXPECT_EQ(Form1->focusWidget(), Control<QListWidget>("listBoxAusgabe"));
    ASSERT_TRUE(Activate(Form1));
    EXPECT_EQ(QApplication::focusWidget(), Control<QListWidget>("listBoxAusgabe"));
    EXPECT_FALSE(Control<QComboBox>("cmbControllerNr")->hasFocus());
}

TEST_F(KeyboardFocus, ButtonWindowOpensOnItsFirstBar) {
    QTest::mouseClick(Control<QPushButton>("butDefineButton"), Qt::LeftButton);
    ASSERT_TRUE(Activate(Form2));
    EXPECT_EQ(QApplication::focusWidget(), Form2->trk[0]);
}

// ---- Return, Enter and Space on a focused push button --------------------------

struct ButtonKey {
    const char* Button; // object name, in either window
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
};
std::string KeyName(const ButtonKey& c) {
    return c.Key == Qt::Key_Return ? "Return" : c.Key == Qt::Key_Enter ? "Enter" : "Space";
}
void PrintTo(const ButtonKey& c, std::ostream* os) {
    *os << c.Button << ' ' << KeyName(c);
}

class ButtonKeys : public GuiTest, public testing::WithParamInterface<ButtonKey> {};

TEST_P(ButtonKeys, PressTheFocusedButtonOnce) {
    const ButtonKey& c = GetParam();
    QTest::mouseClick(Control<QPushButton>("butDefineButton"), Qt::LeftButton); // both windows open
    auto* button = Control<QPushButton>(c.Button);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(Activate(button->window()));
    button->setFocus();
    ASSERT_TRUE(button->hasFocus());

    QSignalSpy clicks(button, &QPushButton::clicked);
    QTest::keyClick(button, c.Key, c.Modifiers);
    EXPECT_EQ(clicks.count(), 1);
}

// Every push button of both windows, with each of the three keys.
std::vector<ButtonKey> AllButtonKeys() {
    std::vector<ButtonKey> cases;
    for (const char* button :
         {"butDefineButton", "butX1toALL", "butLoad", "butSave", "butDownloadHex", "butDefault", "butOK"}) {
        cases.push_back({button, Qt::Key_Return, Qt::NoModifier});
        cases.push_back({button, Qt::Key_Enter, Qt::KeypadModifier});
        cases.push_back({button, Qt::Key_Space, Qt::NoModifier});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Keys, ButtonKeys, testing::ValuesIn(AllButtonKeys()),
                         [](const testing::TestParamInfo<ButtonKey>& info) {
                             return std::string(info.param.Button) + "_" + KeyName(info.param);
                         });

using ButtonKeyEffect = GuiTest;

// The keys run the buttons' handlers, not only their signals.
TEST_F(ButtonKeyEffect, EnterRunsTheCommand) {
    ASSERT_TRUE(Activate(Form1));
    Control<QPushButton>("butDownloadHex")->setFocus();
    QTest::keyClick(Control<QPushButton>("butDownloadHex"), Qt::Key_Return);
    ASSERT_TRUE(WaitForRun());
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, "No VEMO-Adapter connected!");

    Control<QPushButton>("butDefineButton")->setFocus();
    QTest::keyClick(Control<QPushButton>("butDefineButton"), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(Form2->isVisible());
    ASSERT_TRUE(Activate(Form2));
    Form2->butOK->setFocus();
    QTest::keyClick(Form2->butOK, Qt::Key_Return);
    EXPECT_FALSE(Form2->isVisible());
}

TEST_F(ButtonKeyEffect, HeldReturnPressesOnce) {
    ASSERT_TRUE(Activate(Form1));
    Control<QPushButton>("butSave")->setFocus();
    QTest::keyPress(Control<QPushButton>("butSave"), Qt::Key_Return);
    for (int repeat = 0; repeat < 3; ++repeat) {
        QKeyEvent again(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(Control<QPushButton>("butSave"), &again);
    }
    QTest::keyRelease(Control<QPushButton>("butSave"), Qt::Key_Return);
    EXPECT_EQ(DialogFilters.size(), 1u);
}

// ---- The mouse wheel ----------------------------------------------------------

using MouseWheel = GuiTest;

TEST_F(MouseWheel, PassesOverAComboWithoutTheFocus) {
    ASSERT_TRUE(Activate(Form1));
    const AxisCtrl before = *AxisX1;
    for (const char* name : {"cmbModX1", "cmbModY2", "cmbController", "cmbFirmware"}) {
        auto* combo = Control<QComboBox>(name);
        const QString text = combo->currentText();
        TurnWheel(combo);
        EXPECT_EQ(combo->currentText(), text) << NameOf(combo);
        EXPECT_FALSE(combo->hasFocus()) << NameOf(combo);
    }
    EXPECT_EQ(QApplication::focusWidget(), Control<QListWidget>("listBoxAusgabe"));
    EXPECT_EQ(AxisX1->Mode, before.Mode);
    EXPECT_EQ(ControllerType->GetType(), 1);
}

TEST_F(MouseWheel, ChangesTheComboThatHasTheFocus) {
    ASSERT_TRUE(Activate(Form1));
    Control<QScrollBar>("scrX1")->setValue(12);
    Control<QComboBox>("cmbModX1")->setFocus();
    ASSERT_TRUE(Control<QComboBox>("cmbModX1")->hasFocus());
    TurnWheel(Control<QComboBox>("cmbModX1"));
    // The next item, chosen as by the list: the panel's routine runs.
    EXPECT_EQ(Control<QComboBox>("cmbModX1")->currentText(), "SQUARE");
    EXPECT_EQ(AxisX1->Mode, "SQUARE");
    EXPECT_EQ(AxisX1->Par1, 12);

    // Another combo, not focused, stays as it is.
    TurnWheel(Control<QComboBox>("cmbModY1"));
    EXPECT_EQ(Control<QComboBox>("cmbModY1")->currentText(), "LINEAR");
}

TEST_F(MouseWheel, MovesAScrollBarWithOrWithoutTheFocus) {
    ASSERT_TRUE(Activate(Form1));
    TurnWheel(Control<QScrollBar>("scrX1"));
    const int moved = Control<QScrollBar>("scrX1")->value();
    EXPECT_GT(moved, 0);
    EXPECT_EQ(AxisX1->Par1, moved);
    EXPECT_EQ(QApplication::focusWidget(), Control<QListWidget>("listBoxAusgabe"));

    Control<QScrollBar>("scrY1_2")->setFocus();
    TurnWheel(Control<QScrollBar>("scrY1_2"));
    EXPECT_GT(Control<QScrollBar>("scrY1_2")->value(), 0);
    EXPECT_EQ(AxisY1->Par2, Control<QScrollBar>("scrY1_2")->value());
}
