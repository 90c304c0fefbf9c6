// On Windows the adapter is reached through WinUSB, which Zadig binds: a run
// that finds no adapter, and an adapter the system refuses, say so.
#include "CliRun.h"
#include "FirmwareFiles.h"

#include "autoload/UdevRule.h"
#include "usb/SimAdapter.h"
#include "usb/USB.h"

#include <gtest/gtest.h>

namespace vemo::test {
namespace {

// Both command-line tests splice this text into their expected output, so a change of wording has
// to be made here and in the advice function together.
const std::string Zadig =
    "if the adapter is plugged in, bind the WinUSB driver to it with Zadig (see README.txt), "
    "then plug it in again";

TEST(ZadigAdvice, TheAdviceNamesTheDriverAndTheTool) {
    EXPECT_EQ(NoAdapterAdvice(), Zadig);
    EXPECT_EQ(
        AccessDeniedAdvice(),
        "bind the WinUSB driver to the adapter with Zadig (see README.txt), then plug the adapter in again");
    EXPECT_TRUE(UdevRuleFile().empty()); // Windows has no rule file
}

class NoAdapterRun : public ::testing::Test {
protected:
    // The members are declared in order of dependence: Io holds a reference to Adapter, and Tool
    // gets its backend from Io. Destruction runs the other way, so Tool goes first. Present is
    // switched off for every test; one that wants an adapter on the bus turns it on again.
    NoAdapterRun() {
        Firmware.Write("vemo2_1.hex", testfiles::OneByteImage);
        Tool.Environment.FirmwareDirs = {Firmware.Path};
        Tool.Environment.MakeUsbIo = Borrow(Io);
        Adapter.Present = false;
    }
    testfiles::TempDir Firmware;
    SimAdapter Adapter;
    SimUsbIo Io{Adapter};
    Cli Tool;
};

TEST_F(NoAdapterRun, TheFailureKeepsItsTextAndNamesTheZadigStep) {
    const CliResult result = Tool.Run({"program"});
    EXPECT_EQ(result.Code, 3);
    EXPECT_EQ(result.Err, "vemoctl: No VEMO-Adapter connected!: " + Zadig + "\n");
    EXPECT_EQ(result.Out, "");
}

TEST_F(NoAdapterRun, TheJsonFailureCarriesTheAdviceToo) {
    // With --json the message moves to Out and loses its "vemoctl: " prefix, while the exit code
    // stays 3.
    const CliResult result = Tool.Run({"program", "--json"});
    EXPECT_EQ(result.Code, 3);
    EXPECT_EQ(result.Out,
              "{\"ok\":false,\"exitCode\":3,\"error\":\"No VEMO-Adapter connected!: " + Zadig + "\"}\n");
}

TEST_F(NoAdapterRun, AnAdapterThatLeftItsPortGetsTheAdvice) {
    // An adapter is present here, yet the run names port 1-9, so the failure adds that device in
    // brackets before the advice.
    Adapter.Present = true;
    const CliResult result = Tool.Run({"program", "--device", "1-9"});
    EXPECT_EQ(result.Code, 3);
    EXPECT_EQ(result.Err, "vemoctl: No VEMO-Adapter connected! (device 1-9): " + Zadig + "\n");
}

} // namespace
} // namespace vemo::test
