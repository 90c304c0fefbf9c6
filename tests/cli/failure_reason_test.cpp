// Every failure that can leave a command carries a reason, and the reason
// alone decides the exit code (a signal's number that of a run it stopped).
#include "autoload/Autoload.h"
#include "cli/Command.h"
#include "cli/Dispatch.h"
#include "cli/ExitCodes.h"
#include "cli/Output.h"
#include "firmware/IntelHex.h"
#include "input/GameControllers.h"
#include "parameters/ParameterSet.h"
#include "platform/FileSave.h"
#include "platform/ReadFile.h"
#include "settings/Saveman.h"
#include "usb/RunProgress.h"
#include "usb/USB.h"
#include "usb/UsbIo.h"

#include "Environment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <ios>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace vemo::cli {
namespace {

// A row pairs one way to fail with the reason and the exit code it must lead to. Both are spelled
// out because a code can stand for several reasons: NoAdapter, AccessDenied, Busy, CannotOpen and
// Lock share ExitNoAdapter, and None and Usage share ExitUsage. A mix-up within such a group shows
// only in the reason.
struct ReasonCase {
    const char* Name;
    // Throws when called, so the test catches the failure with its full dynamic type. A
    // std::exception held by value would be sliced to its base and lose what sets the classes
    // apart.
    std::function<void()> Throw;
    Reason Why;
    ExitCode Code;
};

// Found by googletest through argument-dependent lookup, so it has to stay in the namespace of
// ReasonCase. Without it a failing row would be listed as the raw bytes of the struct.
void PrintTo(const ReasonCase& c, std::ostream* os) {
    *os << c.Name;
}

// A verb's body as Run runs it (RunReported), with the streams it writes.
struct Reported {
    std::ostringstream Out, Err;
    cli::Environment Environment;
    Reported() {
        Environment.Out = &Out;
        Environment.Err = &Err;
    }
    int Run(bool json, const std::function<void()>& body) {
        return RunReported(Environment, json, [&] {
            body();
            return static_cast<int>(ExitSuccess);
        });
    }
};

class FailureReason : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(FailureReason, GivesTheExitCodeOfItsReason) {
    const ReasonCase& c = GetParam();
    try {
        c.Throw();
        FAIL() << "nothing thrown";
    } catch (const Exception& failure) {
        EXPECT_EQ(failure.Why(), c.Why);
        EXPECT_EQ(ExitCodeOf(failure), c.Code);
    } catch (const std::exception&) {
        // Not one of ours: the reason of the table is the one Run takes it for.
    }
    EXPECT_EQ(ExitCodeFor(c.Why), c.Code);

