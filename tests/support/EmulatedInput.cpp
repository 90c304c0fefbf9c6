/*
 * Emulates USB gamepads as evdev nodes on a umockdev testbed, so that code which looks for pads in
 * sysfs and reads /dev/input meets ones a test has made. Plug builds the sysfs chain from the root
 * hub down to the event node, with a handler attached to answer for that node. Events then take
 * two paths: they update the state a Node tracks, from which its handler answers ioctls on
 * umockdev's thread, and they are written to the pty behind the node, where read() finds them.
 * Devices_ holds the sysfs entries parents first, and removal walks it backwards. A node has to be
 * plugged before events are sent to it.
 */
#include "EmulatedInput.h"
#include "UmockdevRecord.h"

#include "input/GamepadState.h"

#include <umockdev.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <linux/ioctl.h>
#include <unistd.h>

namespace vemo::test {

namespace {

// Drops the reference that resolving an ioctl argument hands to the caller, on the early returns
// as well.
struct DataUnref {
    void operator()(UMockdevIoctlData* data) const { g_object_unref(data); }
};
using DataRef = std::unique_ptr<UMockdevIoctlData, DataUnref>;

// A bit field of the kernel's layout: bit n is bit n % 8 of byte n / 8.
template <std::size_t N> std::vector<std::uint8_t> Bytes(const std::bitset<N>& bits) {
    // Rounded up to whole bytes: the 768 key bits take 96 bytes, the 64 axis bits take 8.
    std::vector<std::uint8_t> bytes((N + 7) / 8);
    for (std::size_t i = 0; i < N; ++i) {
        if (bits[i]) {
            // BTN_TRIGGER is 0x120, bit 288, so it lands in byte 36 as bit 0.
            bytes[i / 8] = static_cast<std::uint8_t>(bytes[i / 8] | 1U << (i % 8));
        }
    }
    return bytes;
}

input_event Event(unsigned type, unsigned code, int value) {
    return vemo::MakeInputEvent(type, code, value);
}

// The names of the USB devices from the root hub's first child down to port:
// "1-2.3" hangs off hub "1-2".
std::vector<std::string> PortChain(const std::string& port) {
    const auto dash = port.find('-');
    // A bus number has to stand before the dash; what follows the dash is not checked.
    if (dash == std::string::npos || dash == 0) {
        throw std::invalid_argument("not a port: " + port);
    }
    std::vector<std::string> chain;
    // The search starts at the dash, so the first name takes in the first port number: "1-2.3.1"
    // gives "1-2", "1-2.3" and "1-2.3.1". With no dot left, end is npos and substr yields the
    // whole string, which closes the chain.
    for (std::size_t end = port.find('.', dash);; end = port.find('.', end + 1)) {
        chain.push_back(port.substr(0, end));
        if (end == std::string::npos) {
            return chain;
        }
    }
}

std::string UsbDeviceRecord(const std::string& path, const std::string& bus, std::size_t address,
                            const std::string& attributes) {
    // The P: line of a umockdev record leaves out the "/sys" that path starts with, hence
    // substr(4). The doubled backslash puts an escaped newline into the record, which becomes the
    // newline that ends the attribute's value.
    return "P: " + path.substr(4) + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: busnum=" + bus +
           "\\n\nA: devnum=" + std::to_string(address) + "\\n\n" + attributes;
}

// Four lower-case hex digits, as sysfs gives a USB ID.
std::string Hex4(int value) {
    char text[8];
    // The mask keeps the result at four digits, so that a negative or larger value cannot outgrow
    // the buffer.
    std::snprintf(text, sizeof text, "%04x", value & 0xFFFF);
    return text;
}

} // namespace

// Consecutive key codes from BTN_TRIGGER up: a count of 3 gives 0x120, 0x121 and 0x122, and zero
// or less gives none.
std::vector<unsigned> PadDescription::Buttons(int count) {
    std::vector<unsigned> codes;
    for (int i = 0; i < count; ++i) {
        codes.push_back(BTN_TRIGGER + static_cast<unsigned>(i));
    }
    return codes;
}

input_event Abs(unsigned code, int value) {
    return Event(EV_ABS, code, value);
}

input_event Key(unsigned code, int value) {
    return Event(EV_KEY, code, value);
}

// Buttons are numbered from 1, so Button(1, ...) carries the first code that
// PadDescription::Buttons returns.
input_event Button(int number, bool pressed) {
    return Key(BTN_TRIGGER + static_cast<unsigned>(number) - 1, pressed ? 1 : 0);
}

// Ends a frame; Write gives the events after it a later time.
input_event Syn() {
    return Event(EV_SYN, SYN_REPORT, 0);
}

// One event node with the device state behind it. The signal handlers get its address as a raw
// pointer, so it is held by unique_ptr and must not move. Plug fills the fields above the mutex
// before the handler is attached; after that they are only read, which is why they need no lock.
struct EmulatedInput::Node {
    std::string DevNode;
    std::string Port;
    std::string HidPath; // its HID device's sysfs path
    PadDescription Description;
    UMockdevIoctlBase* Handler = nullptr;

