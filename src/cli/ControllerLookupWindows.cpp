// program --wait's game controller on Windows: not looked for yet, so the
// report says so and the run's result stands on the firmware's device alone.
#include "cli/ControllerReport.h"

namespace vemo::cli {

ControllerReport LookForGameController(const std::string& port, std::chrono::milliseconds,
                                       const PollFunction&) {
    ControllerReport report;
    report.Port = port;
    report.Error = "game controllers are not read on Windows yet";
    return report;
}

} // namespace vemo::cli
