// vemoctl's run against the window's: the settings loaded through the main
// window's "Load", then ">RUN<" pressed on a simulated adapter, gives the
// very stream of `vemoctl program FILE --dry-run`.
#include "GuiFixture.h"

#include "CliRun.h"
#include "FirmwareFiles.h"
#include "app/Globals.h"
#include "app/MainForm.h"
#include "hexbuffer/Tovohex.h"
#include "programming/Programming.h"
#include "usb/SimAdapter.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include <ostream>

namespace {

struct CrossCase {
    const char* Name;
    const char* Settings; // nullptr: the window as it starts, vemoctl without a file
    // The case's name in test listings.
    friend void PrintTo(const CrossCase& c, std::ostream* os) { *os << c.Name; }
};

class WindowAndTool : public GuiTest, public ::testing::WithParamInterface<CrossCase> {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        using testfiles::DataRecord;
        Firmware.Write("vemo2_1.hex", DataRecord(0x0100, {0x11}) + "\n" + testfiles::EndRecord + "\n");
        Firmware.Write("vemo2_2.hex", DataRecord(0x0200, {0x22, 0x23}) + "\n" + testfiles::EndRecord + "\n");
        Firmware.Write("vemo2.hex", DataRecord(0x0300, {0x33}) + "\n" + testfiles::EndRecord + "\n");
    }

    // A press of ">RUN<" on a simulated adapter, recorded the way the tool
    // records its dry run.
    std::string WindowRun() {
        vemo::SimAdapter adapter;
        vemo::SimUsbIo sim(adapter);
        vemo::cli::RecordingUsbIo recording(sim);
        // A recorder in front of the recorder: what the window sends passes
        // through to the one the test reads.
        Form1->UsbBackend = [&recording] {
            return std::make_unique<vemo::cli::RecordingUsbIo>(static_cast<vemo::UsbIo&>(recording));
        };
        Form1->RunOptions.Sleep = recording.RecordPauses({});
        Form1->FirmwareDirs = {Firmware.Path};
        QTest::mouseClick(Control<QPushButton>("butDownloadHex"), Qt::LeftButton);
        EXPECT_TRUE(WaitForRun());
        Form1->UsbBackend = vemo::MakeLibUsbIo;
        EXPECT_TRUE(Messages.empty()) << Messages.front().Text.toStdString();
        EXPECT_EQ(adapter.CpuStarts, 1);
        std::string text;
        vemo::cli::AppendTranscript(text, recording);
        return text;
    }

    testfiles::TempDir Firmware;
    testfiles::TempDir Folder;
};

TEST_P(WindowAndTool, DryRunIsTheWindowsRun) {
    std::vector<std::string> arguments{"program", "--dry-run"};
    if (const char* settings = GetParam().Settings) {
        const std::string file = Folder.Write("s.cfg", settings).string();
        FileAnswers = {QString::fromStdString(file)};
        QTest::mouseClick(Control<QPushButton>("butLoad"), Qt::LeftButton);
        ASSERT_TRUE(Messages.empty()) << Messages.front().Text.toStdString();
        arguments.push_back(file);
    }
    const std::string window = WindowRun();

    vemo::test::Cli tool;
    tool.Environment.FirmwareDirs = {Firmware.Path};
    const vemo::test::CliResult result = tool.Run(arguments);
    ASSERT_EQ(result.Code, 0) << result.Err;
    ASSERT_GE(result.Out.size(), window.size());
    EXPECT_EQ(result.Out.substr(0, window.size()), window);
    EXPECT_EQ(result.Out.compare(window.size(), 10, "Simulated "), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, WindowAndTool,
    ::testing::Values(
        CrossCase{"StartState", nullptr},
        CrossCase{"EveryKind",
                  "X1 Mode=SQUARE Par1=60 Par2=10\r\nY1 Mode=LOG LINEAR Par1=5 Par2=3\r\n"
                  "X2 Mode=DIGITAL Par1=10 Par2=0\r\nY2 Mode=LOG Par1=50 Par2=10\r\n00 But=15\r\n07 But=3\r\n"
                  "SFX1=3\r\nSFX2=2\r\nCTRL=2\r\nFW=1\r\n"},
        CrossCase{
            "OutOfRangeValues",
            "X1 Mode=LINEAR Par1=150 Par2=40\r\nY2 Mode=SQUARE Par1=-5 Par2=7\r\n16 But=2\r\n03 But=99\r\n"
            "SFX1=4\r\nSFX2=0\r\nCTRL=7\r\nFW=5\r\n"},
        CrossCase{
            "UnknownModeAndRepeats",
            "X1 Mode=LOG Par1=30 Par2=5\r\nX1 Mode=CUBIC Par1=3 Par2=5\r\nCTRL=2\r\nCTRL=1\r\nFW=0\r\n"},
        CrossCase{"NoFirmwareLine", "Y1 Mode=DIGITAL Par1=64 Par2=0\n; comment\n ignored FW=1\n"}),
    [](const ::testing::TestParamInfo<CrossCase>& info) { return std::string(info.param.Name); });

} // namespace
