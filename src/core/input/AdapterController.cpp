#include "input/AdapterController.h"

#include "programming/ProgrammedPort.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vemo {

std::size_t AdapterCount(const std::vector<GameController>& present) {
    std::vector<std::string> ports;
    std::size_t offUsb = 0;
    for (const GameController& controller : present) {
        if (controller.Port.empty())
            ++offUsb;
        else if (std::find(ports.begin(), ports.end(), controller.Port) == ports.end())
            ports.push_back(controller.Port);
    }
    return ports.size() + offUsb;
}

bool HasFirmwareIds(const GameController& controller, const DeviceIds& ids) {
    return controller.Vendor == ids.Vendor && controller.Product == ids.Product;
}

std::optional<std::string> AdapterPort() {
    if (std::optional<std::string> recorded = ProgrammedPort())
        return recorded;
    if (const std::vector<GameController> present = GameControllers();
        AdapterCount(present) == 1 && !present.front().Port.empty())
        return present.front().Port;
    return std::nullopt;
}

std::vector<GameController> AdapterControllersAmong(const std::vector<GameController>& present,
                                                    const std::optional<std::string>& port) {
    std::vector<GameController> chosen;
    if (port) {
        for (const GameController& controller : present)
            if (controller.Port == *port)
                chosen.push_back(controller);
    } else if (AdapterCount(present) == 1) {
        chosen = present;
    }
    return chosen;
}

std::vector<GameController> ResolveAdapterController(const std::optional<std::string>& port) {
    if (port)
        return GameControllersAt(*port);
    // A recorded port is final: with no controller there the result is empty, even if a sole one
    // sits elsewhere.
    if (std::optional<std::string> recorded = ProgrammedPort())
        return GameControllersAt(*recorded);
    return AdapterControllersAmong(GameControllers(), std::nullopt);
}

std::vector<GameController> WaitForAdapterControllers(GameControllerWatcher& watcher,
                                                      std::chrono::milliseconds timeout,
                                                      const PollFunction& poll) {
    using Clock = std::chrono::steady_clock;
    const std::optional<std::string> port =
        watcher.Port().empty() ? std::nullopt : std::optional<std::string>(watcher.Port());
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        // Checked before the deadline, so a zero timeout still finds controllers already present.
        std::vector<GameController> chosen = AdapterControllersAmong(watcher.Present(), port);
        if (!chosen.empty())
            return chosen;
        // Rounded up: 0.3 ms left polls for 1 ms, not for 0, which would spin.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return {};
        pollfd fd{watcher.Fd(), POLLIN, 0};
        const int ready = poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 1LL << 30)));
        // An interrupted poll just loops, with the time left computed afresh.
        if (ready < 0 && errno != EINTR)
            throw EInput(std::string("Cannot wait for the game controller: ") + std::strerror(errno), errno);
        if (ready > 0)
            watcher.ReadChanges();
    }
}

} // namespace vemo
