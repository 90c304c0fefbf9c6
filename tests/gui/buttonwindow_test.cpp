// The button-mapping window.
#include "GuiFixture.h"

#include "app/ButtonForm.h"
#include "app/Globals.h"
#include "app/MainForm.h"
#include "buttons/Buttonctrl.h"

#include <QApplication>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

namespace {

// Looks a row's bar up by its object name, "trk1" to "trk16". The numbers start at 1 while
// ButtonMap's indexes start at 0, so Track(5) goes with GetButton(4). findChild() gives null for a
// name that does not exist, and the tests use the result unchecked, so keep the number within
// 1..16.
QScrollBar* Track(int number) {
    return Form2->findChild<QScrollBar*>(QStringLiteral("trk%1").arg(number));
}

// The field beside Track(number), under the same 1-based number.
QLineEdit* Edit(int number) {
    return Form2->findChild<QLineEdit*>(QStringLiteral("edt%1").arg(number));
}

QRadioButton* Radio(const char* name) {
    return Form2->findChild<QRadioButton*>(QString::fromLatin1(name));
}

} // namespace

class ButtonWindow : public GuiTest {
protected:
    // The base set-up comes first, since the click needs the main window's button. The tests then
    // start with the window open and filled from the map; if it did not open, the fatal assertion
    // keeps the test body from running.
    void SetUp() override {
        GuiTest::SetUp();
        QTest::mouseClick(Control<QPushButton>("butDefineButton"), Qt::LeftButton);
        ASSERT_TRUE(Form2->isVisible());
    }
};

// What the window says next to each control; vemoctl prints the same names.
TEST_F(ButtonWindow, ShowsThePadButtonsAndModeChoicesByName) {
    // Label1 .. Label16, and the button number (trk, edt) each row stands for.
    const struct {
        const char* Caption;
        // The number in trkN and edtN. It differs from the label's own: Label1, "Right", stands on
        // the row of trk14.
        int Number;
    } labels[] = {{"Right", 14},   {"L1", 3},     {"Select", 9}, {"Left Stick", 10},
                  {"Up", 13},      {"Down", 15},  {"Left", 16},  {"L2", 1},
                  {"R2", 2},       {"R1", 4},     {"Start", 12}, {"Right Stick", 11},
                  {"Triangle", 5}, {"Circle", 6}, {"X", 7},      {"Square", 8}};
    // The labels are numbered in another order than the tracks, so a caption could be right and
    // still stand beside the wrong bar. Comparing the tops ties the two together.
    for (int i = 0; i < 16; ++i) {
        const auto* label = Form2->findChild<QLabel*>(QStringLiteral("Label%1").arg(i + 1));
        ASSERT_NE(label, nullptr) << i + 1;
        EXPECT_EQ(label->text(), labels[i].Caption) << "Label" << i + 1;
        // On the row of its own track.
        EXPECT_EQ(label->geometry().top(), Track(labels[i].Number)->geometry().top()) << labels[i].Caption;
    }
    const struct {
        const char* Name;
        const char* Caption;
    } radios[] = {{"butDB1", "Buttons"}, {"butDB2", "Left Stick"}, {"butDB3", "Right Stick"},
                  {"butSB1", "Buttons"}, {"butSB2", "Center X/Y"}, {"butSB3", "Off"}};
    for (const auto& radio : radios)
        EXPECT_EQ(Radio(radio.Name)->text(), radio.Caption) << radio.Name;
    EXPECT_EQ(Form2->findChild<QGroupBox*>(QStringLiteral("GroupBox2"))->title(), "Directional Buttons");
    EXPECT_EQ(Form2->findChild<QGroupBox*>(QStringLiteral("GroupBox3"))->title(), "Stick Buttons");
}

// The map starts with each index holding itself: index 0 holds 0 and shows as 1, index 15 holds 15
// and shows as 16. Both groups start on their first choice.
TEST_F(ButtonWindow, DefineRefreshesFromTheModel) {
    for (int number = 1; number <= 16; ++number) {
        EXPECT_EQ(Track(number)->value(), number);
        EXPECT_EQ(Edit(number)->text(), QString::number(number));
    }
    EXPECT_TRUE(Radio("butDB1")->isChecked());
    EXPECT_TRUE(Radio("butSB1")->isChecked());
}

TEST_F(ButtonWindow, ScrollBarStoresItsValueAndRefreshesTheEditBox) {
    // The "Triangle" row, button index 4; the model follows the dragged thumb.
    QScrollBar* triangle = Track(5);
    // Holding the slider down makes the position changes below a drag. With Qt's tracking on, the
    // value follows while the thumb is still held, so the map and the field are checked at each
    // position, not after the release.
    triangle->setSliderDown(true);
    for (const int position : {7, 8, 9}) {
        triangle->setSliderPosition(position);
        // The map stores one less than the bar shows: position 7 is stored as 6.
        EXPECT_EQ(ButtonMap->GetButton(4), position - 1);
        EXPECT_EQ(Edit(5)->text(), QString::number(position));
    }
    triangle->setSliderDown(false);
}