    std::mutex Mutex; // guards what follows; the handlers run on umockdev's thread
    // The current position by ABS_* code, there for codes the pad does not have too; Answer turns
    // those down.
    std::array<int, ABS_CNT> AbsValue{};
    std::bitset<KEY_CNT> Down;
    // Once set, ioctls and reads of the node fail with ENODEV. Nothing here sets it back.
    bool Gone = false;

    ~Node() {
        if (Handler != nullptr) {
            g_object_unref(Handler);
        }
    }

    bool HasAxis(unsigned code) const {
        return std::any_of(Description.Axes.begin(), Description.Axes.end(),
                           [&](const PadAxis& a) { return a.Code == code; });
    }

    // The device's state follows the event, as the kernel's does.
    void Apply(const input_event& event) {
        // The caller holds Mutex. The range checks keep an odd code from indexing outside the
        // state, and types other than these two, EV_SYN among them, change nothing.
        if (event.type == EV_ABS && event.code < ABS_CNT) {
            AbsValue[event.code] = event.value;
        } else if (event.type == EV_KEY && event.code < KEY_CNT) {
            // A value of 2, the kernel's autorepeat, counts as held just as 1 does.
            Down[event.code] = event.value != 0;
        }
    }

    // The answer to a read query, or an errno.
    bool Answer(unsigned long request, std::vector<std::uint8_t>& out, long& result, int& error) const;

    static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self);
    static gboolean OnRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self);
};

