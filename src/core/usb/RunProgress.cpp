#include "usb/RunProgress.h"

#include "chip/AdapterMap.h"
#include "platform/Interrupt.h"

#include <vector>

namespace vemo {

namespace {

// The names of the blocks a run writes, in its order: the button modes go
// out with the button map.
std::vector<const char*> WrittenBlockNames() {
    std::vector<const char*> names;
    for (const AdapterMap::ParameterBlock& block : AdapterMap::ParameterBlocks)
        if (block.What != AdapterMap::Parameter::ButtonModes)
            names.push_back(block.Name);
    return names;
}

// "X1 table, Y1 table, part of the Y2 table": the blocks written whole, and
// the one begun.
std::string PartsWritten(const RunProgress& progress, const std::vector<const char*>& names) {
    std::string parts;
    for (std::size_t i = 0; i < progress.LineBlocks && i < names.size(); ++i)
        parts += std::string(parts.empty() ? "" : ", ") + names[i];
    if (progress.Lines > 0 && progress.LineBlocks < names.size())
        parts += std::string(parts.empty() ? "" : ", ") + "part of the " + names[progress.LineBlocks];
    return parts;
}

// The 8051's state while it is held: what the adapter's memory has of the run.
std::string HeldState(const RunProgress& progress) {
    const std::vector<const char*> names = WrittenBlockNames();
    const bool parameters = progress.LineBlocks >= names.size();
    std::string state = "the 8051 is held in reset";
    if (progress.FirmwareBegun && progress.Records > 0) {
        const std::string set = parameters ? "the parameter set and " : "";
        if (progress.Records < progress.RecordCount)
            state += " with " + set + std::to_string(progress.Records) + " of " +
                     std::to_string(progress.RecordCount) + " firmware records written";
        else
            state += " with " + set + "the firmware written, not started";
    } else if (parameters) {
        state += " with the parameter set written, no firmware yet";
    } else if (progress.LineBlocks > 0 || progress.Lines > 0) {
        state += " with the parameter set partly written (" + PartsWritten(progress, names) + ")";
    } else {
        state += ", nothing written yet";
    }
    return state + "; run again to program it";
}

} // namespace

std::string InterruptedMessage(int signal, const RunProgress& progress) {
    const std::string stopped = signal != 0 ? "interrupted by " + SignalName(signal) : std::string("stopped");
    if (progress.Released)
        return stopped + ": the firmware was written and started";
    if (!progress.Held)
        return stopped + " before anything was sent: the adapter is unchanged";
    return stopped + ": " + HeldState(progress);
}

EInterrupted::EInterrupted(int signal, const RunProgress& progress)
    : Exception(InterruptedMessage(signal, progress), Reason::Interrupted), Signal(signal),
      Progress(progress) {}

} // namespace vemo