    // Where a verb's failures are decided: the exit code, and the same in
    // the JSON failure document.
    Reported run;
    EXPECT_EQ(run.Run(true, c.Throw), c.Code);
    EXPECT_EQ(run.Err.str().rfind("vemoctl: ", 0), 0u) << run.Err.str();
    EXPECT_EQ(run.Out.str().rfind("{\"ok\":false,\"exitCode\":" + std::to_string(c.Code) + ",", 0), 0u)
        << run.Out.str();
    EXPECT_FALSE(run.Environment.OutputFailureReported);
}

INSTANTIATE_TEST_SUITE_P(
    Classes, FailureReason,
    ::testing::Values(
        ReasonCase{"NoAdapter", [] { throw EUsb(TUsb::NoAdapterMessage, Reason::NoAdapter); },
                   Reason::NoAdapter, ExitNoAdapter},
        ReasonCase{"AccessDenied", [] { throw EUsb(TUsb::AccessDeniedMessage, Reason::AccessDenied); },
                   Reason::AccessDenied, ExitNoAdapter},
        ReasonCase{"Busy", [] { throw EUsb(TUsb::BusyMessage, Reason::Busy); }, Reason::Busy, ExitNoAdapter},
        ReasonCase{"CannotOpen", [] { throw EUsb(TUsb::CannotOpenMessage, Reason::CannotOpen); },
                   Reason::CannotOpen, ExitNoAdapter},
        ReasonCase{"LockOfTheLink", [] { throw EUsb(TUsb::CannotLockMessage, Reason::Lock); }, Reason::Lock,
                   ExitNoAdapter},
        ReasonCase{"LockOfTheBackend", [] { throw ELock("claiming failed", UsbStatus::InvalidParam); },
                   Reason::Lock, ExitNoAdapter},
        ReasonCase{"Transfer", [] { throw EUsbUploadFail(TUsb::ParameterFailMessage); }, Reason::Transfer,
                   ExitTransferFailed},
        ReasonCase{"Verify", [] { throw EUsb("Verify failed", Reason::Verify); }, Reason::Verify,
                   ExitVerifyMismatch},
        ReasonCase{"NotSeen", [] { throw EUsb("not seen", Reason::NotSeen); }, Reason::NotSeen, ExitNotSeen},
        ReasonCase{"FirmwareNotFound", [] { throw EIntelHexNoFile(TIntelHex::NoFileMessage); },
                   Reason::FirmwareNotFound, ExitFirmwareFile},
        ReasonCase{"FirmwareUnreadable", [] { throw EIntelHexCantOpenFile(TIntelHex::CantOpenMessage); },
                   Reason::Firmware, ExitFirmwareFile},
        ReasonCase{"FirmwareBroken", [] { throw EIntelHexWrongFormat(TIntelHex::WrongFormatMessage); },
                   Reason::Firmware, ExitFirmwareFile},
        ReasonCase{"SettingsStop", [] { throw Exception("stopped", Reason::Settings); }, Reason::Settings,
                   ExitSettingsFile},
        ReasonCase{"SettingsSave", [] { SaveSettings("/dev/null/settings.cfg", vemo::ParameterSet{}); },
                   Reason::Settings, ExitSettingsFile},
        ReasonCase{"SettingsLoad", [] { ReadSettingsFile("/dev/null/settings.cfg"); }, Reason::Settings,
                   ExitSettingsFile},
        ReasonCase{"FileSave", [] { throw EFileSave("No space left on device", ENOSPC); }, Reason::File,
                   ExitSettingsFile},
        ReasonCase{"FileRead", [] { throw EFileRead("Is a directory", EISDIR); }, Reason::File,
                   ExitSettingsFile},
        // A path through a file: lstat fails with ENOTDIR, whoever runs it.
        ReasonCase{"AutoloadFile", [] { DisableAutoload("/dev/null/autoload.cfg"); }, Reason::File,
                   ExitSettingsFile},
        ReasonCase{"AutoloadUsage", [] { EnableAutoload("/nonexistent/autoload.cfg", std::nullopt, "usb1"); },
                   Reason::Usage, ExitUsage},
        ReasonCase{"FileSystem",
                   [] {
                       throw std::filesystem::filesystem_error(
                           "remove", std::make_error_code(std::errc::permission_denied));
                   },
                   Reason::File, ExitSettingsFile},
        ReasonCase{"Input", [] { throw EInput("Cannot use udev: Cannot allocate memory", ENOMEM); },
                   Reason::Input, ExitNoAdapter},
        ReasonCase{"StoppedByACall", [] { throw EInterrupted(0, RunProgress()); }, Reason::Interrupted,
                   ExitInterrupted},
        ReasonCase{"PlainException", [] { throw Exception("No home directory"); }, Reason::None, ExitUsage},
        ReasonCase{"OtherException", [] { throw std::runtime_error("other"); }, Reason::None, ExitUsage},
        ReasonCase{"OwnFailure", [] { throw Failure(ExitNotSeen, "own"); }, Reason::NotSeen, ExitNotSeen},
        ReasonCase{"OwnUsageFailure", [] { throw Failure(ExitUsage, "not so"); }, Reason::Usage, ExitUsage}),
    [](const ::testing::TestParamInfo<ReasonCase>& info) { return std::string(info.param.Name); });

// A verb's own failure stands for its exit code through a reason that maps
// back onto the same code.
TEST(FailureReasonTable, EveryFailureExitCodeHasAReasonThatGivesItBack) {
    for (const ExitCode code : {ExitUsage, ExitSettingsFile, ExitNoAdapter, ExitFirmwareFile,
                                ExitTransferFailed, ExitVerifyMismatch, ExitNotSeen, ExitInterrupted}) {
        const Failure failure(code, "failed");
        EXPECT_EQ(failure.Why(), ReasonFor(code)) << code;
        EXPECT_EQ(ExitCodeFor(ReasonFor(code)), code) << code;
        EXPECT_EQ(ExitCodeOf(failure), code) << code;
    }
}

// A run a signal stopped ends as the shell reports a process that signal
// ended: 128 plus its number.
TEST(FailureReasonTable, ARunStoppedByASignalExitsWith128PlusTheSignal) {
    for (const auto& [signal, code] :
         {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143},
          std::pair{testutil::ThirdStopSignal, 128 + testutil::ThirdStopSignal}}) {
        const EInterrupted stopped(signal, RunProgress());
        EXPECT_EQ(stopped.Why(), Reason::Interrupted);
        EXPECT_EQ(ExitCodeOf(stopped), code) << signal;
        Reported run;
        EXPECT_EQ(run.Run(false, [&] { throw stopped; }), code) << signal;
    }
}

