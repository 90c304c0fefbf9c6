#pragma once

#include "error/Exception.h"
#include "input/Handles.h"

#include <optional>
#include <string>
#include <vector>

namespace vemo {

// udev or an event node could not be used (Reason::Input). The message says what and why;
// Error is the errno of the failed call (EACCES for a node we may not open),
// 0 when there is none; Node the event node it failed on, empty when none.
class EInput : public Exception {
public:
    EInput(std::string message, int error, std::string node = {});
    int Error = 0;
    std::string Node;
};

// One game controller: an evdev node ("eventN" in the input subsystem) that
// udev tagged ID_INPUT_JOYSTICK=1.
struct GameController {
    std::string Node;     // "/dev/input/event7"
    std::string SysPath;  // the event node's sysfs path
    std::string Name;     // the input device's name, as the kernel gives it
    std::string Port;     // sysfs name of the usb_device it belongs to ("1-2.3"); empty off USB
    int Interface = -1;   // bInterfaceNumber of its USB interface; -1 when there is none
    int EventNumber = -1; // the N of eventN
    int Vendor = -1;      // idVendor of its usb_device; -1 off USB
    int Product = -1;     // idProduct of its usb_device; -1 off USB

    bool operator==(const GameController&) const = default;
};

// The order in which controllers are listed, so that "first" and "second"
// controller of a port stay the same from one look to the next: by port, then
// by interface number, then by event number.
bool ControllerBefore(const GameController& a, const GameController& b);

// Every game controller present, in ControllerBefore order. Raises EInput
// when udev cannot be asked.
std::vector<GameController> GameControllers();

// The game controllers whose usb_device is the one at port ("1-2.3"), in
// ControllerBefore order: the first is the port's first controller.
std::vector<GameController> GameControllersAt(const std::string& port);

// The game controller there is when no port is known: the only one present.
// Nothing when there is none or more than one.
std::optional<GameController> OnlyGameController();

// A controller that appeared or went away.
struct ControllerChange {
    enum class Kind { Added, Removed };
    Kind Action = Kind::Added;
    GameController Controller;

    bool operator==(const ControllerChange&) const = default;
};

// Follows the game controllers at one port (or at any port, or off USB, when
// port is empty) through udev's monitor of the input subsystem. Fd() is the
// monitor's socket for the caller's event loop: it turns readable when udev
// has news, and ReadChanges then takes them. Nothing polls, nothing waits.
//
// The controllers present at construction are in Present() and are not
// reported as added. A removal is recognised by the node's sysfs path among
// those present, since by the time it is read the device's sysfs entries
// (and so its port) are usually gone.
class GameControllerWatcher {
public:
    // Raises EInput when udev's monitor cannot be set up.
    explicit GameControllerWatcher(std::string port = {});
    ~GameControllerWatcher();
    GameControllerWatcher(const GameControllerWatcher&) = delete;
    GameControllerWatcher& operator=(const GameControllerWatcher&) = delete;

    int Fd() const;
    const std::string& Port() const { return Port_; }

    // Takes every uevent waiting on the monitor, without blocking, and returns
    // the additions and removals of matching controllers in the order they
    // happened. Present() follows them.
    std::vector<ControllerChange> ReadChanges();

    // The matching controllers present, in ControllerBefore order.
    const std::vector<GameController>& Present() const { return Present_; }

private:
    std::string Port_;
    UdevPtr Udev_;
    UdevMonitorPtr Monitor_;
    std::vector<GameController> Present_;
};

} // namespace vemo
