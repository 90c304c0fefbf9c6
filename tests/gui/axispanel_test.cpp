// The axis panels: mode texts, the two bars, "X1 to ALL".
#include "GuiFixture.h"

#include "app/Globals.h"
#include "app/MainForm.h"
#include "app/TImage.h"
#include "curves/Axisctrl.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using AxisPanel = GuiTest;

namespace {

// What the panel's model must hold after the given operations from the start.
AxisCtrl Expected(std::initializer_list<void (AxisCtrl::*)(int, int)> operations, int par1, int par2) {
    // The operations run in the given order on one object, all with the same two parameters, so a
    // later one works on the table the earlier one left.
    AxisCtrl axis(1);
    for (const auto operation : operations) {
        (axis.*operation)(par1, par2);
    }
    return axis;
}

} // namespace

TEST_F(AxisPanel, TypedLogCountsOnTheWayToLogLinear) {
    // The bars move before the mode is typed, so the parameters 10 and 20 are already set when the
    // stage "LOG" is reached.
    Control<QScrollBar>("scrX1")->setValue(10);
    Control<QScrollBar>("scrX1_2")->setValue(20);
    TypeInto(Control<QComboBox>("cmbModX1"), "LOG LINEAR");

    // LOG ran at the stage "LOG"; LOG LINEAR kept its table.
    const AxisCtrl expected = Expected({&AxisCtrl::SetLinear, &AxisCtrl::SetLog}, 10, 20);
    EXPECT_EQ(AxisX1->Mode, "LOG LINEAR");
    EXPECT_EQ(AxisX1->Par1, 10);
    EXPECT_EQ(AxisX1->Par2, 20);
    EXPECT_EQ(AxisX1->Table, expected.Table);
    EXPECT_TRUE(Control<TImage>("imgX1")->Picture() == Drawn(expected));
}

TEST_F(AxisPanel, TextThatIsNoModeNameChangesNothing) {
    TypeInto(Control<QComboBox>("cmbModY1"), "SQUARE");
    // A copy of the model, not a pointer to it, so the later comparisons are against the state
    // before the rejected texts.
    const AxisCtrl before = *AxisY1;
    const QImage shown = Control<TImage>("imgY1")->Picture();

    // Typed with no stage that is a mode name, or put into the field
    // otherwise (as the settings load does); either way the bars then run
    // the panel's routine too.
    TypeInto(Control<QComboBox>("cmbModY1"), "square");
    // Each text misses a mode name in one way: a trailing space, a missing space, other letter
    // case, or nothing at all. The match is therefore exact, without trimming or case folding.
    for (const char* text : {"SQUARE ", "LOGLINEAR", "Linear", ""}) {
        Control<QComboBox>("cmbModY1")->setEditText(text);
        // Relative steps, because setValue emits nothing for an unchanged value. Over the four
        // rounds they add 28 and 4, which stays well inside the ranges of 100 and 30.
        Control<QScrollBar>("scrY1")->setValue(Control<QScrollBar>("scrY1")->value() + 7);
        Control<QScrollBar>("scrY1_2")->setValue(Control<QScrollBar>("scrY1_2")->value() + 1);
        EXPECT_EQ(Control<QComboBox>("cmbModY1")->currentText(), text);
        EXPECT_EQ(AxisY1->Mode, "SQUARE") << text;
        EXPECT_EQ(AxisY1->Par1, before.Par1) << text;
        EXPECT_EQ(AxisY1->Par2, before.Par2) << text;
        EXPECT_EQ(AxisY1->Table, before.Table) << text;
        EXPECT_TRUE(Control<TImage>("imgY1")->Picture() == shown) << text;
    }
}

