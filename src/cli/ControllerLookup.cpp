// program --wait's game controller on Linux: followed by udev, read with
// evdev.
#include "cli/ControllerReport.h"

#include "input/GamepadReader.h"

namespace vemo::cli {

// Input failures become text in the report; failures with another reason go on to the caller.
ControllerReport LookForGameController(const std::string& port, std::chrono::milliseconds wait,
                                       const PollFunction& poll) {
    ControllerReport report;
    report.Port = port;
    report.Waited = wait;
    try {
        GameControllerWatcher watcher(port);
        report.Controllers = WaitForAdapterControllers(watcher, wait, poll);
    } catch (const Exception& failure) {
        if (failure.Why() != Reason::Input)
            throw;
        report.Error = failure.Message();
        // The assignment did not happen, so Controllers is still empty and the report reads as
        // nothing found, with Error saying why.
        return report;
    }
    // Cut before the reader opens them, so that the nodes reported are the ones read.
    if (report.Controllers.size() > 2)
        report.Controllers.resize(2); // a reader takes the first two
    if (report.Controllers.empty())
        return report;
    // Stands in when the reader cannot be made: the report then has a name and an Error but no
    // counts.
    report.Name = report.Controllers.front().Name;
    try {
        const GamepadReader reader(report.Controllers);
        report.Name = reader.Name();
        report.Axes = reader.AxisCount();
        report.Buttons = reader.ButtonCount();
    } catch (const Exception& failure) {
        if (failure.Why() != Reason::Input)
            throw;
        report.Error = failure.Message();
    }
    return report;
}

} // namespace vemo::cli
