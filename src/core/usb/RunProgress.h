#pragma once

#include "error/Exception.h"

#include <cstddef>
#include <string>

namespace vemo {

// How far a programming run got with the adapter: what the chip holds when
// the run ends early. Counts only what the adapter took.
struct RunProgress {
    bool Held = false;           // the 8051 was held in reset
    std::size_t LineBlocks = 0;  // blocks of lines (parameter blocks) that went out whole
    std::size_t Lines = 0;       // lines of the block after them that went out
    bool FirmwareBegun = false;  // the firmware's records began
    std::size_t Records = 0;     // firmware records that went out
    std::size_t RecordCount = 0; // records of the image
    bool Released = false;       // the reset was released: the firmware runs

    // What a run that released the reset has done.
    static RunProgress Started() {
        RunProgress started;
        started.Held = true;
        started.Released = true;
        return started;
    }
};

// A run that stopped early because its CancelToken asked it to, at the
// first place between two transfers after the request (Reason::Interrupted).
// The message says what state the adapter is left in (InterruptedMessage).
class EInterrupted : public Exception {
public:
    EInterrupted(int signal, const RunProgress& progress);
    int Signal; // the signal that asked, 0 for a call
    RunProgress Progress;
};

// What a run stopped by signal (0: by a call) after progress left:
//   "interrupted by SIGTERM before anything was sent: the adapter is unchanged"
//   "interrupted by SIGTERM: the 8051 is held in reset, nothing written yet; run again to program it"
//   "interrupted by SIGTERM: the 8051 is held in reset with the parameter set partly written (X1 table,
//    part of the Y1 table); run again to program it"
//   "interrupted by SIGTERM: the 8051 is held in reset with the parameter set written, no firmware yet;
//    run again to program it"
//   "interrupted by SIGTERM: the 8051 is held in reset with the parameter set and 12 of 40 firmware records
//    written; run again to program it"
//   "interrupted by SIGTERM: the 8051 is held in reset with the parameter set and the firmware written,
//    not started; run again to program it"
//   "interrupted by SIGTERM: the firmware was written and started"
// A run stopped by a call reads "stopped" in place of "interrupted by SIGTERM".
std::string InterruptedMessage(int signal, const RunProgress& progress);

} // namespace vemo
