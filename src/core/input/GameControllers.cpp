#include "input/GameControllers.h"

#include <libudev.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <tuple>

namespace vemo {

namespace {

constexpr const char* JoystickProperty = "ID_INPUT_JOYSTICK";

// udev answers null for a missing attribute or property, and a std::string must not be built from
// null.
std::string Text(const char* value) {
    return value != nullptr ? value : "";
}

// Sysfs attributes end in a newline; udev properties may carry quotes.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    // The size check keeps a lone quote character from being taken as both the opening and the
    // closing one.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = text.substr(1, text.size() - 2);
    }
    return text;
}

// The number behind prefix in text ("event7" → 7), or -1 when there is none.
int NumberAfter(std::string_view text, std::string_view prefix, int base) {
    // With an empty prefix this also turns empty text into -1, which is how a missing interface
    // number comes out.
    if (text.substr(0, prefix.size()) != prefix || text.size() == prefix.size()) {
        return -1;
    }
    // Copied because strtol needs a terminating zero, which a string_view does not promise.
    const std::string digits(text.substr(prefix.size()));
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(digits.c_str(), &end, base);
    // The whole rest must be the number, so "event7x" gives -1; the upper bound keeps the cast to
    // int lossless.
    if (errno != 0 || end == digits.c_str() || *end != '\0' || value < 0 || value > 1'000'000) {
        return -1;
    }
    return static_cast<int>(value);
}

UdevPtr NewUdev() {
    errno = 0;
    UdevPtr context(udev_new());
    if (!context) {
        // A failure that left errno at 0 is reported as out of memory, so the exception never
        // carries error 0.
        const int error = errno != 0 ? errno : ENOMEM;
        throw EInput(std::string("Cannot use udev: ") + std::strerror(error), error);
    }
    return context;
}

// The controller device describes, when it is an event node tagged as a
// joystick.
std::optional<GameController> Describe(udev_device* device) {
    const std::string sysname = Text(udev_device_get_sysname(device));
    const int eventNumber = NumberAfter(sysname, "event", 10);
    const char* node = udev_device_get_devnode(device);
    const char* joystick = udev_device_get_property_value(device, JoystickProperty);
    if (eventNumber < 0 || node == nullptr || joystick == nullptr || std::strcmp(joystick, "1") != 0) {
        return std::nullopt;
    }
    GameController controller;
    controller.Node = node;
    controller.SysPath = Text(udev_device_get_syspath(device));
    controller.EventNumber = eventNumber;

    // The name is the input device's, one level up.
    if (udev_device* input = udev_device_get_parent_with_subsystem_devtype(device, "input", nullptr)) {
        controller.Name = Trimmed(Text(udev_device_get_sysattr_value(input, "name")));
        if (controller.Name.empty()) {
            controller.Name = Trimmed(Text(udev_device_get_property_value(input, "NAME")));
        }
    }
    if (udev_device* interface =
            udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_interface")) {
        controller.Interface =
            NumberAfter(Trimmed(Text(udev_device_get_sysattr_value(interface, "bInterfaceNumber"))), "", 16);
    }
    if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device")) {
        controller.Port = Text(udev_device_get_sysname(usb));
        controller.Vendor =
            NumberAfter(Trimmed(Text(udev_device_get_sysattr_value(usb, "idVendor"))), "", 16);
        controller.Product =
            NumberAfter(Trimmed(Text(udev_device_get_sysattr_value(usb, "idProduct"))), "", 16);
    }
    return controller;
}

// An empty port stands for every port.
bool Matches(const GameController& controller, const std::string& port) {
    return port.empty() || controller.Port == port;
}

std::vector<GameController> Enumerate(udev* context, const std::string& port) {
    UdevEnumeratePtr enumerate(udev_enumerate_new(context));
    if (!enumerate) {
        throw EInput("Cannot list the input devices: out of memory", ENOMEM);
    }
    udev_enumerate_add_match_subsystem(enumerate.get(), "input");
    udev_enumerate_add_match_sysname(enumerate.get(), "event*");
    udev_enumerate_add_match_property(enumerate.get(), JoystickProperty, "1");
    // libudev returns a negated errno value, hence the sign change for strerror and EInput.
    if (const int status = udev_enumerate_scan_devices(enumerate.get()); status < 0) {
        throw EInput(std::string("Cannot list the input devices: ") + std::strerror(-status), -status);
    }
    std::vector<GameController> controllers;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
        // A device that left between the listing and this look is skipped.
        UdevDevicePtr device(udev_device_new_from_syspath(context, udev_list_entry_get_name(entry)));
        if (!device) {
            continue;
        }
        if (auto controller = Describe(device.get()); controller && Matches(*controller, port)) {
            controllers.push_back(std::move(*controller));
        }
    }
    // The watcher starts from this list and later inserts by binary search, which needs it sorted.
    std::sort(controllers.begin(), controllers.end(), ControllerBefore);
    return controllers;
}

} // namespace