// The caller holds Mutex. False means the request is not one it knows, and OnIoctl turns that into
// ENOTTY. True means it is settled: either result is not negative and out holds the bytes for the
// caller, or result is -1 and error says why.
bool EmulatedInput::Node::Answer(unsigned long request, std::vector<std::uint8_t>& out, long& result,
                                 int& error) const {
    // Only pure read requests of evdev pass; those that write, such as EVIOCGRAB, are left
    // unanswered.
    if (_IOC_TYPE(request) != 'E' || _IOC_DIR(request) != _IOC_READ) {
        return false;
    }
    // A request also encodes the caller's buffer size, so EVIOCGNAME(64) and EVIOCGNAME(256) are
    // different numbers. The comparisons below therefore use the command number alone.
    const unsigned nr = _IOC_NR(request);
    const std::size_t size = _IOC_SIZE(request);
    // Variable-length answers are cut to the caller's buffer, as the kernel
    // does, and return the length copied.
    auto fit = [&](std::vector<std::uint8_t> bytes) {
        // The name "Pad" is 4 bytes with its NUL: a 256-byte buffer gets result 4 and is filled up
        // with zeros, a 2-byte buffer gets "Pa" with no NUL and result 2.
        bytes.resize(std::min(bytes.size(), size));
        result = static_cast<long>(bytes.size());
        out = std::move(bytes);
        out.resize(size);
    };
    auto text = [&](const std::string& value) {
        std::vector<std::uint8_t> bytes(value.begin(), value.end());
        bytes.push_back(0);
        fit(std::move(bytes));
    };
    if (nr == _IOC_NR(EVIOCGVERSION)) {
        const int version = EV_VERSION;
        out.assign(reinterpret_cast<const std::uint8_t*>(&version),
                   reinterpret_cast<const std::uint8_t*>(&version) + sizeof version);
        result = 0;
    } else if (nr == _IOC_NR(EVIOCGID)) {
        // The same IDs for each node, whatever Vendor and Product its pad has; they agree with the
        // PRODUCT=3/547/1002/100 that Plug writes for the input device, BUS_USB being 3.
        const input_id id{BUS_USB, 0x0547, 0x1002, 0x0100};
        out.assign(reinterpret_cast<const std::uint8_t*>(&id),
                   reinterpret_cast<const std::uint8_t*>(&id) + sizeof id);
        result = 0;
    } else if (nr == _IOC_NR(EVIOCGNAME(0))) {
        text(Description.Name);
    } else if (nr == _IOC_NR(EVIOCGPHYS(0))) {
        // Port "1-2.3" gives "usb-0000:00:14.0-2.3/input0": the bus number goes, the port path
        // stays.
        text("usb-0000:00:14.0-" + Port.substr(Port.find('-') + 1) + "/input0");
    } else if (nr == _IOC_NR(EVIOCGUNIQ(0))) {
        error = ENOENT; // the kernel's answer for a device without one
        result = -1;
    } else if (nr == _IOC_NR(EVIOCGKEY(0))) {
        fit(Bytes(Down));
    } else if (nr == _IOC_NR(EVIOCGPROP(0)) || nr == _IOC_NR(EVIOCGLED(0)) || nr == _IOC_NR(EVIOCGSND(0)) ||
               nr == _IOC_NR(EVIOCGSW(0))) {
        // None of these are set: a zero bitmap as long as the caller's buffer.
        fit(std::vector<std::uint8_t>(size));
    } else if (nr >= _IOC_NR(EVIOCGBIT(0, 0)) && nr < _IOC_NR(EVIOCGBIT(EV_CNT, 0))) {
        // EVIOCGBIT numbers run from 0x20 to 0x3f, just below the axes at 0x40, so 0x23 asks for
        // type 3, EV_ABS.
        const unsigned type = nr - _IOC_NR(EVIOCGBIT(0, 0));
        // Type 0 asks which event types there are, not for the codes of EV_SYN.
        if (type == 0) {
            std::bitset<EV_CNT> types;
            types[EV_SYN] = true;
            types[EV_KEY] = !Description.Keys.empty();
            types[EV_ABS] = !Description.Axes.empty();
            fit(Bytes(types));
        } else if (type == EV_KEY) {
            std::bitset<KEY_CNT> keys;
            for (unsigned code : Description.Keys) {
                // The index is not checked, so a description's key codes have to be below KEY_CNT;
                // likewise its axis codes below ABS_CNT.
                keys[code] = true;
            }
            fit(Bytes(keys));
        } else if (type == EV_ABS) {
            std::bitset<ABS_CNT> axes;
            for (const PadAxis& axis : Description.Axes) {
                axes[axis.Code] = true;
            }
            fit(Bytes(axes));
        } else {
            fit(std::vector<std::uint8_t>(size));
        }
    } else if (nr >= _IOC_NR(EVIOCGABS(0)) && nr < _IOC_NR(EVIOCGABS(ABS_CNT)) &&
               size == sizeof(input_absinfo)) {
        const unsigned code = nr - _IOC_NR(EVIOCGABS(0));
        const auto axis = std::find_if(Description.Axes.begin(), Description.Axes.end(),
                                       [&](const PadAxis& a) { return a.Code == code; });
        if (axis == Description.Axes.end()) {
            // An axis the pad lacks is an answer, not an unknown request, so this returns true and
            // OnIoctl reports no unexpected ioctl.
            error = EINVAL;
            result = -1;
            return true;
        }
        // The position is the tracked one, so a reader that queries after losing events gets where
        // the axis is now. Fuzz, flat and resolution are zero.
        const input_absinfo info{AbsValue[code], axis->Minimum, axis->Maximum, 0, 0, 0};
        out.assign(reinterpret_cast<const std::uint8_t*>(&info),
                   reinterpret_cast<const std::uint8_t*>(&info) + sizeof info);
        result = 0;
    } else {
        return false;
    }
    return true;
}

