#pragma once

#include "input/GameControllers.h"

#include <chrono>
#include <functional>
#include <optional>
#include <poll.h>
#include <string>
#include <vector>

namespace vemo {

// What "the adapter" means when its game controller is looked for: the port
// the last run programmed (ProgrammedPort); without a record, the port of the
// only game controller present; else nothing. A controller off USB has no
// port and so gives none.
std::optional<std::string> AdapterPort();

// The game controller(s) of the adapter among present (in ControllerBefore
// order): with a port, those at that port; without one, the only controller
// present, if exactly one is. At most the first two matter to a reader.
std::vector<GameController> AdapterControllersAmong(const std::vector<GameController>& present,
                                                    const std::optional<std::string>& port);

// The adapter's game controller(s) present now: those at port when one is
// given, else at the recorded port, else the only game controller present;
// empty when there is none. Raises EInput when udev cannot be asked.
std::vector<GameController> ResolveAdapterController(const std::optional<std::string>& port);

// The call a wait blocks in, poll(2) by default; tests count its wake-ups.
using PollFunction = std::function<int(pollfd* fds, nfds_t count, int timeoutMilliseconds)>;

// Waits until the controller(s) AdapterControllersAmong picks from what
// watcher follows are there (those at its port, or with a watcher of every
// port the only one present) and returns them; empty when timeout passed
// first. Wakes only for udev's news: one poll per batch of it, with the time
// left as its timeout. Raises EInput when poll fails.
std::vector<GameController> WaitForAdapterControllers(GameControllerWatcher& watcher,
                                                      std::chrono::milliseconds timeout,
                                                      const PollFunction& poll = ::poll);

} // namespace vemo