// Port comes first, so the controllers of one port stand together, in interface order. Ports
// compare as text: "1-10" sorts before "1-2".
bool ControllerBefore(const GameController& a, const GameController& b) {
    return std::tie(a.Port, a.Interface, a.EventNumber, a.Node) <
           std::tie(b.Port, b.Interface, b.EventNumber, b.Node);
}

std::vector<GameController> GameControllers() {
    UdevPtr context = NewUdev();
    return Enumerate(context.get(), {});
}

std::vector<GameController> GameControllersAt(const std::string& port) {
    // Enumerate would take an empty port as a match for every controller, so that case ends here.
    if (port.empty()) {
        return {};
    }
    UdevPtr context = NewUdev();
    return Enumerate(context.get(), port);
}

std::optional<GameController> OnlyGameController() {
    std::vector<GameController> all = GameControllers();
    // Event nodes are counted, not physical devices: one device with two joystick nodes gives no
    // result.
    if (all.size() != 1) {
        return std::nullopt;
    }
    return std::move(all.front());
}

GameControllerWatcher::GameControllerWatcher(std::string port) : Port_(std::move(port)), Udev_(NewUdev()) {
    errno = 0;
    // The "udev" source delivers events after the udev rules have run, so the joystick property
    // that Describe tests is already set; raw kernel events come without it.
    Monitor_.reset(udev_monitor_new_from_netlink(Udev_.get(), "udev"));
    if (!Monitor_) {
        const int error = errno != 0 ? errno : ENOMEM;
        throw EInput(std::string("Cannot follow the input devices: ") + std::strerror(error), error);
    }
    // The filter has to be in place before receiving is enabled, or events of other subsystems
    // could still be queued.
    int status = udev_monitor_filter_add_match_subsystem_devtype(Monitor_.get(), "input", nullptr);
    if (status >= 0) {
        status = udev_monitor_enable_receiving(Monitor_.get());
    }
    if (status < 0) {
        throw EInput(std::string("Cannot follow the input devices: ") + std::strerror(-status), -status);
    }
    // Listed after the monitor is on, so nothing that appears meanwhile is
    // missed; ReadChanges skips what is listed already.
    Present_ = Enumerate(Udev_.get(), Port_);
}

GameControllerWatcher::~GameControllerWatcher() = default;

// The descriptor belongs to the monitor: callers may poll it but must not close it.
int GameControllerWatcher::Fd() const {
    return udev_monitor_get_fd(Monitor_.get());
}

std::vector<ControllerChange> GameControllerWatcher::ReadChanges() {
    std::vector<ControllerChange> changes;
    // The socket is non-blocking: receiving returns nothing once it is empty.
    while (UdevDevicePtr device{udev_monitor_receive_device(Monitor_.get())}) {
        const std::string action = Text(udev_device_get_action(device.get()));
        const std::string syspath = Text(udev_device_get_syspath(device.get()));
        // Looked up afresh for each event, since an insert or erase below invalidates the
        // iterator. The syspath identifies the device even when a removal event no longer
        // describes it fully.
        const auto known = std::find_if(Present_.begin(), Present_.end(),
                                        [&](const GameController& c) { return c.SysPath == syspath; });
        if (action == "add") {
            auto controller = Describe(device.get());
            if (!controller || !Matches(*controller, Port_) || known != Present_.end()) {
                continue;
            }
            // The list takes a copy, because the controller itself is moved into the change right
            // after.
            Present_.insert(std::upper_bound(Present_.begin(), Present_.end(), *controller, ControllerBefore),
                            *controller);
            changes.push_back({ControllerChange::Kind::Added, std::move(*controller)});
        } else if (action == "remove" && known != Present_.end()) {
            // The entry is copied into the change before erase destroys it.
            changes.push_back({ControllerChange::Kind::Removed, *known});
            Present_.erase(known);
        }
    }
    return changes;
}

} // namespace vemo
