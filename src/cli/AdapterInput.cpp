#include "cli/AdapterInput.h"

#include "cli/Command.h"
#include "cli/Text.h"
#include "programming/ProgrammedPort.h"
#include "usb/USB.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace vemo::cli {

namespace {

std::string NotSeenMessage(const std::optional<std::string>& port, const std::vector<GameController>& present,
                           double timeoutSeconds) {
    const std::string within = " within " + SecondsText(timeoutSeconds) + " s";
    if (port)
        return "No game controller appeared at port " + *port + within;
    if (present.empty())
        return "No game controller appeared" + within + " (and no run has recorded the adapter's port)";
    return std::to_string(present.size()) + " game controllers at " + std::to_string(AdapterCount(present)) +
           " ports are present and no run has recorded which is the adapter's: name its port with "
           "--device";
}

} // namespace

AdapterInput::AdapterInput(const std::string& device, double timeoutSeconds, const PollFunction& poll) {
    Port = device.empty() ? ProgrammedPort() : std::optional<std::string>(ControllerPort(device));
    try {
        Watcher.emplace(Port.value_or(std::string()));
        Controllers = WaitForAdapterControllers(
            *Watcher, std::chrono::milliseconds(std::llround(timeoutSeconds * 1000)), poll);
    } catch (const Exception& failure) {
        if (failure.Why() != Reason::Input)
            throw;
        throw Failure(ExitNoAdapter, failure.Message());
    }
    if (Controllers.empty())
        throw Failure(ExitNotSeen, NotSeenMessage(Port, Watcher->Present(), timeoutSeconds));
}

std::string ControllerPort(const std::string& device) {
    const std::optional<DeviceName> name = ParseDeviceName(device);
    if (!name || name->Port.empty())
        throw Failure(ExitUsage, "--device: not a port: " + Shortened(device) +
                                     " (a port such as 1-2.3, or its sysfs path)");
    return name->Port;
}

std::string OpenFailureMessage(const EInput& failure) {
    std::string message = failure.Message();
    if (failure.Error == EACCES || failure.Error == EPERM)
        message += " (the user at the seat may read game controllers; others need the group "
                   "that owns the node, usually 'input')";
    return message;
}

std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

} // namespace vemo::cli
