// "Calibrate..." on an adapter and a worn pad emulated by umockdev: the raw
// set programmed on open, the two steps read from the controller's frames,
// and what Apply and Cancel leave on the models and in the adapter.
#include "GuiFixture.h"

#include "EmulatedInput.h"
#include "app/CalibrateDialog.h"
#include "app/Drawman.h"
#include "app/Globals.h"
#include "app/LiveView.h"
#include "app/MainForm.h"
#include "app/RunWorker.h"
#include "app/SettingsGlue.h"
#include "app/TImage.h"
#include "chip/AdapterMap.h"
#include "curves/Axisctrl.h"
#include "firmware/FirmwareImage.h"
#include "hexbuffer/Tovohex.h"
#include "input/CurveMarker.h"
#include "parameters/ParameterSet.h"
#include "usb/SimAdapter.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

namespace {

using vemo::Axis;
using vemo::CalibrateDialog;
using vemo::test::Abs;
using vemo::test::EmulatedInput;
using vemo::test::Syn;

// Used for the emulated pad and for the simulated adapter alike, so that the dialog takes the pad
// for the adapter's own controller.
constexpr const char* Port = "1-2";
// Where SendX1() sends its frames; the 5 is the number given to Plug().
constexpr const char* Node = "/dev/input/event5";
// In the order X1, Y1, X2, Y2.
constexpr std::array<int, 4> TableAddresses = {AdapterMap::AxisX1Table, AdapterMap::AxisY1Table,
                                               AdapterMap::AxisX2Table, AdapterMap::AxisY2Table};

// The 256 bytes of the adapter's table at address.
std::vector<int> TableIn(const vemo::SimAdapter& adapter, int address) {
    // Gives plain ints, as Bytes() does, so that the two can be compared directly.
    std::vector<int> table;
    for (int i = 0; i < AxisCtrl::TableSize; ++i) {
        table.push_back(adapter.Memory[static_cast<std::size_t>(address + i)]);
    }
    return table;
}
std::vector<int> Bytes(const AxisTable& table) {
    std::vector<int> bytes;
    for (const std::int32_t entry : table) {
        // An entry has 32 bits and the adapter's memory holds a byte for it, so the low eight bits
        // are what counts: 255 stays 255, 256 would become 0.
        bytes.push_back(entry & 0xFF);
    }
    return bytes;
}

// The calibration dialog on screen; none when it is not.
CalibrateDialog* OpenDialog() {
    return CalibrateDialog::ShownOver(*Form1);
}

// A control of the dialog on screen by its object name.
template <class W> W* InDialog(const char* name) {
    // Null both when no dialog is shown and when the control is missing or of another type.
    CalibrateDialog* dialog = OpenDialog();
    return dialog != nullptr ? dynamic_cast<W*>(dialog->findChild<QWidget*>(QString::fromLatin1(name)))
                             : nullptr;
}

// The adapter at port 1-2 simulated, and a worn pad emulated there: X1 rests
// at 140, off centre, and reaches 22..231 only.
class CalibrateWindow : public GuiTest {
protected:
    void SetUp() override {
        // Checked before anything is plugged in, since the emulated devices need the preloaded
        // library.
        ASSERT_TRUE(EmulatedInput::Available()) << "run under LD_PRELOAD=libumockdev-preload.so.0";
        vemo::test::PadDescription pad;
        // X1 is the worn axis, resting at 140 within 0..255. The other three keep the
        // description's defaults and are never moved.
        pad.Axes = {{ABS_X, 0, 255, 140}, {ABS_Y}, {ABS_Z}, {ABS_RZ}};
        // Plugged in before the base set-up, so the pad is already there when that runs.
        Input.Plug(Port, 0, 5, pad);
        GuiTest::SetUp();
        RunOnSimulatedAdapter(Adapter, Firmware, Port);
        // The steps end by "Next" alone.
        Form1->CalibrateSteps = {std::chrono::hours(1), std::chrono::hours(1)};
        // A curve that is not a straight line, so that the raw table, the curve's own table and
        // the calibrated one all differ.
        AxisX1->SetMode("SQUARE", 20, 5);
    }

    // What the adapter holds after a run of parameters.
    vemo::SimAdapter Programmed(const vemo::ParameterSet& parameters) const {
        // Runs the real programming on a fresh simulated adapter, with the firmware folders and
        // options the window uses. The tests can then compare the whole memory and need not
        // foretell its bytes.
        vemo::SimAdapter expected;
        vemo::SimUsbIo io(expected);
        TovoHex buffer;
        vemo::ProgramAdapter(io, parameters, buffer, vemo::FirmwareImage::OfChoice("", Form1->FirmwareDirs),
                             Form1->RunOptions);
        return expected;
    }