// Completes the client once on each path and returns TRUE, which tells umockdev that the request
// is dealt with.
gboolean EmulatedInput::Node::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    auto* node = static_cast<Node*>(self);
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    std::vector<std::uint8_t> out;
    long result = -1;
    int error = ENOTTY;
    {
        // Held while the answer is copied into out; the transfer to the caller's memory below no
        // longer needs the state.
        std::lock_guard lock(node->Mutex);
        // Checked before the request is looked at, so a device that has left gives ENODEV even for
        // requests Answer does not know.
        if (node->Gone) {
            umockdev_ioctl_client_complete(client, -1, ENODEV);
            return TRUE;
        }
        if (!node->Answer(request, out, result, error)) {
            // Printed so that a query the emulation lacks shows up in the test's output, not just
            // as an ENOTTY in the code under test.
            std::fprintf(stderr, "emulated evdev: unexpected ioctl 0x%lx\n", request);
            umockdev_ioctl_client_complete(client, -1, ENOTTY);
            return TRUE;
        }
    }
    // A failed query leaves the caller's buffer alone, and one with a zero-length buffer has
    // nothing to resolve.
    if (result >= 0 && !out.empty()) {
        // The ioctl's argument is a pointer in the client; resolving it at offset 0 gives access
        // to the out.size() bytes it points to.
        DataRef data(
            umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, out.size(), nullptr));
        if (!data) {
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return TRUE;
        }
        umockdev_ioctl_data_update(data.get(), 0, out.data(), out.size());
    }
    umockdev_ioctl_client_complete(client, result, result < 0 ? error : 0);
    return TRUE;
}

gboolean EmulatedInput::Node::OnRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    auto* node = static_cast<Node*>(self);
    std::lock_guard lock(node->Mutex);
    // A read that starts after Gone is set fails even when events still wait in the pty.
    if (!node->Gone) {
        return FALSE; // the read goes on to the pty, where the events are
    }
    umockdev_ioctl_client_complete(client, -1, ENODEV);
    return TRUE;
}

EmulatedInput::EmulatedInput() : Testbed_(umockdev_testbed_new()) {}

EmulatedInput::~EmulatedInput() {
    // The testbed goes before the nodes, because the handlers attached to it reach them through
    // raw pointers.
    g_object_unref(Testbed_);
    Nodes_.clear();
}

bool EmulatedInput::Available() {
    return umockdev_in_mock_environment();
}

// sysPath has to be the record's P: path with "/sys" in front, since removal uses it to find the
// entry. It is noted only once the testbed has accepted the record, and parents have to be added
// before their children for RemoveUnder's order to hold.
void EmulatedInput::Add(const std::string& record, const std::string& sysPath) {
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(Testbed_, record.c_str(), &error)) {
        // Copied first, as clearing the error frees its text.
        const std::string message = error != nullptr ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("umockdev_testbed_add_from_string: " + message);
    }
    Devices_.push_back(sysPath);
}

// "1-2.3" gives "/sys/devices/usb1/1-2/1-2.3", the path Plug builds for the same port; the two
// have to agree for Unplug to find the entries. Throws on a port without a bus number.
std::string EmulatedInput::PortPath(const std::string& port) const {
    std::string path = "/sys/devices/usb" + port.substr(0, port.find('-'));
    for (const std::string& name : PortChain(port)) {
        path += "/" + name;
    }
    return path;
}

