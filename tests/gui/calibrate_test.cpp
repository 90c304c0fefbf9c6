// Calibrated curves in the windows: the previews draw the table the adapter
// gets, and the calibration dialog without an adapter takes figures by hand.
#include "GuiFixture.h"

#include "app/CalibrateDialog.h"
#include "app/Drawman.h"
#include "app/Globals.h"
#include "app/MainForm.h"
#include "app/RunWorker.h"
#include "app/TImage.h"
#include "curves/Axisctrl.h"
#include "input/CurveMarker.h"
#include "usb/SimAdapter.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <ostream>

namespace {

// One curve to preview. Without a Calibration the axis is left uncalibrated; its figures stand in
// the order minimum, centre, maximum, dead zone.
struct PreviewCase {
    const char* Name;
    const char* Mode;
    int Par1, Par2;
    std::optional<AxisCalibration> Calibration;
};
// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of PreviewCase.
void PrintTo(const PreviewCase& c, std::ostream* os) {
    *os << c.Name;
}

class CalibratedPreview : public testing::TestWithParam<PreviewCase> {};

// Uncalibrated, a preview is the curve's own picture; calibrated, the curve
// read through the calibration, and the live marker sits on that.
TEST_P(CalibratedPreview, DrawsThePackedTable) {
    const PreviewCase& c = GetParam();
    AxisCtrl axis(1);
    // A mode or a calibration that is refused ends the test here, before a picture of some other
    // curve could be compared.
    ASSERT_TRUE(axis.SetMode(c.Mode, c.Par1, c.Par2));
    if (c.Calibration) {
        ASSERT_TRUE(axis.SetCalibration(*c.Calibration));
    }
    TImage image;
    // The marked image further down gets the same size, because pictures of different sizes never
    // compare equal.
    image.resize(89, 89);
    vemo::CurvePreview preview(image, axis);
    preview.Draw();
    EXPECT_EQ(image.Picture(), DrawnTable(axis.PackedTable()));
    if (c.Calibration) {
        // Guards the check above: if the calibration left the packed table as it was, that check
        // would pass without showing anything.
        EXPECT_NE(image.Picture(), Drawn(axis)) << "the curve's own table";
    } else {
        EXPECT_EQ(image.Picture(), Drawn(axis)) << "an uncalibrated preview changed";
    }
    // Taken out of the table itself, from entry 40, so the marker has a value that the curve
    // holds.
    const int value = axis.PackedTable()[40];
    // There is no second Draw() after this: setting the value has to bring the marker into the
    // picture by itself.
    preview.SetLiveValue(value);
    TImage marked;
    marked.resize(89, 89);
    DrawCurve(marked, axis.PackedTable(), vemo::MarkerPositions(axis.PackedTable(), value));
    EXPECT_EQ(image.Picture(), marked.Picture());
}

INSTANTIATE_TEST_SUITE_P(
    Curves, CalibratedPreview,
    testing::Values(PreviewCase{"linear", "LINEAR", 0, 0, std::nullopt},
                    PreviewCase{"square", "SQUARE", 20, 5, std::nullopt},
                    PreviewCase{"linear_worn_stick", "LINEAR", 0, 0, AxisCalibration{22, 140, 231, 2}},
                    PreviewCase{"log_worn_stick", "LOG", 0, 10, AxisCalibration{22, 140, 231, 2}},
                    PreviewCase{"digital_short_range", "DIGITAL", 30, 0, AxisCalibration{60, 100, 200, 0}}),
    CaseName<PreviewCase>);

vemo::CalibrateDialog* OpenDialog() {
    return vemo::CalibrateDialog::ShownOver(*Form1);
}

// Looks the dialog up afresh at each call, so the dialog must be open. A control of another type
// than W gives null.
template <class W> W* InDialog(const char* name) {
    return dynamic_cast<W*>(OpenDialog()->findChild<QWidget*>(QString::fromLatin1(name)));
}

// No adapter answers: the dialog says so and takes the figures by hand.
class CalibrateWithoutAdapter : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // Set before the click below, which starts a run at once; that run has to find no adapter.
        Adapter.Present = false;
        RunOnSimulatedAdapter(Adapter, Firmware, "1-2");
        QTest::mouseClick(Control<QPushButton>("butCalibrate"), Qt::LeftButton);
        ASSERT_NE(OpenDialog(), nullptr);
        EXPECT_FALSE(InDialog<QPushButton>("butCalApply")->isEnabled()) << "while its run goes on";
        // The tests begin after the failed run, when the dialog has given up on the adapter.
        ASSERT_TRUE(WaitForRun());
    }
    vemo::SimAdapter Adapter;
    QTemporaryDir Firmware;
};

