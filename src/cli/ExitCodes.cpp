/*
 * Translates between the reason a failure carries and the exit code of the process, through one
 * table read in both directions. Both lookups are linear scans that stop at the first match, so
 * the order of the rows decides which reason stands for a code that several share. A run stopped
 * by a signal is the exception: its code is computed from the signal number and not looked up.
 */
#include "cli/ExitCodes.h"

#include "usb/RunProgress.h"

namespace vemo::cli {

const char* const ExitCodeHelp = "Exit codes:\n"
                                 "  0  success\n"
                                 "  1  usage\n"
                                 "  2  settings file\n"
                                 "  3  no adapter, access denied or adapter busy\n"
                                 "  4  firmware file\n"
                                 "  5  USB transfer failed\n"
                                 "  6  verify mismatch\n"
                                 "  7  firmware started but its device not seen (--wait);"
                                 " game controller not seen (monitor, calibrate)\n"
                                 "  128+N  a run stopped by signal N: 130 SIGINT, 143 SIGTERM, 129 SIGHUP";

namespace {

struct ReasonExit {
    Reason Why;
    ExitCode Code;
};

// Every reason with its exit code. The first reason of each code is the one
// that stands for it (ReasonFor).
constexpr ReasonExit ExitCodes[] = {
    {Reason::Usage, ExitUsage},
    {Reason::Output, ExitUsage},
    {Reason::Settings, ExitSettingsFile},
    {Reason::NoAdapter, ExitNoAdapter},
    {Reason::Firmware, ExitFirmwareFile},
    {Reason::FirmwareNotFound, ExitFirmwareFile},
    {Reason::Transfer, ExitTransferFailed},
    {Reason::Verify, ExitVerifyMismatch},
    {Reason::NotSeen, ExitNotSeen},
    {Reason::AccessDenied, ExitNoAdapter},
    {Reason::Busy, ExitNoAdapter},
    {Reason::CannotOpen, ExitNoAdapter},
    {Reason::Lock, ExitNoAdapter},
    {Reason::Input, ExitNoAdapter},
    {Reason::File, ExitSettingsFile},
    {Reason::Interrupted, ExitInterrupted},
    {Reason::None, ExitUsage},
};

} // namespace

ExitCode ExitCodeFor(Reason reason) {
    for (const ReasonExit& entry : ExitCodes)
        if (entry.Why == reason)
            return entry.Code;
    // A reason without a row ends as 1, the same as Reason::None, so a new reason needs a row of
    // its own to get another code.
    return ExitUsage;
}

Reason ReasonFor(ExitCode code) {
    for (const ReasonExit& entry : ExitCodes)
        if (entry.Code == code)
            return entry.Why;
    // Reached for ExitSuccess and also for a signal's code such as 130, since the table holds only
    // the bare 128.
    return Reason::None;
}

ExitCode ExitCodeOf(const Exception& failure) {
    return ExitCodeFor(failure.Why());
}

ExitCode ExitCodeOf(const EInterrupted& stopped) {
    // SIGINT is 2, so 128 + 2 gives 130. That value has no enumerator; the cast is still well
    // defined because ExitCode has int as its fixed underlying type.
    if (stopped.Signal > 0)
        return static_cast<ExitCode>(ExitInterrupted + stopped.Signal);
    // The cast picks the overload for Exception; without it the call would choose this function
    // again and never end.
    return ExitCodeOf(static_cast<const Exception&>(stopped));
}

} // namespace vemo::cli
