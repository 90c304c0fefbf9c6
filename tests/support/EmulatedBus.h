#pragma once

#include "usb/AdapterIds.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace vemo {

class SimAdapter;

namespace test {

// A USB bus emulated by umockdev, on which adapters can be plugged whose
// control transfers a SimAdapter serves. libusb sees them as real devices
// (sysfs entries and usbfs nodes), so the real backend runs unchanged.
//
// Needs the process to run under LD_PRELOAD=libumockdev-preload.so.0, and
// must be made before libusb_init.
//
// The emulated usbfs completes every URB from SimAdapter::Handle (OUT) or
// SimAdapter::HandleIn (IN) on the testbed's worker thread: Ok completes it,
// Pipe stalls it (-EPIPE), Overflow overflows it (-EOVERFLOW), NoDevice
// refuses the submission (ENODEV), Timeout leaves it in flight until libusb
// discards it, any other status fails it with -EPROTO. A SimAdapter that goes
// absent with a request (DropOffAtCpuStart, DisappearAfter) takes its device
// off the bus as Unplug does, on the bus's own thread just after that
// request. Read a SimAdapter while holding Lock().
//
// Interface 0 of a device is claimed as the kernel's usbfs claims it: for one
// open file of the node at a time, in this process or in another one under
// the same testbed, refused with EBUSY while another file or a kernel driver
// has it, and given up when it is released or the device leaves. umockdev
// does not tell the handler when a node is closed, so a claim that is never
// released lasts as long as the device (the kernel would drop it with the
// file); a handle that is closed still has to let it go first.
class EmulatedBus {
public:
    EmulatedBus();
    ~EmulatedBus();
    EmulatedBus(const EmulatedBus&) = delete;
    EmulatedBus& operator=(const EmulatedBus&) = delete;

    // True when the umockdev preload library is active in this process.
    static bool Available();

    // Plugs in a full-speed device with the given IDs at port `port` of bus
    // `bus` (sysfs name "<bus>-<port>"), served by adapter.
    void Plug(SimAdapter& adapter, UsbId id, int bus, int port);

    // Takes the device at bus-port off the bus: it is gone from sysfs, and an
    // open handle of it gets ENODEV for every transfer. Not under Lock().
    void Unplug(int bus, int port);

    // Once the adapter at bus-port has its reset released, it drops off the
    // bus as Unplug does (the release itself is still answered) and, when
    // comeBackAs is given, after `gap` a device with those IDs and product
    // string appears at the same port under a new address, as an EZ-USB chip
    // does when the firmware it was given starts. Happens on the bus's own
    // thread. Call before the run.
    void ReturnAfterCpuStart(int bus, int port, std::optional<UsbId> comeBackAs, std::string product = "",
                             std::chrono::milliseconds gap = std::chrono::milliseconds(100));

    // Every later transfer of the device at bus-port reports this many bytes
    // fewer than it carried.
    void ShortenTransfers(int bus, int port, int missingBytes);

    // Takes every permission off the device node at bus-port, so that a
    // process without root cannot open it, and opens the testbed itself (its
    // directory and sockets) and the other device nodes to such a process.
    void DenyAccess(int bus, int port);

    // Opens the testbed (its directory and sockets) and every device node to
    // every user, as the udev rule opens the adapter to the seat's user.
    void OpenToEveryone();

    // A kernel driver of that name (usbtest, say) has interface 0 of the
    // device at bus-port, and binds to it again when asked to.
    void BindKernelDriver(int bus, int port, const std::string& driver);
    // Who has interface 0 of the device at bus-port: "usbfs" for a claim
    // through its node, a kernel driver's name, "" when nobody.
    std::string InterfaceDriver(int bus, int port);
    // How many claims of interface 0 were refused because another file or a
    // driver had it.
    int RefusedClaims(int bus, int port);
    // The device at bus-port has no configuration set, so no interface to
    // claim.
    void Unconfigure(int bus, int port);
    // Every ioctl the node of the device at bus-port was sent, in order, by
    // this process or another under the testbed: USBDEVFS_SUBMITURB,
    // USBDEVFS_RELEASEINTERFACE and so on; for USBDEVFS_IOCTL the request it
    // carries to the interface (USBDEVFS_DISCONNECT, USBDEVFS_CONNECT).
    std::vector<unsigned long> Ioctls(int bus, int port);

    std::mutex& Lock() { return Mutex_; }

private:
    struct Node;

    // The device plugged at bus-port; under Mutex_.
    Node* Find(int bus, int port);
    // Sets the permissions DenyAccess and OpenToEveryone give; under Mutex_.
    void OpenNodes();

    // Adds the sysfs entry and device node of a device; the node's handler,
    // if any, must be attached before.
    void AddDevice(UsbId id, int bus, int port, int address, const std::string& product);
    void RemoveDevice(int bus, int port);
    // The device of node leaves, and comes back as ReturnAfterCpuStart said.
    void Reenumerate(Node& node);
    // Runs job on the bus's own thread, after the jobs before it.
    void Later(std::function<void()> job);
    void RunJobs();

    std::mutex Mutex_; // guards every Node and the SimAdapters behind them
    UMockdevTestbed* Testbed_ = nullptr;
    std::vector<std::unique_ptr<Node>> Nodes_;

    std::mutex JobsMutex_;
    std::condition_variable JobsChanged_;
    std::deque<std::function<void()>> Jobs_;
    bool Stopping_ = false;
    std::thread Worker_; // started on the first job
};

} // namespace test
} // namespace vemo
