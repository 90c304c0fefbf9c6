#pragma once

#include <linux/input.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace vemo::test {

// An absolute axis of an emulated controller and its value at the start.
struct PadAxis {
    unsigned Code = 0;
    int Minimum = 0;
    int Maximum = 255;
    int Value = 128;
};

// What an emulated event node shows: its name, absolute axes, keys, the keys
// pressed at the start, and whether udev tagged it as a joystick.
struct PadDescription {
    std::string Name = "VEMO Adapter";
    std::vector<PadAxis> Axes = {{ABS_X}, {ABS_Y}, {ABS_Z}, {ABS_RZ}};
    std::vector<unsigned> Keys = Buttons(16);
    std::vector<unsigned> Pressed;
    bool Joystick = true;
    // The USB IDs of its usb_device: the VEMO firmware's own by default.
    int Vendor = 0x0547;
    int Product = 0x1002;

    // The key codes of buttons 1..count (BTN_TRIGGER onwards).
    static std::vector<unsigned> Buttons(int count);
};

// Game controllers emulated by umockdev, at USB ports. Each sits where the
// kernel puts a HID joystick: usb_device <port> (behind the hubs its name
// implies and the root hub usb<bus>), its interface, a HID device, an input
// device and an event node input/eventN, udev-tagged ID_INPUT_JOYSTICK.
//
// libevdev's queries of a node (EVIOCGBIT, EVIOCGNAME/PHYS/UNIQ, EVIOCGID,
// EVIOCGVERSION, EVIOCGPROP, EVIOCGKEY, EVIOCGABS, ...) are answered from the
// device's state, which follows every event sent, delivered or not, as the
// kernel's does. Events reach the reader through the node's pty, so its
// descriptor turns readable as a real node's does, stamped as the kernel
// stamps them: each frame (up to its SYN_REPORT) with one time, later than
// every frame sent before it to any node of the testbed. Once its USB device
// is unplugged, a node fails every read and query with ENODEV.
//
// Needs the process to run under LD_PRELOAD=libumockdev-preload.so.0.
class EmulatedInput {
public:
    EmulatedInput();
    ~EmulatedInput();
    EmulatedInput(const EmulatedInput&) = delete;
    EmulatedInput& operator=(const EmulatedInput&) = delete;

    // True when the umockdev preload library is active in this process.
    static bool Available();

    // Plugs a controller into port ("1-2.3", made with its hubs when missing)
    // at interface number interface, as node /dev/input/event<eventNumber>.
    // Returns the node.
    std::string Plug(const std::string& port, int interface, int eventNumber, const PadDescription& pad = {});

    // The kernel's buffer for the reader receives events, in one go (a burst
    // of several frames when they hold several SYN_REPORTs).
    void Send(const std::string& node, const std::vector<input_event>& events);
    // The reader fell behind and the kernel's buffer overflowed: lost changed
    // the device but are gone, the buffer holds SYN_DROPPED and then after.
    void Overflow(const std::string& node, const std::vector<input_event>& lost,
                  const std::vector<input_event>& after);

    // Takes the USB device at port off the bus, with everything on it: a
    // remove uevent for each of its devices, children first, then its sysfs
    // entries and nodes go. Its nodes' reads fail with ENODEV from now on.
    void Unplug(const std::string& port);
    // The USB device at port has left, and udev has not told yet: its nodes
    // fail every read and query with ENODEV, while udev still lists them.
    void Disconnect(const std::string& port);
    // One controller leaves on its own (its interface's driver let go of it),
    // the port's USB device and its other controllers staying: a remove
    // uevent for its HID device and what is on it, children first; its node
    // fails from now on.
    void Remove(const std::string& node);

    // Opens the testbed to a process without root, but takes every
    // permission off node, so that such a process cannot open it.
    void DenyAccess(const std::string& node);

    // The sysfs path of the device that plugged port.
    std::string PortPath(const std::string& port) const;

private:
    struct Node;

    void Add(const std::string& record, const std::string& sysPath);
    Node& Find(const std::string& node);
    void Write(const std::string& node, std::vector<input_event> events);
    // Removes the devices at path and under it, children first.
    void RemoveUnder(const std::string& path);

    UMockdevTestbed* Testbed_ = nullptr;
    std::vector<std::string> Devices_; // sysfs paths, in the order they were added
    std::vector<std::unique_ptr<Node>> Nodes_;
    int HidNumber_ = 0;
    long long LastStamp_ = 0; // microseconds of the last frame's time
};

// Events as a device sends them.
input_event Abs(unsigned code, int value);
input_event Key(unsigned code, int value);
// Button number (1..16) pressed or released.
input_event Button(int number, bool pressed);
input_event Syn();

} // namespace vemo::test
