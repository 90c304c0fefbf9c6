#pragma once

#include "firmware/DeviceDescriptor.h"
#include "input/GameControllers.h"
#include "platform/Poll.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vemo {

// How many adapters the game controllers present make: the controllers at
// one port are one adapter (the "2nd Joystick" firmware makes one adapter
// show two), and each controller off USB is one of its own.
std::size_t AdapterCount(const std::vector<GameController>& present);

// Whether controller's usb_device has the IDs ids: those the firmware's own
// device descriptor gives the adapter once it runs (vemo::FirmwareDeviceIds).
// A controller under other IDs, or off USB, is not the adapter's by its IDs.
bool HasFirmwareIds(const GameController& controller, const DeviceIds& ids);

// What "the adapter" means when its game controller is looked for: the port
// the last run programmed (ProgrammedPort); without a record, the port of the
// only adapter present (whose one or two controllers are the only ones
// there); else nothing. A controller off USB has no port and so gives none.
std::optional<std::string> AdapterPort();

// The game controller(s) of the adapter among present (in ControllerBefore
// order): with a port, those at that port; without one, those of the only
// adapter present, if exactly one is (AdapterCount). At most the first two
// matter to a reader.
std::vector<GameController> AdapterControllersAmong(const std::vector<GameController>& present,
                                                    const std::optional<std::string>& port);

// The adapter's game controller(s) present now: those at port when one is
// given, else at the recorded port, else those of the only adapter present;
// empty when there is none. Raises EInput when udev cannot be asked.
std::vector<GameController> ResolveAdapterController(const std::optional<std::string>& port);

// The call a wait blocks in, poll(2) by default; tests count its wake-ups.
using PollFunction = std::function<int(pollfd* fds, nfds_t count, int timeoutMilliseconds)>;

// Waits until the controller(s) AdapterControllersAmong picks from what
// watcher follows are there (those at its port, or with a watcher of every
// port those of the only adapter present) and returns them; empty when timeout passed
// first. Wakes only for udev's news: one poll per batch of it, with the time
// left as its timeout. Raises EInput when poll fails.
std::vector<GameController> WaitForAdapterControllers(GameControllerWatcher& watcher,
                                                      std::chrono::milliseconds timeout,
                                                      const PollFunction& poll = ::poll);

} // namespace vemo
