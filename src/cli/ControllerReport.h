#pragma once

#include "cli/Json.h"
#include "input/AdapterController.h"
#include "input/GameControllers.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vemo::cli {

// The game controller that a programmed adapter's firmware brought up at its
// port, as program --wait reports it beside the USB device it saw.
struct ControllerReport {
    std::string Port;
    std::vector<GameController> Controllers; // the port's (at most two read); empty: none appeared
    std::string Name;                        // the first one's, as its node gives it (else udev's)
    std::optional<int> Axes, Buttons;        // of the four axes and buttons 1..16; empty when unread
    std::string Error;                       // why they could not be read, or why none was looked for
    std::chrono::milliseconds Waited{0};     // how long a controller was waited for
};

// The event node turns up shortly after the USB device: waits up to wait for
// the game controller(s) at port and reads their description. Never throws:
// what stands in the way goes into Error.
ControllerReport LookForGameController(const std::string& port, std::chrono::milliseconds wait,
                                       const PollFunction& poll);

// "Game controller at 1-2: /dev/input/event7 "VEMO Adapter", 4 axes, 16 buttons\n",
// or what was found instead.
void AppendControllerReport(std::string& out, const ControllerReport& report);

// The gameController member's value: { node, nodes, name, axes, buttons,
// error }, or null when none appeared.
void WriteControllerReport(JsonWriter& json, const ControllerReport& report);

} // namespace vemo::cli