    // Presses "Calibrate..." and lets its run end: the adapter on raw tables.
    void Open() {
        // The click starts a run that puts the raw tables on the adapter. After it the dialog
        // still has to find the controller, hence the second wait, for the rest step.
        QTest::mouseClick(Control<QPushButton>("butCalibrate"), Qt::LeftButton);
        ASSERT_NE(OpenDialog(), nullptr);
        EXPECT_TRUE(OpenDialog()->isModal());
        ASSERT_TRUE(WaitForRun());
        // The message is streamed on failure alone, so front() is not reached while the list is
        // empty.
        ASSERT_TRUE(Messages.empty()) << Utf8(Messages.front().Text);
        ASSERT_TRUE(ProcessUntil([] { return OpenDialog()->Step() == CalibrateDialog::Phase::Rest; }));
    }

    // Sends X1's positions, one frame each, and lets the dialog take them.
    void SendX1(const std::vector<int>& positions) {
        std::vector<input_event> events;
        for (const int position : positions) {
            events.push_back(Abs(ABS_X, position));
            // The sync event closes the frame, which makes each position a sample of its own.
            events.push_back(Syn());
        }
        // Read before sending, so that no frame can be taken before the count starts.
        const std::size_t before = OpenDialog()->Measurement(Axis::X1).Samples();
        Input.Send(Node, events);
        // Waits for exactly as many new samples as positions sent. A press of "Next" before that
        // would end the step with frames still on their way.
        ASSERT_TRUE(ProcessUntil([&] {
            return OpenDialog()->Measurement(Axis::X1).Samples() == before + positions.size();
        })) << "the frames were not taken";
    }

    // Both steps on the worn pad: the stick jitters at rest, then is swept
    // to its ends three times.
    void MeasureWornStick() {
        // Between 139 and 141, so the centre comes out as 140 and the jitter is 1 either way.
        SendX1({139, 141, 140, 141, 139, 140});
        QTest::mouseClick(InDialog<QPushButton>("butCalNext"), Qt::LeftButton);
        ASSERT_EQ(OpenDialog()->Step(), CalibrateDialog::Phase::Sweep);
        for (int sweep = 0; sweep < 3; ++sweep) {
            // Reaches both ends, 22 and 231, and stops at 180. That last position is the bar's
            // value below and the live marker's place after Apply.
            SendX1({100, 60, 22, 60, 100, 140, 180, 231, 180});
        }
        EXPECT_EQ(InDialog<vemo::RawBar>("barCalX1")->Lowest(), 22);
        EXPECT_EQ(InDialog<vemo::RawBar>("barCalX1")->Highest(), 231);
        EXPECT_EQ(InDialog<vemo::RawBar>("barCalX1")->Value(), 180);
        // Ends the sweep; the figures can be read from here on.
        QTest::mouseClick(InDialog<QPushButton>("butCalNext"), Qt::LeftButton);
        ASSERT_EQ(OpenDialog()->Step(), CalibrateDialog::Phase::Done);
    }