// A second call with the same port and another interface adds to the USB device already there, as
// for an adapter with two pads; the HID, input and event entries are new on each call. Returns the
// device node's path, which the other methods take as the node.
std::string EmulatedInput::Plug(const std::string& port, int interface, int eventNumber,
                                const PadDescription& pad) {
    const std::string bus = port.substr(0, port.find('-'));
    auto known = [&](const std::string& path) {
        return std::find(Devices_.begin(), Devices_.end(), path) != Devices_.end();
    };
    // The root hub, the hubs on the way and the port's own device, once each.
    std::string path = "/sys/devices/usb" + bus;
    if (!known(path)) {
        Add(UsbDeviceRecord(path, bus, 1, "A: bDeviceClass=09\\n\n"), path);
    }
    for (const std::string& name : PortChain(port)) {
        path += "/" + name;
        if (!known(path)) {
            // The root hub has address 1 and is already counted, so on an empty testbed "1-2.3"
            // gives hub "1-2" address 2 and the device 3. The IDs and product name are those of
            // the first pad plugged at the port.
            Add(UsbDeviceRecord(path, bus, Devices_.size() + 1,
                                name == port ? "A: idVendor=" + Hex4(pad.Vendor) +
                                                   "\\n\nA: idProduct=" + Hex4(pad.Product) +
                                                   "\\n\nA: product=" + RecordValue(pad.Name) + "\\n\n"
                                             : "A: bDeviceClass=09\\n\n"),
                path);
        }
    }
    const std::string portPath = path;

    char number[8];
    // The attribute is in hex and the entry's name in decimal: interface 10 of port "1-2" has "0a"
    // and "1-2:1.10".
    std::snprintf(number, sizeof number, "%02x", interface);
    const std::string interfacePath = portPath + "/" + port + ":1." + std::to_string(interface);
    if (!known(interfacePath)) {
        Add("P: " + interfacePath.substr(4) +
                "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nA: bInterfaceNumber=" + number +
                "\\n\nA: bInterfaceClass=03\\n\n",
            interfacePath);
    }
    // Bus type, vendor, product and a running number, as the kernel names HID devices: 0x0547,
    // 0x1002 and number 1 give "0003:0547:1002.0001". The number goes up with each plug, so a pad
    // plugged in again gets a new name.
    char hidName[32];
    std::snprintf(hidName, sizeof hidName, "0003:%04X:%04X.%04X", pad.Vendor & 0xFFFF, pad.Product & 0xFFFF,
                  ++HidNumber_);
    const std::string hidPath = interfacePath + "/" + hidName;
    Add("P: " + hidPath.substr(4) + "\nE: SUBSYSTEM=hid\nE: HID_NAME=" + RecordValue(pad.Name) + "\n",
        hidPath);

    // No udev rules run on the testbed, so the records themselves carry the properties by which
    // udev's clients tell a joystick from other input devices.
    const std::string joystick = pad.Joystick ? "E: ID_INPUT_JOYSTICK=1\n" : "E: ID_INPUT_KEY=1\n";
    const std::string inputPath = hidPath + "/input/input" + std::to_string(eventNumber);
    Add("P: " + inputPath.substr(4) + "\nE: SUBSYSTEM=input\nE: PRODUCT=3/547/1002/100\nE: NAME=\"" +
            RecordValue(pad.Name) + "\"\nA: name=" + RecordValue(pad.Name) + "\\n\nE: ID_INPUT=1\n" +
            joystick,
        inputPath);

    auto node = std::make_unique<Node>();
    node->DevNode = "/dev/input/event" + std::to_string(eventNumber);
    node->Port = port;
    node->HidPath = hidPath;
    node->Description = pad;
    for (const PadAxis& axis : pad.Axes) {
        // What queries report before the first event is sent. No lock is needed, as no handler
        // knows the node yet.
        node->AbsValue[axis.Code] = axis.Value;
    }
    for (unsigned key : pad.Pressed) {
        node->Down[key] = true;
    }
    node->Handler = umockdev_ioctl_base_new();
    // The raw pointer stays good when the unique_ptr moves into Nodes_, since the Node itself
    // stays where it is.
    g_signal_connect(node->Handler, "handle-ioctl", G_CALLBACK(Node::OnIoctl), node.get());
    g_signal_connect(node->Handler, "handle-read", G_CALLBACK(Node::OnRead), node.get());
    // The handler must be in place before the node appears.
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(Testbed_, node->DevNode.c_str(), node->Handler, &error)) {
        const std::string message = error != nullptr ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("umockdev_testbed_attach_ioctl: " + message);
    }
    const std::string eventPath = inputPath + "/event" + std::to_string(eventNumber);
    // evdev's minor numbers start at 64 under major 13, so event5 is 13:69.
    Add("P: " + eventPath.substr(4) + "\nN: input/event" + std::to_string(eventNumber) +
            "\nE: SUBSYSTEM=input\nE: DEVNAME=" + node->DevNode +
            "\nE: MAJOR=13\nE: MINOR=" + std::to_string(64 + eventNumber) + "\nE: ID_INPUT=1\n" + joystick,
        eventPath);
    // Taken before the move, after which node is empty.
    const std::string devNode = node->DevNode;
    Nodes_.push_back(std::move(node));
    return devNode;
}