TEST_F(CalibrateWithoutAdapter, SaysSoAndApplySetsTheModelsOnly) {
    EXPECT_TRUE(Messages.empty()) << "said in the dialog, not in a box";
    EXPECT_EQ(OpenDialog()->Step(), vemo::CalibrateDialog::Phase::Unmeasured);
    EXPECT_EQ(InDialog<QLabel>("lblCalStatus")->text(),
              "The adapter was not programmed: No VEMO-Adapter connected! The figures can still be typed.");
    // Nothing can be measured without the adapter, so there is no step to go on to.
    EXPECT_FALSE(InDialog<QPushButton>("butCalNext")->isEnabled());
    // An axis is applied if its box is ticked; X1 stays unticked, and is checked to stay
    // uncalibrated.
    InDialog<QCheckBox>("chkCalX2")->setChecked(true);
    QSpinBox* min = InDialog<QSpinBox>("spnCalMinX2");
    // Selected so that the digits replace the old number. "3" and "30" are accepted, but the last
    // 0 would make 300, above 255, and is refused, which leaves 30.
    min->selectAll();
    QTest::keyClicks(min, QStringLiteral("300"));
    EXPECT_EQ(min->value(), 30) << "the boxes take 0..255";
    InDialog<QSpinBox>("spnCalMinX2")->setValue(30);
    InDialog<QSpinBox>("spnCalCentreX2")->setValue(130);
    InDialog<QSpinBox>("spnCalMaxX2")->setValue(220);
    InDialog<QSpinBox>("spnCalDeadZoneX2")->setValue(4);
    ASSERT_TRUE(InDialog<QPushButton>("butCalApply")->isEnabled());
    QTest::mouseClick(InDialog<QPushButton>("butCalApply"), Qt::LeftButton);
    EXPECT_EQ(OpenDialog(), nullptr);
    // The adapter was never put on raw tables, so Apply has nothing to undo there and leaves the
    // programming to the user.
    EXPECT_FALSE(Form1->Run->Running()) << "nothing to program";
    EXPECT_EQ(AxisX2->Calibration, (AxisCalibration{30, 130, 220, 4}));
    EXPECT_FALSE(AxisX1->Calibration);
    EXPECT_EQ(Lines(Control<QListWidget>("listBoxAusgabe")).back(), "Calibration set; >RUN< programs it");
    // The main window's preview has to be redrawn from the new packed table as well.
    EXPECT_EQ(Control<TImage>("imgX2")->Picture(), DrawnTable(AxisX2->PackedTable()));
    EXPECT_EQ(Adapter.CpuStarts, 0);
}

TEST_F(CalibrateWithoutAdapter, CancelChangesNothing) {
    InDialog<QCheckBox>("chkCalX1")->setChecked(true);
    InDialog<QSpinBox>("spnCalMinX1")->setValue(30);
    // Taken while the dialog holds changed figures, and compared once Cancel has dropped them.
    const QImage before = Control<TImage>("imgX1")->Picture();
    QTest::mouseClick(InDialog<QPushButton>("butCalCancel"), Qt::LeftButton);
    EXPECT_EQ(OpenDialog(), nullptr);
    EXPECT_FALSE(Form1->Run->Running()) << "the adapter was never changed";
    EXPECT_FALSE(AxisX1->Calibration);
    EXPECT_EQ(Control<TImage>("imgX1")->Picture(), before);
    EXPECT_TRUE(Messages.empty());
}

// "Measure again" tries the adapter again.
TEST_F(CalibrateWithoutAdapter, MeasureAgainProgramsOnceTheAdapterIsThere) {
    // The adapter turns up after the run in SetUp() has failed; the click below starts a new one,
    // and the dialog shows Programming before that run has ended.
    Adapter.Present = true;
    QTest::mouseClick(InDialog<QPushButton>("butCalMeasure"), Qt::LeftButton);
    EXPECT_EQ(OpenDialog()->Step(), vemo::CalibrateDialog::Phase::Programming);
    ASSERT_TRUE(WaitForRun());
    // The one start comes from this run, as the failed one never got that far.
    EXPECT_EQ(Adapter.CpuStarts, 1);
    // No game controller is emulated in this test, so the dialog stays at waiting and does not go
    // on to the rest step.
    EXPECT_EQ(OpenDialog()->Step(), vemo::CalibrateDialog::Phase::Waiting);
    EXPECT_EQ(InDialog<QLabel>("lblCalStatus")->text(), "Waiting for the adapter's game controller...");
}

} // namespace