    EmulatedInput Input;
    vemo::SimAdapter Adapter;
    QTemporaryDir Firmware;
};

TEST_F(CalibrateWindow, ApplyPutsTheFiguresFoundOnTheModelsAndProgramsThem) {
    // Taken before Open(), whose run replaces the user's set on the adapter with the raw one.
    const vemo::ParameterSet before = CurrentParameters(Form1->Settings());
    Open();
    EXPECT_TRUE(Adapter.Memory == Programmed(vemo::RawParameterSet(before, {true, true, true, true})).Memory)
        << "the set on raw tables";
    for (const int address : TableAddresses) {
        std::vector<int> identity;
        for (int i = 0; i < AxisCtrl::TableSize; ++i) {
            // On a raw table entry i holds i, so the controller reports the stick's position
            // unchanged, which is what the measuring needs.
            identity.push_back(i);
        }
        EXPECT_EQ(TableIn(Adapter, address), identity) << address;
    }
    MeasureWornStick();

    // From the positions sent: 22 the lowest, 140 the centre at rest, 231 the highest, and a dead
    // zone of 2 for the jitter of 1.
    const AxisCalibration found{22, 140, 231, 2};
    EXPECT_EQ(OpenDialog()->Figures(Axis::X1), found);
    EXPECT_EQ(InDialog<QSpinBox>("spnCalMinX1")->value(), 22);
    EXPECT_EQ(InDialog<QSpinBox>("spnCalCentreX1")->value(), 140);
    EXPECT_EQ(InDialog<QSpinBox>("spnCalMaxX1")->value(), 231);
    EXPECT_EQ(InDialog<QSpinBox>("spnCalDeadZoneX1")->value(), 2);
    EXPECT_TRUE(InDialog<QCheckBox>("chkCalX1")->isChecked());
    // These axes sent no movement, so the dialog must not offer to calibrate them.
    for (const char* still : {"chkCalY1", "chkCalX2", "chkCalY2"}) {
        EXPECT_FALSE(InDialog<QCheckBox>(still)->isChecked()) << still << " did not move";
    }
    EXPECT_TRUE(InDialog<QPushButton>("butCalApply")->isEnabled());
    // The dialog's preview: the curve read through the figures.
    AxisCtrl calibrated = *AxisX1;
    // Set on a copy, so that AxisX1 itself stays untouched for the check that Apply has not
    // happened yet.
    calibrated.Calibration = found;
    EXPECT_EQ(InDialog<TImage>("imgCalX1")->Picture(), DrawnTable(calibrated.PackedTable()));
    EXPECT_FALSE(AxisX1->Calibration) << "nothing on the models before Apply";

    QTest::mouseClick(InDialog<QPushButton>("butCalApply"), Qt::LeftButton);
    // The dialog closes at once while its run goes on, so the adapter is looked at only after the
    // wait below.
    EXPECT_EQ(OpenDialog(), nullptr);
    ASSERT_TRUE(WaitForRun());
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(AxisX1->Calibration, found);
    EXPECT_FALSE(AxisY1->Calibration);
    EXPECT_FALSE(AxisX2->Calibration);
    EXPECT_FALSE(AxisY2->Calibration);
    // The curve's own table, read through the figures found, is what the adapter holds for X1; the
    // next check covers the rest of its memory.
    EXPECT_EQ(TableIn(Adapter, AdapterMap::AxisX1Table), Bytes(CalibratedTable(AxisX1->Table, found)));
    EXPECT_TRUE(Adapter.Memory == Programmed(CurrentParameters(Form1->Settings())).Memory);
    // One start for the raw set on opening, one for the calibrated set.
    EXPECT_EQ(Adapter.CpuStarts, 2);
    // The window's preview shows the calibrated curve, the live marker on it
    // where X1's last position, 180, meets it.
    const AxisTable packed = AxisX1->PackedTable();
    // The live view has to catch up with the pad first. Both levels may be empty, no frame yet or
    // no such axis in it, so they are tested before the value is read.
    ASSERT_TRUE(ProcessUntil([] {
        const auto& shown = Form1->Live->Shown();
        return shown && shown->Axes[0] && shown->Axes[0]->Value == 180;
    }));
    TImage expected;
    // The same size as the window's preview, or the pictures could not be equal.
    expected.resize(Control<TImage>("imgX1")->size());
    DrawCurve(expected, packed, vemo::MarkerPositions(packed, 180));
    EXPECT_EQ(Control<TImage>("imgX1")->Picture(), expected.Picture());
    // Guards the check above, which would also pass if neither picture had a marker.
    EXPECT_NE(Control<TImage>("imgX1")->Picture(), DrawnTable(packed)) << "no marker";
    EXPECT_FALSE(Form1->Live->OnFrame) << "the dialog's frames stop with it";
}

// An unusable combination keeps Apply disabled and is shown beside its axis;
// an axis left out goes uncalibrated.
TEST_F(CalibrateWindow, FiguresTypedAreCheckedAndAnAxisCanBeLeftOut) {
    Open();
    MeasureWornStick();
    // Above the measured centre of 140, so the figures are no longer in order.
    InDialog<QSpinBox>("spnCalMinX1")->setValue(150);
    EXPECT_FALSE(InDialog<QPushButton>("butCalApply")->isEnabled());
    EXPECT_EQ(InDialog<QLabel>("lblCalX1")->text(), "Min 150 is above Centre 140");
    // Left out, its figures do not matter.
    InDialog<QCheckBox>("chkCalX1")->setChecked(false);
    EXPECT_TRUE(InDialog<QPushButton>("butCalApply")->isEnabled());
    InDialog<QCheckBox>("chkCalY2")->setChecked(true);
    // Y2 was not measured. Its centre and dead zone are not typed either, so they keep 128 and 0,
    // as the figures applied below show.
    InDialog<QSpinBox>("spnCalMinY2")->setValue(10);
    InDialog<QSpinBox>("spnCalMaxY2")->setValue(250);
    QTest::mouseClick(InDialog<QPushButton>("butCalApply"), Qt::LeftButton);
    ASSERT_TRUE(WaitForRun());
    // Measured, but left out, so it ends with no calibration at all.
    EXPECT_FALSE(AxisX1->Calibration);
    EXPECT_EQ(AxisY2->Calibration, (AxisCalibration{10, 128, 250, 0}));
    EXPECT_TRUE(Adapter.Memory == Programmed(CurrentParameters(Form1->Settings())).Memory);
}

// One way to leave the dialog, and whether the steps are done by then. The tests run Cancel on the
// open dialog, and each way has to end the same.
struct CancelCase {
    const char* Name;
    bool Measured;                                // both steps taken first
    std::function<void(CalibrateDialog&)> Cancel; // how the dialog is left
};

void PrintTo(const CancelCase& c, std::ostream* os) {
    *os << c.Name;
}

class CalibrateCancel : public CalibrateWindow, public testing::WithParamInterface<CancelCase> {};

TEST_P(CalibrateCancel, LeavesTheModelsAndProgramsTheSetFromBefore) {
    const CancelCase& c = GetParam();
    // An earlier calibration on another axis. It has to show up in the dialog and come through the
    // cancel unchanged, on the model and in the adapter.
    ASSERT_TRUE(AxisY1->SetCalibration({5, 128, 250, 3}));
    // Holds Y1's calibration too, so this is the set the adapter must have back in the end.
    const vemo::ParameterSet before = CurrentParameters(Form1->Settings());
    Open();
    EXPECT_TRUE(InDialog<QCheckBox>("chkCalY1")->isChecked()) << "the dialog starts from the models";
    EXPECT_EQ(OpenDialog()->Figures(Axis::Y1), (AxisCalibration{5, 128, 250, 3}));
    if (c.Measured) {
        // By now X1 has figures that differ from the model's, which gives the cancel something to
        // drop. Without this the dialog is still in its rest step.
        MeasureWornStick();
    }
    c.Cancel(*OpenDialog());
    EXPECT_EQ(OpenDialog(), nullptr);
    // Leaving the dialog starts a run of its own, because opening it had put the adapter on raw
    // tables.
    ASSERT_TRUE(WaitForRun());
    EXPECT_TRUE(Messages.empty());
    EXPECT_FALSE(AxisX1->Calibration);
    EXPECT_EQ(AxisY1->Calibration, (AxisCalibration{5, 128, 250, 3}));
    EXPECT_TRUE(Adapter.Memory == Programmed(before).Memory);
    // The raw set, then the set from before.
    EXPECT_EQ(Adapter.CpuStarts, 2);
}

INSTANTIATE_TEST_SUITE_P(Ways, CalibrateCancel,
                         testing::Values(CancelCase{"cancel_during_the_rest", false,
                                                    [](CalibrateDialog& dialog) {
                                                        QTest::mouseClick(dialog.findChild<QPushButton*>(
                                                                              QStringLiteral("butCalCancel")),
                                                                          Qt::LeftButton);
                                                    }},
                                         CancelCase{"escape_once_measured", true,
                                                    [](CalibrateDialog& dialog) {
                                                        // Sent to the dialog itself, not to one of its
                                                        // controls.
                                                        QTest::keyClick(&dialog, Qt::Key_Escape);
                                                    }},
                                         CancelCase{"closed_once_measured", true,
                                                    [](CalibrateDialog& dialog) { dialog.close(); }}),
                         CaseName<CancelCase>);

// The steps move on by themselves once their time is over.
TEST_F(CalibrateWindow, StepsEndWhenTheirTimeIsOver) {
    // Replaces the hours from SetUp(), and has to come before the click that opens the dialog.
    // Open() is not used here: it waits for the rest step, which may be over before it looks.
    Form1->CalibrateSteps = {std::chrono::milliseconds(0), std::chrono::milliseconds(0)};
    QTest::mouseClick(Control<QPushButton>("butCalibrate"), Qt::LeftButton);
    // Turns null should the dialog be destroyed, where a plain pointer would dangle.
    const QPointer<CalibrateDialog> dialog = OpenDialog();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(WaitForRun());
    ASSERT_TRUE(ProcessUntil([&] { return dialog->Step() == CalibrateDialog::Phase::Done; }));
    // No frame was sent, so the single sample is where the stick stood when the step began.
    EXPECT_EQ(dialog->Measurement(Axis::X1).RestSamples(), 1u) << "the position at the step's start";
    EXPECT_FALSE(InDialog<QCheckBox>("chkCalX1")->isChecked()) << "a stick that did not move";
    // The stick stayed at 140, so neither end was found and X1 gets no figures to apply.
    EXPECT_EQ(InDialog<QLabel>("lblCalX1")->text(), "Did not move both ways: not measured.");
}

} // namespace