// Passed on with more words, a failure keeps its reason, not merely its code.
TEST(FailureReasonTable, AFailurePassedOnKeepsItsReason) {
    const Failure failure(Reason::AccessDenied, std::string(TUsb::AccessDeniedMessage) + " (adapter 1-1)");
    EXPECT_EQ(failure.Why(), Reason::AccessDenied);
    EXPECT_EQ(ExitCodeOf(failure), ExitNoAdapter);
    EXPECT_EQ(failure.Message(), std::string(TUsb::AccessDeniedMessage) + " (adapter 1-1)");
}

// Standard output that cannot be written ends the run with exit code 1: the
// failure is reported once, and without a JSON document, which would be lost
// too. A usage failure while the output works is not taken for it.
TEST(OutputFailure, EndsTheRunOnceWithoutADocument) {
    Reported run;
    run.Out.setstate(std::ios::badbit);
    EXPECT_EQ(run.Run(true, [&] { PrintRaw(run.Environment, "text\n"); }), ExitUsage);
    EXPECT_EQ(run.Err.str(), "vemoctl: Cannot write to standard output\n");
    EXPECT_TRUE(run.Environment.OutputFailureReported);
    EXPECT_EQ(CheckedOutput(run.Environment, ExitUsage), ExitUsage);
    EXPECT_EQ(run.Err.str(), "vemoctl: Cannot write to standard output\n") << "reported once";

    Reported usage;
    EXPECT_EQ(usage.Run(true, [] { throw Failure(ExitUsage, "not so"); }), ExitUsage);
    EXPECT_EQ(usage.Out.str(), "{\"ok\":false,\"exitCode\":1,\"error\":\"not so\"}\n");
    EXPECT_FALSE(usage.Environment.OutputFailureReported);
}

// A run's own failure while the output was lost before it keeps its exit
// code; the output's failure is reported after it.
TEST(OutputFailure, ARunsOwnFailureAfterTheOutputWasLostComesFirst) {
    Reported run;
    run.Out.setstate(std::ios::badbit);
    EXPECT_EQ(run.Run(false, [] { throw EUsbUploadFail(TUsb::ParameterFailMessage); }), ExitTransferFailed);
    EXPECT_FALSE(run.Environment.OutputFailureReported);
    EXPECT_EQ(CheckedOutput(run.Environment, ExitTransferFailed), ExitTransferFailed);
    EXPECT_EQ(run.Err.str(), "vemoctl: " + std::string(TUsb::ParameterFailMessage) +
                                 "\nvemoctl: Cannot write to standard output\n");
}

} // namespace
} // namespace vemo::cli