// Throws for an unknown node, so callers need no null check. A node whose device has left is still
// found.
EmulatedInput::Node& EmulatedInput::Find(const std::string& node) {
    for (auto& n : Nodes_) {
        if (n->DevNode == node) {
            return *n;
        }
    }
    throw std::invalid_argument("no emulated node " + node);
}

// Takes a copy of the events, because it fills in their times; what the caller set there is
// overwritten.
void EmulatedInput::Write(const std::string& node, std::vector<input_event> events) {
    // Each frame its own time, as the kernel stamps the events it passes on
    // at a SYN_REPORT; later than the last, even within a microsecond.
    auto stamp = [this] {
        const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        // With the last stamp at 5000000 and the clock still there, the next is 5000001; a clock
        // that is set back cannot make time run backwards either.
        LastStamp_ = std::max<long long>(now, LastStamp_ + 1);
    };
    stamp();
    for (std::size_t i = 0; i < events.size(); ++i) {
        events[i].input_event_sec = static_cast<decltype(events[i].input_event_sec)>(LastStamp_ / 1000000);
        events[i].input_event_usec = static_cast<decltype(events[i].input_event_usec)>(LastStamp_ % 1000000);
        // Abs, Syn, Key, Syn gives the first two events one time and the last two a later one.
        // After the final event no stamp is taken, as the next Write begins with its own.
        if (events[i].type == EV_SYN && events[i].code == SYN_REPORT && i + 1 < events.size()) {
            stamp();
        }
    }
    // One write, so that the reader finds the events in its buffer at once.
    const int fd = umockdev_testbed_get_dev_fd(Testbed_, node.c_str());
    if (fd < 0) {
        throw std::runtime_error("no pty behind " + node);
    }
    const auto* bytes = reinterpret_cast<const char*>(events.data());
    std::size_t left = events.size() * sizeof(input_event);
    while (left > 0) {
        const ssize_t written = ::write(fd, bytes, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as a failure too, or the loop would never end.
        if (written <= 0) {
            throw std::runtime_error("cannot write to the pty of " + node + ": " + std::strerror(errno));
        }
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
}

// The state changes before the events can be read, so a reader that queries on seeing one finds it
// applied. The lock is let go before the write, which may block on a full pty while the handlers
// need the lock to serve the reader.
void EmulatedInput::Send(const std::string& node, const std::vector<input_event>& events) {
    Node& n = Find(node);
    {
        std::lock_guard lock(n.Mutex);
        for (const input_event& event : events) {
            n.Apply(event);
        }
    }
    Write(node, events);
}

// Acts out a reader that fell behind: lost changes the state but is never written, after does
// both. With button 1 pressed in lost and button 2 in after, the reader sees only button 2's
// event, yet EVIOCGKEY shows both held. lost is applied first, so after wins where they share a
// code.
void EmulatedInput::Overflow(const std::string& node, const std::vector<input_event>& lost,
                             const std::vector<input_event>& after) {
    Node& n = Find(node);
    {
        std::lock_guard lock(n.Mutex);
        for (const input_event& event : lost) {
            n.Apply(event);
        }
        for (const input_event& event : after) {
            n.Apply(event);
        }
    }
    // Starts with one zeroed event, which becomes the SYN_DROPPED ahead of the rest. By evdev's
    // rules a reader then ignores events up to the next SYN_REPORT and queries the state instead.
    std::vector<input_event> buffer{{}};
    buffer.front().type = EV_SYN;
    buffer.front().code = SYN_DROPPED;
    buffer.insert(buffer.end(), after.begin(), after.end());
    Write(node, buffer);
}

// Covers the nodes of all interfaces at the port and leaves sysfs alone, so a test can have reads
// fail before any removal is announced. A port with no nodes is no error.
void EmulatedInput::Disconnect(const std::string& port) {
    for (auto& n : Nodes_) {
        if (n->Port == port) {
            std::lock_guard lock(n->Mutex);
            n->Gone = true;
        }
    }
}

void EmulatedInput::RemoveUnder(const std::string& path) {
    // Children first, as the kernel reports them; each uevent needs the
    // device's sysfs entry, so it goes before the entry does.
    for (auto it = Devices_.rbegin(); it != Devices_.rend();) {
        // The added slash keeps "1-2" from taking "1-20" along. Hubs above path stay for the next
        // Plug.
        if (*it == path || it->rfind(path + "/", 0) == 0) {
            umockdev_testbed_uevent(Testbed_, it->c_str(), "remove");
            umockdev_testbed_remove_device(Testbed_, it->c_str());
            // A reverse iterator's base lies one past its element, hence the next. With A, B, C
            // and it at C, erase returns the end, and reversing that gives B, the next to visit.
            it = std::make_reverse_iterator(Devices_.erase(std::next(it).base()));
        } else {
            ++it;
        }
    }
}

// Reads and ioctls fail before the removal is announced, so a client that reacts to the uevent
// finds the device already dead.
void EmulatedInput::Unplug(const std::string& port) {
    Disconnect(port);
    RemoveUnder(PortPath(port));
}

// Takes away one pad only: its HID device with the input and event entries below. The USB device,
// its interface and any other pad on them stay, unlike with Unplug.
void EmulatedInput::Remove(const std::string& node) {
    Node& n = Find(node);
    {
        std::lock_guard lock(n.Mutex);
        n.Gone = true;
    }
    RemoveUnder(n.HidPath);
}

// Opens only the sockets that exist at the time of the call, so the nodes have to be plugged
// first. node must begin with a slash, which is cut off before joining: std::filesystem drops the
// root when the second path is absolute, and the call would then reach the real /dev.
void EmulatedInput::DenyAccess(const std::string& node) {
    namespace fs = std::filesystem;
    char* rootText = umockdev_testbed_get_root_dir(Testbed_);
    const fs::path root = rootText;
    g_free(rootText);
    // Writable and sticky, as /tmp is: a udev monitor of such a process binds
    // its socket in there.
    fs::permissions(root, fs::perms::all | fs::perms::sticky_bit);
    // umockdev's preload connects to the node's ioctl socket on every open.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_socket()) {
            fs::permissions(entry.path(), fs::perms::all);
        }
    }
    // The node is the pty the events go through; taking the permissions
    // off it (not off the link to it) stops the open.
    fs::permissions(root / node.substr(1), fs::perms::none);
}

} // namespace vemo::test
