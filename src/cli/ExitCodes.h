#pragma once

#include "error/Exception.h"

namespace vemo {
class EInterrupted;
}

namespace vemo::cli {

// What vemoctl answers; the man page and the footer of --help list the same.
enum ExitCode : int {
    ExitSuccess = 0,
    ExitUsage = 1,
    ExitSettingsFile = 2,
    ExitNoAdapter = 3, // none there, access denied, or busy
    ExitFirmwareFile = 4,
    ExitTransferFailed = 5,
    ExitVerifyMismatch = 6,
    ExitNotSeen = 7, // started, but no firmware device came back in time
    // A run stopped by a signal exits with this plus the signal's number (130
    // SIGINT, 143 SIGTERM, 129 SIGHUP), as the shell reports a process the
    // signal ended; a run stopped otherwise with this alone.
    ExitInterrupted = 128,
};

// The footer of --help: the exit codes.
extern const char* const ExitCodeHelp;

// The exit code of a failure for its reason: 2 for settings and other files,
// 3 for every way of not getting the adapter (none, access denied, busy,
// cannot open or lock), 4 firmware, 5 transfer, 6 verify, 7 not seen, 128
// interrupted, 1 for usage and for a failure without a reason of its own.
ExitCode ExitCodeFor(Reason reason);
// The reason that stands for an exit code of a failure (1 to 7): the one
// ExitCodeFor maps onto it first (ExitNoAdapter: NoAdapter, ExitSettingsFile:
// Settings). None for ExitSuccess.
Reason ReasonFor(ExitCode code);

// The exit code for a failure that left a command: ExitCodeFor its reason.
ExitCode ExitCodeOf(const Exception& failure);
// The exit code for a run that stopped early: 128 plus the signal that
// stopped it, 128 alone for one stopped by a call.
ExitCode ExitCodeOf(const EInterrupted& stopped);

} // namespace vemo::cli
