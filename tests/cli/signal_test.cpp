// vemoctl program on the simulated adapter, in this process, with SIGINT,
// SIGTERM or SIGHUP raised while the run goes on: the run stops between two
// transfers, says in one line what the chip is left with, and exits with 128
// plus the signal.
#include "CliRun.h"
#include "FirmwareFiles.h"

#include "usb/SimAdapter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vemo::test {
namespace {

using testfiles::DataRecord;
using testfiles::EndRecord;

// Two records: the hold is request 0, the parameter blocks 1-67, the hold
// again 68, the records 69-70, the release 71.
const std::string Sliders =
    DataRecord(0x0100, {0x11, 0x12}) + "\n" + DataRecord(0x0110, {0x13}) + "\n" + EndRecord + "\n";

const std::string Again = "; run again to program it";

struct SignalCase {
    const char* Name;
    int Signal;
    std::optional<std::size_t> WithinRequest; // raised while the adapter serves request n
    std::optional<std::size_t> InPause;       // raised in pause k (from 1)
    std::vector<std::string> Options;
    int Code;
    std::string Line; // standard error, all of it
    std::size_t RequestsSent;
    std::string Out; // standard output, all of it
    friend void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.Name; }
};

class SignalDuringARun : public ::testing::TestWithParam<SignalCase> {
protected:
    void SetUp() override {
        Firmware.Write("vemo2_1.hex", Sliders);
        Tool.Environment.FirmwareDirs = {Firmware.Path};
        Tool.Environment.MakeUsbIo = Borrow(Io);
    }

    // What SIGTERM's handler is now.
    static void (*Handler(int signal))(int) {
        struct sigaction now {};
        ::sigaction(signal, nullptr, &now);
        return now.sa_handler;
    }

    testfiles::TempDir Firmware;
    SimAdapter Adapter;
    SimUsbIo Io{Adapter};
    Cli Tool;
};

TEST_P(SignalDuringARun, StopsBetweenTwoTransfersAndSaysWhatTheChipHolds) {
    const SignalCase& c = GetParam();
    void (*const before)(int) = Handler(c.Signal);
    Adapter.AfterRequest = [&c](SimAdapter&, std::size_t n) {
        if (c.WithinRequest && n == *c.WithinRequest)
            std::raise(c.Signal);
    };
    std::size_t pauses = 0;
    Tool.Environment.Sleep = [&](int) {
        if (c.InPause && ++pauses == *c.InPause)
            std::raise(c.Signal);
    };
    std::vector<std::string> arguments{"program"};
    arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
    const CliResult result = Tool.Run(arguments);
    EXPECT_EQ(result.Code, c.Code);
    EXPECT_EQ(result.Err, c.Line);
    EXPECT_EQ(result.Out, c.Out);
    EXPECT_EQ(Adapter.Log.size(), c.RequestsSent) << "nothing is sent after the signal";
    EXPECT_FALSE(Io.IsOpen) << "the adapter is released";
    EXPECT_EQ(Io.Closes, 1);
    EXPECT_EQ(Adapter.CpuHeld(), c.RequestsSent <= 71);
    EXPECT_EQ(Handler(c.Signal), before) << "outside the run the signal is what it was";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalDuringARun,
    ::testing::Values(
        SignalCase{"TermInTheLastLineOfX1",
                   SIGTERM,
                   16,
                   {},
                   {},
                   143,
                   "vemoctl: interrupted by SIGTERM: the 8051 is held in reset with the parameter set partly "
                   "written (X1 table)" +
                       Again + "\n",
                   17,
                   ""},
        SignalCase{"IntInThePauseAfterX1",
                   SIGINT,
                   {},
                   1,
                   {},
                   130,
                   "vemoctl: interrupted by SIGINT: the 8051 is held in reset with the parameter set partly "
                   "written (X1 table)" +
                       Again + "\n",
                   17,
                   ""},
        SignalCase{"HupInTheHold",
                   SIGHUP,
                   0,
                   {},
                   {},
                   129,
                   "vemoctl: interrupted by SIGHUP: the 8051 is held in reset, nothing written yet" + Again +
                       "\n",
                   1,
                   ""},
        SignalCase{
            "TermInTheFirmwareWithJson",
            SIGTERM,
            69,
            {},
            {"--json"},
            143,
            "vemoctl: interrupted by SIGTERM: the 8051 is held in reset with the parameter set and 1 of "
            "2 firmware records written" +
                Again + "\n",
            70,
            "{\"ok\":false,\"exitCode\":143,\"error\":\"interrupted by SIGTERM: the 8051 is held in "
            "reset with the parameter set and 1 of 2 firmware records written" +
                Again + "\"}\n"},
        SignalCase{"TermInTheReadBackOfY1",
                   SIGTERM,
                   1 + 16 + 16 + 16 + 2,
                   {},
                   {"--verify"},
                   143,
                   "vemoctl: interrupted by SIGTERM: the 8051 is held in reset with the parameter set partly "
                   "written (X1 table, Y1 table)" +
                       Again + "\n",
                   1 + 16 + 16 + 16 + 3,
                   ""},
        SignalCase{"TermInThePauseAfterTheRelease",
                   SIGTERM,
                   {},
                   8,
                   {"-q"},
                   143,
                   "vemoctl: interrupted by SIGTERM: the firmware was written and started\n",
                   72,
                   ""}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.Name); });

// A signal once every request is done, while the report is made (here
// while the game controller is looked for): the run was stopped all the
// same, and says that the firmware runs.
TEST_F(SignalDuringARun, ASignalAfterTheLastRequestStillEndsTheRunWithItsCode) {
    Io.AfterCpuStart = DeviceSeen{0x16c0, 0x05dc, "VEMO2 Joystick", ""};
    Tool.Environment.LookForController = [](const std::string& port, std::chrono::milliseconds wait,
                                            const PollFunction&) {
        std::raise(SIGHUP);
        cli::ControllerReport report;
        report.Port = port;
        report.Waited = wait;
        return report;
    };
    const CliResult result = Tool.Run({"program", "--wait", "--json"});
    EXPECT_EQ(result.Code, 129);
    EXPECT_EQ(result.Err, "vemoctl: interrupted by SIGHUP: the firmware was written and started\n");
    EXPECT_EQ(result.Out, "{\"ok\":false,\"exitCode\":129,\"error\":\"interrupted by SIGHUP: the firmware "
                          "was written and started\"}\n");
    EXPECT_EQ(Adapter.CpuStarts, 1);
}

// --verbose shows the transcript up to where the run stopped.
TEST_F(SignalDuringARun, VerboseShowsTheTranscriptUpToTheStop) {
    Adapter.AfterRequest = [](SimAdapter&, std::size_t n) {
        if (n == 0)
            std::raise(SIGTERM);
    };
    const CliResult result = Tool.Run({"program", "-v"});
    EXPECT_EQ(result.Code, 143);
    EXPECT_EQ(result.Out, "open adapter 0\nOUT 40 A0 wValue=7F92 wIndex=0000 wLength=1 data=01\nclose\n");
}

} // namespace
} // namespace vemo::test
