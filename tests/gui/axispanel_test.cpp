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
    // Each operation gets the same final pair of parameters, in list order, on a fresh model. Bar
    // positions passed on the way are not replayed.
    AxisCtrl axis(1);
    for (const auto operation : operations) {
        (axis.*operation)(par1, par2);
    }
    return axis;
}

} // namespace

TEST_F(AxisPanel, TypedLogCountsOnTheWayToLogLinear) {
    Form1->scrX1->setValue(10);
    Form1->scrX1_2->setValue(20);
    // The keys pass through "L", "LO" and "LOG" before the full name. The bars are set first, so
    // the stage "LOG" already works with 10 and 20; setting the whole text at once would skip that
    // stage and give another path.
    TypeInto(Form1->cmbModX1, "LOG LINEAR");

    // LOG ran at the stage "LOG"; LOG LINEAR kept its table.
    const AxisCtrl expected = Expected({&AxisCtrl::SetLinear, &AxisCtrl::SetLog}, 10, 20);
    EXPECT_EQ(AxisX1->Mode, "LOG LINEAR");
    EXPECT_EQ(AxisX1->Par1, 10);
    EXPECT_EQ(AxisX1->Par2, 20);
    EXPECT_EQ(AxisX1->Table, expected.Table);
    EXPECT_TRUE(Form1->imgX1->Picture() == Drawn(expected));
}

TEST_F(AxisPanel, TextThatIsNoModeNameChangesNothing) {
    TypeInto(Form1->cmbModY1, "SQUARE");
    // A copy, not a reference: the loop below compares the live model with this snapshot.
    const AxisCtrl before = *AxisY1;
    const QImage shown = Form1->imgY1->Picture();

    // Typed with no stage that is a mode name, or put into the field
    // otherwise (as the settings load does); either way the bars then run
    // the panel's routine too.
    TypeInto(Form1->cmbModY1, "square");
    // Mode names match exactly: a trailing space, a missing space or another case is enough to
    // make a text no mode.
    for (const char* text : {"SQUARE ", "LOGLINEAR", "Linear", ""}) {
        Form1->cmbModY1->setEditText(text);
        // The bars move relative to their present value because a scroll bar reports nothing when
        // set to the value it already has. Each pass is therefore a real change that the model
        // must ignore.
        Form1->scrY1->setValue(Form1->scrY1->value() + 7);
        Form1->scrY1_2->setValue(Form1->scrY1_2->value() + 1);
        EXPECT_EQ(Form1->cmbModY1->currentText(), text);
        EXPECT_EQ(AxisY1->Mode, "SQUARE") << text;
        EXPECT_EQ(AxisY1->Par1, before.Par1) << text;
        EXPECT_EQ(AxisY1->Par2, before.Par2) << text;
        EXPECT_EQ(AxisY1->Table, before.Table) << text;
        EXPECT_TRUE(Form1->imgY1->Picture() == shown) << text;
    }
}