TEST_F(ButtonWindow, TwoRowsMayShowTheSameNumber) {
    // Row 1 now stores 4, which row 5 holds already. Neither row gives way: no swap takes place
    // and the duplicate stays in the map.
    Track(1)->setValue(5);
    EXPECT_EQ(ButtonMap->GetButton(0), 4);
    EXPECT_EQ(ButtonMap->GetButton(4), 4);
    EXPECT_EQ(Edit(1)->text(), "5");
    EXPECT_EQ(Edit(5)->text(), "5");
}

TEST_F(ButtonWindow, RadioGroupsStoreTheChosenMode) {
    struct Case {
        const char* Radio;
        int Selector, Value;
    };
    // Within each group the order makes every click pick a choice that is not on yet: the first is
    // on at the start, so it comes last. Selector 0 is the butDB group and 1 the butSB group; the
    // value stored is the digit that ends the button's name.
    for (const Case& c : {Case{"butDB2", 0, 2}, Case{"butDB3", 0, 3}, Case{"butDB1", 0, 1},
                          Case{"butSB3", 1, 3}, Case{"butSB2", 1, 2}, Case{"butSB1", 1, 1}}) {
        QTest::mouseClick(Radio(c.Radio), Qt::LeftButton);
        EXPECT_EQ(ButtonMap->GetSfx(c.Selector), c.Value) << c.Radio;
    }
}

TEST_F(ButtonWindow, DefaultRestoresEveryRowAndBothGroups) {
    // One row and both groups are moved off their defaults first, or the checks below would hold
    // even if the button did nothing.
    Track(3)->setValue(16);
    QTest::mouseClick(Radio("butDB2"), Qt::LeftButton);
    QTest::mouseClick(Radio("butSB3"), Qt::LeftButton);
    QTest::mouseClick(Form2->butDefault, Qt::LeftButton);

    for (int number = 1; number <= 16; ++number) {
        EXPECT_EQ(ButtonMap->GetButton(number - 1), number - 1);
        EXPECT_EQ(Track(number)->value(), number);
        EXPECT_EQ(Edit(number)->text(), QString::number(number));
    }
    EXPECT_TRUE(Radio("butDB1")->isChecked());
    EXPECT_TRUE(Radio("butSB1")->isChecked());
    EXPECT_EQ(ButtonMap->GetSfx(0), 1);
    EXPECT_EQ(ButtonMap->GetSfx(1), 1);
}

// The number fields show the bars' numbers: typing changes neither field nor
// map, and no Tab or click gives them the focus.
TEST_F(ButtonWindow, TheNumberFieldsTakeNoTyping) {
    for (int number = 1; number <= 16; ++number) {
        EXPECT_TRUE(Edit(number)->isReadOnly()) << number;
        EXPECT_EQ(Edit(number)->focusPolicy(), Qt::NoFocus) << number;
    }
    // With the whole text selected, a key the field accepted would replace the "3". QTest sends
    // the keys to the field itself, focus or not, so it is the read-only state that is tried here.
    Edit(3)->selectAll();
    QTest::keyClicks(Edit(3), "12");
    QTest::keyClick(Edit(3), Qt::Key_Backspace);
    EXPECT_EQ(Edit(3)->text(), "3");
    EXPECT_EQ(ButtonMap->GetButton(2), 2);
    // The bar still sets the mapping, and the field shows it.
    Track(3)->setValue(12);
    EXPECT_EQ(ButtonMap->GetButton(2), 11);
    EXPECT_EQ(Edit(3)->text(), "12");
}

