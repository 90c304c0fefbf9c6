#pragma once

#include "usb/AdapterIds.h"
#include "usb/UsbIo.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct libusb_context;
struct libusb_device_handle;

namespace vemo {

// The version of the libusb library this program runs with, as
// "major.minor.micro.nano" ("1.0.26.11724"), with its release candidate
// suffix if it has one.
std::string UsbBackendVersion();

// UsbIo over libusb-1.0.
//
// Every enumeration takes a fresh libusb context, so it sees the devices
// present at that moment. The adapters are the devices whose vendor:product
// pair is in the ID table, ordered by bus number, then by port path (so the
// order does not depend on the device addresses, which change on every
// plug-in).
//
// Every status is libusb's code as a UsbStatus. Open and OpenPort answer:
//   NoDevice      (Open) no adapter present at all;
//   NotFound      (Open) adapters present, but none at that index;
//                 (OpenPort) no adapter at that port;
//   InvalidParam  (Open) a negative index;
//   Busy          another run (in this or another process, of this or
//                 another user) kept the adapter locked for LockTimeout;
//   whatever libusb_init, libusb_get_device_list or libusb_open answered,
//   notably Access for an adapter we may not open.
//
// An adapter that is open is locked: interface 0 of the chip is claimed
// through the open usbfs node and held until Close. The kernel grants the
// claim to one open file at a time, whoever opened it, and drops it when the
// file is closed (also by a process that dies) or the device leaves the bus.
// Claiming needs write access to the node, the same access programming needs,
// so a user who may only read the node cannot keep the adapter from anyone.
// A kernel driver bound to the interface (usbtest knows some EZ-USB IDs) is
// unbound for the run and bound again at Close, rather than taken for another
// run. While another run holds the claim, Open and OpenPort try again every
// RetryInterval; an adapter that leaves the bus meanwhile (the run that held
// it has probably started the firmware there) is no longer at its index or
// port: NotFound. Open and OpenPort raise ELock when the claim fails for
// another reason.
//
// The firmware-load request goes to the device recipient; the claim is the
// lock, not a need of the transfers.
class LibUsbIo : public UsbIo {
public:
    static constexpr unsigned TimeoutMs = 1000;
    // How often WaitForReturn looks at the bus.
    static constexpr std::chrono::milliseconds PollInterval{50};

    explicit LibUsbIo(std::span<const UsbId> ids = AdapterUsbIds);
    ~LibUsbIo() override;
    LibUsbIo(const LibUsbIo&) = delete;
    LibUsbIo& operator=(const LibUsbIo&) = delete;

    // Access is found by opening each adapter and closing it again at once.
    std::vector<AdapterInfo> List() override;
    UsbStatus Open(int index) override;
    // The adapter at a port ("1-1.4", also given as a sysfs path that ends in
    // one) or at a usbfs node ("/dev/bus/usb/001/005").
    UsbStatus OpenPort(const DeviceName& device) override;
    void Close() override;
    AdapterInfo OpenedAdapter() const override;
    // A vendor or standard OUT transfer with a 1000 ms timeout. Returns Ok
    // when the device took every byte; libusb's code on failure; Io when the
    // device took fewer bytes than sent (a short write leaves the adapter's
    // memory half written, which is an I/O failure to the caller); NoDevice
    // when nothing is open; InvalidParam when requestType asks for the
    // device-to-host direction.
    UsbStatus ControlOut(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                         std::uint16_t index, const std::uint8_t* data, std::uint16_t length) override;
    // The same device-to-host: Io when fewer bytes came, InvalidParam when
    // requestType asks for host-to-device.
    UsbStatus ControlIn(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                        std::uint16_t index, std::uint8_t* data, std::uint16_t length) override;
    // Looks at the bus every PollInterval, each time afresh. The adapter has
    // left when nothing is at the port, or a device with another address is;
    // the device that is there after that is the one returned, its product
    // name read from sysfs. Gives nullopt at once when the run's stop is
    // requested (SetCancel).
    std::optional<DeviceSeen> WaitForReturn(const std::string& port,
                                            std::chrono::milliseconds timeout) override;
    // libusb's own description of the code (libusb_strerror).
    std::string Describe(UsbStatus status) const override;

    // How long Open and OpenPort wait for another run to release the adapter.
    std::chrono::milliseconds LockTimeout{10000};
    // How often they try to claim it meanwhile.
    static constexpr std::chrono::milliseconds RetryInterval{20};

private:
    struct ContextDeleter {
        void operator()(libusb_context* context) const;
    };
    struct HandleDeleter {
        void operator()(libusb_device_handle* handle) const;
    };
    struct Bus;

    UsbStatus OpenAt(Bus& bus, std::size_t chosen);
    // Libusb's status of a claim of interface 0 by handle, waited for until
    // deadline while another run holds it; the wait ends early, Busy, once
    // the run's stop is requested (SetCancel).
    int Claim(libusb_device_handle* handle, std::chrono::steady_clock::time_point deadline) const;

    std::vector<UsbId> Ids_;
    // Declared before the handle: the handle is closed before its context exits.
    std::unique_ptr<libusb_context, ContextDeleter> Context_;
    std::unique_ptr<libusb_device_handle, HandleDeleter> Handle_;
    AdapterInfo Opened_;
};

} // namespace vemo