TEST_F(AxisPanel, EnterKeepsTheTypedTextAndAddsNoItem) {
    TypeInto(Form1->cmbModX2, "linear");
    QTest::keyClick(Form1->cmbModX2->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(Form1->cmbModX2->currentText(), "linear");
    // An editable combo box by default inserts the typed text as a new item on Return, which would
    // make the count 6.
    EXPECT_EQ(Form1->cmbModX2->count(), 5);

    // A typed "L" is reported as "L": no inline completion to "LINEAR".
    TypeInto(Form1->cmbModX2, "DIGITAL");
    TypeInto(Form1->cmbModX2, "L");
    EXPECT_EQ(Form1->cmbModX2->currentText(), "L");
    // DIGITAL was set first so that a completion to "LINEAR" would show in the mode too, not just
    // in the text.
    EXPECT_EQ(AxisX2->Mode, "DIGITAL");
}

TEST_F(AxisPanel, BothBarsDriveTheModelAndThePreview) {
    TypeInto(Form1->cmbModY2, "DIGITAL");
    Form1->scrY2->setValue(40);
    EXPECT_EQ(AxisY2->Par1, 40);
    Form1->scrY2_2->setValue(12);
    EXPECT_EQ(AxisY2->Par2, 12);

    // SetDigital is applied once with the final 40 and 12, so the panel's table must not depend on
    // the step in between, when only the first bar had moved.
    const AxisCtrl expected = Expected({&AxisCtrl::SetDigital}, 40, 12);
    EXPECT_EQ(AxisY2->Mode, "DIGITAL");
    EXPECT_EQ(AxisY2->Table, expected.Table);
    EXPECT_TRUE(Form1->imgY2->Picture() == Drawn(expected));
}

TEST_F(AxisPanel, BarsReportWhileTheThumbIsDraggedAndStepByOne) {
    QScrollBar* bar = Form1->scrX1;
    // With the slider down, a bar without tracking would hold its value back until release.
    // Checking the model inside the loop, before the release, shows that each position arrives at
    // once.
    bar->setSliderDown(true);
    for (const int position : {5, 6, 30}) {
        bar->setSliderPosition(position);
        EXPECT_EQ(AxisX1->Par1, position);
    }
    bar->setSliderDown(false);

    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(AxisX1->Par1, 31);
    // The page step is 1 as well, not Qt's default of 10: from 30 the single step gives 31 and the
    // page step 32.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(AxisX1->Par1, 32);
}

TEST_F(AxisPanel, BarsClampPositionsSetFromCode) {
    struct Case {
        QScrollBar* Bar;
        int Set, Held;
    };
    for (const Case& c : {Case{Form1->scrX1, 150, 100}, Case{Form1->scrX1_2, 40, 30},
                          Case{Form1->scrX1, -5, 0}, Case{Form1->scrX1_2, -1, 0}}) {
        c.Bar->setValue(c.Set);
        EXPECT_EQ(c.Bar->value(), c.Held) << c.Set;
    }
    // The loop leaves both bars at 0, so these two calls are changes again and reach the model,
    // which must receive the clamped 100 and 30 rather than 150 and 40.
    Form1->scrX1->setValue(150);
    Form1->scrX1_2->setValue(40);
    EXPECT_EQ(AxisX1->Par1, 100);
    EXPECT_EQ(AxisX1->Par2, 30);
}

TEST_F(AxisPanel, X1ToAllCopiesAValidModeIntoEveryPanelHiddenOnesToo) {
    TypeInto(Form1->cmbController, "VEMO Potis");
    // The choice of controller must really have hidden the X2 panel, or the checks on X2 below
    // would say nothing about hidden panels.
    ASSERT_FALSE(Form1->grpX2->isVisible());

    TypeInto(Form1->cmbModX1, "SQUARE");
    Form1->scrX1->setValue(20);
    Form1->scrX1_2->setValue(5);
    QTest::mouseClick(Form1->butX1toALL, Qt::LeftButton);

    const AxisCtrl expected = Expected({&AxisCtrl::SetSquare}, 20, 5);
    // Each row ties a panel's controls to its model and preview, so one loop can check that the
    // click carried mode, bars, table and picture along together.
    const struct {
        QComboBox* Mode;
        QScrollBar *First, *Second;
        AxisCtrl* Axis;
        TImage* Image;
    } panels[] = {{Form1->cmbModY1, Form1->scrY1, Form1->scrY1_2, AxisY1, Form1->imgY1},
                  {Form1->cmbModY2, Form1->scrY2, Form1->scrY2_2, AxisY2, Form1->imgY2},
                  {Form1->cmbModX2, Form1->scrX2, Form1->scrX2_2, AxisX2, Form1->imgX2}};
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
    // The source panel keeps its own table through the copy.
    EXPECT_EQ(AxisX1->Table, expected.Table);
}

TEST_F(AxisPanel, X1ToAllWithAnInvalidTextMovesTheBarsOnly) {
    TypeInto(Form1->cmbModX1, "FOO");
    Form1->scrX1->setValue(7);
    Form1->scrX1_2->setValue(3);
    QTest::mouseClick(Form1->butX1toALL, Qt::LeftButton);

    // An untouched model to compare with. The bars take over 7 and 3 while Par1 stays 0 and the
    // mode LINEAR, so after an invalid text the bars and the model of a panel may differ.
    const AxisCtrl start(1);
    for (auto [mode, first, second, axis] :
         {std::tuple{Form1->cmbModY1, Form1->scrY1, Form1->scrY1_2, AxisY1},
          std::tuple{Form1->cmbModY2, Form1->scrY2, Form1->scrY2_2, AxisY2},
          std::tuple{Form1->cmbModX2, Form1->scrX2, Form1->scrX2_2, AxisX2}}) {
        EXPECT_EQ(mode->currentText(), "FOO");
        EXPECT_EQ(first->value(), 7);
        EXPECT_EQ(second->value(), 3);
        EXPECT_EQ(axis->Mode, "LINEAR");
        EXPECT_EQ(axis->Par1, 0);
        EXPECT_EQ(axis->Table, start.Table);
    }
}