TEST_F(AxisPanel, EnterKeepsTheTypedTextAndAddsNoItem) {
    TypeInto(Control<QComboBox>("cmbModX2"), "linear");
    QTest::keyClick(Control<QComboBox>("cmbModX2")->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(Control<QComboBox>("cmbModX2")->currentText(), "linear");
    // By default an editable QComboBox adds the entered text to its list on Return, so the count
    // would grow to 6.
    EXPECT_EQ(Control<QComboBox>("cmbModX2")->count(), 5);

    // A typed "L" is reported as "L": no inline completion to "LINEAR".
    TypeInto(Control<QComboBox>("cmbModX2"), "DIGITAL");
    TypeInto(Control<QComboBox>("cmbModX2"), "L");
    EXPECT_EQ(Control<QComboBox>("cmbModX2")->currentText(), "L");
    // "L" names no mode, so the model keeps the last one that was typed in full.
    EXPECT_EQ(AxisX2->Mode, "DIGITAL");
}

TEST_F(AxisPanel, BothBarsDriveTheModelAndThePreview) {
    TypeInto(Control<QComboBox>("cmbModY2"), "DIGITAL");
    Control<QScrollBar>("scrY2")->setValue(40);
    EXPECT_EQ(AxisY2->Par1, 40);
    Control<QScrollBar>("scrY2_2")->setValue(12);
    EXPECT_EQ(AxisY2->Par2, 12);

    // One call with the final pair is enough: the table must not depend on the intermediate state
    // in which only the first bar had moved.
    const AxisCtrl expected = Expected({&AxisCtrl::SetDigital}, 40, 12);
    EXPECT_EQ(AxisY2->Mode, "DIGITAL");
    EXPECT_EQ(AxisY2->Table, expected.Table);
    EXPECT_TRUE(Control<TImage>("imgY2")->Picture() == Drawn(expected));
}

TEST_F(AxisPanel, BarsReportWhileTheThumbIsDraggedAndStepByOne) {
    QScrollBar* bar = Control<QScrollBar>("scrX1");
    // While the slider is down, setSliderPosition changes the value only if tracking is on.
    // Without tracking the model would stay behind until the release.
    bar->setSliderDown(true);
    for (const int position : {5, 6, 30}) {
        bar->setSliderPosition(position);
        EXPECT_EQ(AxisX1->Par1, position);
    }
    bar->setSliderDown(false);

    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(AxisX1->Par1, 31);
    // The page step is one as well, 31 to 32, where Qt's default would jump by 10.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(AxisX1->Par1, 32);
}

TEST_F(AxisPanel, BarsClampPositionsSetFromCode) {
    struct Case {
        QScrollBar* Bar;
        int Set, Held;
    };
    // Each bar goes to its upper limit and then to its lower one, so every call really moves it:
    // 150 is held at 100, then -5 at 0.
    for (const Case& c :
         {Case{Control<QScrollBar>("scrX1"), 150, 100}, Case{Control<QScrollBar>("scrX1_2"), 40, 30},
          Case{Control<QScrollBar>("scrX1"), -5, 0}, Case{Control<QScrollBar>("scrX1_2"), -1, 0}}) {
        c.Bar->setValue(c.Set);
        EXPECT_EQ(c.Bar->value(), c.Held) << c.Set;
    }
    // The loop left both bars at 0, so they move again here, this time to see that the model
    // receives the clamped values and not 150 and 40.
    Control<QScrollBar>("scrX1")->setValue(150);
    Control<QScrollBar>("scrX1_2")->setValue(40);
    EXPECT_EQ(AxisX1->Par1, 100);
    EXPECT_EQ(AxisX1->Par2, 30);
}

TEST_F(AxisPanel, X1ToAllCopiesAValidModeIntoEveryPanelHiddenOnesToo) {
    TypeInto(Control<QComboBox>("cmbController"), "VEMO Potis");
    // A precondition: without a hidden panel the test would not show that the copy reaches one.
    ASSERT_FALSE(Control<QGroupBox>("grpX2")->isVisible());

    TypeInto(Control<QComboBox>("cmbModX1"), "SQUARE");
    Control<QScrollBar>("scrX1")->setValue(20);
    Control<QScrollBar>("scrX1_2")->setValue(5);
    QTest::mouseClick(Control<QPushButton>("butX1toALL"), Qt::LeftButton);

    const AxisCtrl expected = Expected({&AxisCtrl::SetSquare}, 20, 5);
    const struct {
        QComboBox* Mode;
        QScrollBar *First, *Second;
        AxisCtrl* Axis;
        TImage* Image;
    } panels[] = {{Control<QComboBox>("cmbModY1"), Control<QScrollBar>("scrY1"),
                   Control<QScrollBar>("scrY1_2"), AxisY1, Control<TImage>("imgY1")},
                  {Control<QComboBox>("cmbModY2"), Control<QScrollBar>("scrY2"),
                   Control<QScrollBar>("scrY2_2"), AxisY2, Control<TImage>("imgY2")},
                  {Control<QComboBox>("cmbModX2"), Control<QScrollBar>("scrX2"),
                   Control<QScrollBar>("scrX2_2"), AxisX2, Control<TImage>("imgX2")}};
    // Text, bars, model and preview are compared separately, since a copy could update the
    // controls and still leave the model or the picture behind.
    for (const auto& p : panels) {
        EXPECT_EQ(p.Mode->currentText(), "SQUARE");
        EXPECT_EQ(p.First->value(), 20);
        EXPECT_EQ(p.Second->value(), 5);
        EXPECT_EQ(p.Axis->Mode, "SQUARE");
        EXPECT_EQ(p.Axis->Par1, 20);
        EXPECT_EQ(p.Axis->Par2, 5);
        EXPECT_EQ(p.Axis->Table, expected.Table);
        EXPECT_TRUE(p.Image->Picture() == Drawn(expected));
    }
    // The source panel must come out of the copy with its own table intact.
    EXPECT_EQ(AxisX1->Table, expected.Table);
}

TEST_F(AxisPanel, X1ToAllWithAnInvalidTextMovesTheBarsOnly) {
    // None of the stages "F", "FO" and "FOO" is a mode name, so no routine runs while typing.
    TypeInto(Control<QComboBox>("cmbModX1"), "FOO");
    Control<QScrollBar>("scrX1")->setValue(7);
    Control<QScrollBar>("scrX1_2")->setValue(3);
    QTest::mouseClick(Control<QPushButton>("butX1toALL"), Qt::LeftButton);

    // A newly made axis stands for the state the other panels' models have had since the start.
    const AxisCtrl start(1);
    for (auto [mode, first, second, axis] :
         {std::tuple{Control<QComboBox>("cmbModY1"), Control<QScrollBar>("scrY1"),
                     Control<QScrollBar>("scrY1_2"), AxisY1},
          std::tuple{Control<QComboBox>("cmbModY2"), Control<QScrollBar>("scrY2"),
                     Control<QScrollBar>("scrY2_2"), AxisY2},
          std::tuple{Control<QComboBox>("cmbModX2"), Control<QScrollBar>("scrX2"),
                     Control<QScrollBar>("scrX2_2"), AxisX2}}) {
        EXPECT_EQ(mode->currentText(), "FOO");
        EXPECT_EQ(first->value(), 7);
        EXPECT_EQ(second->value(), 3);
        // The bars show 7 and 3 while the model stays at its start values, because a panel ignores
        // its bars while its text names no mode. This also depends on the order of the copy: bars
        // moved while the text still read "LINEAR" would set Par1 to 7.
        EXPECT_EQ(axis->Mode, "LINEAR");
        EXPECT_EQ(axis->Par1, 0);
        EXPECT_EQ(axis->Table, start.Table);
    }
}
