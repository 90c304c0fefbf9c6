#pragma once

#include "usb/AdapterIds.h"

#include <memory>
#include <mutex>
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
// The emulated usbfs completes every URB from SimAdapter::Handle on the
// testbed's worker thread: 0 completes it, LIBUSB_ERROR_PIPE stalls it
// (-EPIPE), LIBUSB_ERROR_NO_DEVICE refuses the submission (ENODEV),
// LIBUSB_ERROR_TIMEOUT leaves it in flight until libusb discards it, any
// other code fails it with -EPROTO. Read a SimAdapter while holding Lock().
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

    // Every later transfer of the device at bus-port reports this many bytes
    // fewer than it carried.
    void ShortenTransfers(int bus, int port, int missingBytes);

    // Takes every permission off the device node at bus-port, so that a
    // process without root cannot open it, and opens the testbed itself (its
    // directory and sockets) to such a process.
    void DenyAccess(int bus, int port);

    std::mutex& Lock() { return Mutex_; }

private:
    struct Node;

    std::mutex Mutex_; // guards every Node and the SimAdapters behind them
    UMockdevTestbed* Testbed_ = nullptr;
    std::vector<std::unique_ptr<Node>> Nodes_;
};

} // namespace test
} // namespace vemo