// Esc hides the window as "OK" does, from whichever control has the focus;
// the map keeps what the window set.
TEST_F(ButtonWindow, EscClosesItAsOKDoes) {
    // A bar, a radio button and the two push buttons, as each kind of control could handle the key
    // in its own way. Every pass opens the window anew because the pass before has hidden it.
    for (const char* focused : {"trk5", "butDB2", "butDefault", "butOK"}) {
        QTest::mouseClick(Control<QPushButton>("butDefineButton"), Qt::LeftButton);
        ASSERT_TRUE(Form2->isVisible());
        Track(5)->setValue(7);
        auto* control = Form2->findChild<QWidget*>(QString::fromLatin1(focused));
        ASSERT_NE(control, nullptr) << focused;
        control->setFocus();
        // The key goes to the focused control and not to the window, so it has to get from there
        // to whatever hides the window.
        QTest::keyClick(control, Qt::Key_Escape);
        EXPECT_FALSE(Form2->isVisible()) << focused;
        EXPECT_EQ(ButtonMap->GetButton(4), 6) << focused;
    }
    // Esc with a modifier is not OK's.
    QTest::mouseClick(Control<QPushButton>("butDefineButton"), Qt::LeftButton);
    QTest::keyClick(Track(5), Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_TRUE(Form2->isVisible());
}

TEST_F(ButtonWindow, ModeValueFourSurvivesARefresh) {
    // Once with the first choice already on, once with another one on.
    QTest::mouseClick(Radio("butSB2"), Qt::LeftButton);
    // 4 is a mode no radio button stands for. It is set on the map directly, and the click on
    // "Define" below makes the window read it. The window then shows the first choice, but must
    // not write that back: a refresh that stored what it shows would turn the 4 into 1.
    ButtonMap->SetSfx(0, 4);
    ButtonMap->SetSfx(1, 4);
    QTest::mouseClick(Control<QPushButton>("butDefineButton"), Qt::LeftButton);

    EXPECT_TRUE(Radio("butDB1")->isChecked());
    EXPECT_TRUE(Radio("butSB1")->isChecked());
    EXPECT_EQ(ButtonMap->GetSfx(0), 4);
    EXPECT_EQ(ButtonMap->GetSfx(1), 4);

    // A row's change refreshes the window too.
    Track(2)->setValue(9);
    EXPECT_EQ(ButtonMap->GetSfx(0), 4);

    // A choice made by the user does replace the 4.
    QTest::mouseClick(Radio("butDB2"), Qt::LeftButton);
    EXPECT_EQ(ButtonMap->GetSfx(0), 2);
}

TEST_F(ButtonWindow, DefineWhileOpenLeavesTheWindowWhereItIs) {
    Form2->move(300, 200);
    const QPoint where = Form2->pos();
    // A stale text planted from code, which a read-only field still accepts. Its change back to
    // "7" shows that "Define" refreshes a window that is already open.
    Edit(7)->setText("x");
    QTest::mouseClick(Control<QPushButton>("butDefineButton"), Qt::LeftButton);
    EXPECT_EQ(Form2->pos(), where);
    EXPECT_EQ(Edit(7)->text(), "7");
}

// Behind the main window, or minimised: "Define" brings it to the front, with
// the keyboard focus, where it was.
TEST_F(ButtonWindow, DefineWhileOpenBringsTheWindowToTheFront) {
    Form2->move(300, 200);
    const QPoint where = Form2->pos();
    for (const bool minimised : {false, true}) {
        SCOPED_TRACE(minimised ? "minimised" : "behind the main window");
        if (minimised) {
            Form2->showMinimized();
        }
        Form1->raise();
        Form1->activateWindow();
        // Activation comes through the window system, so it is waited for. Without the main window
        // active first, the wait for Form2 below could be met before "Define" had done anything.
        ASSERT_TRUE(ProcessUntil([] { return QApplication::activeWindow() == Form1; }));

        QTest::mouseClick(Control<QPushButton>("butDefineButton"), Qt::LeftButton);
        EXPECT_TRUE(ProcessUntil([] { return QApplication::activeWindow() == Form2; }));
        EXPECT_TRUE(Form2->isVisible());
        EXPECT_FALSE(Form2->isMinimized());
        EXPECT_EQ(Form2->pos(), where);
    }
}

TEST_F(ButtonWindow, OkAndTheFrameHideItAndChangesStay) {
    // Row 16 is set to 1, stored as 0 at index 15. It has to outlast both ways of hiding the
    // window, "OK" and the frame's close.
    Track(16)->setValue(1);
    QTest::mouseClick(Form2->butOK, Qt::LeftButton);
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_EQ(ButtonMap->GetButton(15), 0);

    QTest::mouseClick(Control<QPushButton>("butDefineButton"), Qt::LeftButton);
    EXPECT_TRUE(Form2->isVisible());
    EXPECT_EQ(Track(16)->value(), 1);
    EXPECT_TRUE(Form2->close());
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_NE(Form2, nullptr);
}

TEST_F(ButtonWindow, ClosingTheMainWindowEndsTheProgramWhileItIsOpen) {
    // Stays true unless the watchdog fires, so a loop that ends by itself passes.
    bool ended = true;
    // Should the loop not end by itself, this ends it and fails the test.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&ended] {
        ended = false;
        QCoreApplication::quit();
    });
    watchdog.start(5000);
    // Queued so that the close happens inside exec(): a quit asked for before the loop runs would
    // have no effect on it. Form2 is still open then, so Qt's rule of quitting with the last
    // window would not end the loop.
    QTimer::singleShot(0, Form1, [] { Form1->close(); });
    QCoreApplication::exec();
    EXPECT_TRUE(ended);
}
