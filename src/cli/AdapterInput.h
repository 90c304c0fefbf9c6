#pragma once

#include "input/AdapterController.h"
#include "input/GameControllers.h"

#include <optional>
#include <string>
#include <vector>

namespace vemo::cli {

// The game controller(s) of the adapter, as monitor and calibrate find them:
// those at the port --device names (a port such as 1-2.3, or its sysfs
// path), else at the port the last run recorded, else those of the only
// adapter present; waited for up to timeoutSeconds, with a watcher that
// follows them from then on.
class AdapterInput {
public:
    // Throws Failure: exit code 1 for a device that names no port, 3 when
    // udev cannot be asked, 7 when no controller appeared in time.
    AdapterInput(const std::string& device, double timeoutSeconds, const PollFunction& poll);

    std::optional<std::string> Port;
    std::optional<GameControllerWatcher> Watcher;
    std::vector<GameController> Controllers; // never empty
};

// The port a --device argument names (a port or its sysfs path); throws
// Failure (exit code 1) for a name that gives none.
std::string ControllerPort(const std::string& device);

// A reader's failure to open a node, with what to do when access is denied.
std::string OpenFailureMessage(const EInput& failure);

// "5", "0.5": seconds as the user gave them.
std::string SecondsText(double seconds);

} // namespace vemo::cli
