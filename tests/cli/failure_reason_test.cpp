// Every failure that can leave a command carries a reason, and the reason
// alone decides the exit code.
#include "autoload/Autoload.h"
#include "cli/Command.h"
#include "firmware/IntelHex.h"
#include "platform/FileSave.h"
#include "platform/ReadFile.h"
#include "settings/Saveman.h"
#include "usb/RunProgress.h"
#include "usb/USB.h"
#include "usb/UsbIo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace vemo::cli {
namespace {

struct ReasonCase {
    const char* Name;
    std::function<void()> Throw;
    Reason Why;
    ExitCode Code;
};

void PrintTo(const ReasonCase& c, std::ostream* os) {
    *os << c.Name;
}

class FailureReason : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(FailureReason, GivesTheExitCodeOfItsReason) {
    const ReasonCase& c = GetParam();
    EXPECT_THAT(c.Throw, ::testing::Throws<std::exception>(
                             ::testing::AllOf(::testing::ResultOf("its reason", ReasonOf, c.Why),
                                              ::testing::ResultOf("its exit code", ExitCodeOf, c.Code))));
    EXPECT_EQ(ExitCodeFor(c.Why), c.Code);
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
        ReasonCase{"Verify", [] { throw EUsbVerify("Verify failed"); }, Reason::Verify, ExitVerifyMismatch},
        ReasonCase{"NotSeen", [] { throw EUsbNotSeen("not seen"); }, Reason::NotSeen, ExitNotSeen},
        ReasonCase{"FirmwareNotFound", [] { throw EIntelHexNoFile(TIntelHex::NoFileMessage); },
                   Reason::Firmware, ExitFirmwareFile},
        ReasonCase{"FirmwareUnreadable", [] { throw EIntelHexCantOpenFile(TIntelHex::CantOpenMessage); },
                   Reason::Firmware, ExitFirmwareFile},
        ReasonCase{"FirmwareBroken", [] { throw EIntelHexWrongFormat(TIntelHex::WrongFormatMessage); },
                   Reason::Firmware, ExitFirmwareFile},
        ReasonCase{"SettingsStop", [] { throw ESettings("stopped"); }, Reason::Settings, ExitSettingsFile},
        ReasonCase{"SettingsSave", [] { throw ESettingsSave("not saved"); }, Reason::Settings,
                   ExitSettingsFile},
        ReasonCase{"SettingsLoad", [] { throw ESettingsLoad("not read"); }, Reason::Settings,
                   ExitSettingsFile},
        ReasonCase{"FileSave", [] { throw EFileSave("No space left on device", ENOSPC); }, Reason::File,
                   ExitSettingsFile},
        ReasonCase{"FileRead", [] { throw EFileRead("Is a directory", EISDIR); }, Reason::File,
                   ExitSettingsFile},
        ReasonCase{"AutoloadFile", [] { throw EAutoloadFile("not saved"); }, Reason::File, ExitSettingsFile},
        ReasonCase{"AutoloadUsage", [] { throw EAutoload("no such port"); }, Reason::Usage, ExitUsage},
        ReasonCase{"FileSystem",
                   [] {
                       throw std::filesystem::filesystem_error(
                           "remove", std::make_error_code(std::errc::permission_denied));
                   },
                   Reason::File, ExitSettingsFile},
        ReasonCase{"StoppedByACall", [] { throw EInterrupted(0, RunProgress()); }, Reason::Interrupted,
                   ExitInterrupted},
        ReasonCase{"PlainException", [] { throw Exception("No home directory"); }, Reason::None, ExitUsage},
        ReasonCase{"OtherException", [] { throw std::runtime_error("other"); }, Reason::None, ExitUsage},
        ReasonCase{"OwnFailure", [] { throw Failure(ExitNotSeen, "own"); }, Reason::NotSeen, ExitNotSeen},
        ReasonCase{"OwnOutputFailure", [] { throw EOutput("Cannot write to standard output"); },
                   Reason::Usage, ExitUsage}),
    [](const ::testing::TestParamInfo<ReasonCase>& info) { return std::string(info.param.Name); });

// A verb's own failure stands for its exit code through a reason that maps
// back onto the same code.
TEST(FailureReasonTable, EveryFailureExitCodeHasAReasonThatGivesItBack) {
    for (const ExitCode code : {ExitUsage, ExitSettingsFile, ExitNoAdapter, ExitFirmwareFile,
                                ExitTransferFailed, ExitVerifyMismatch, ExitNotSeen, ExitInterrupted}) {
        const Failure failure(code, "failed");
        EXPECT_EQ(failure.Code, code);
        EXPECT_EQ(ExitCodeFor(ReasonFor(code)), code) << code;
        EXPECT_EQ(ExitCodeOf(failure), code) << code;
    }
}

// A run a signal stopped ends as the shell reports a process that signal
// ended: 128 plus its number.
TEST(FailureReasonTable, ARunStoppedByASignalExitsWith128PlusTheSignal) {
    for (const auto& [signal, code] :
         {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}, std::pair{SIGHUP, 129}}) {
        const EInterrupted stopped(signal, RunProgress());
        EXPECT_EQ(ReasonOf(stopped), Reason::Interrupted);
        EXPECT_EQ(ExitCodeOf(stopped), code) << signal;
    }
}

// Passed on with more words, a failure keeps its reason, not merely its code.
TEST(FailureReasonTable, AFailurePassedOnKeepsItsReason) {
    const Failure failure(Reason::AccessDenied, std::string(TUsb::AccessDeniedMessage) + " (adapter 1-1)");
    EXPECT_EQ(failure.Why(), Reason::AccessDenied);
    EXPECT_EQ(failure.Code, ExitNoAdapter);
    EXPECT_EQ(failure.Message(), std::string(TUsb::AccessDeniedMessage) + " (adapter 1-1)");
}

} // namespace
} // namespace vemo::cli
