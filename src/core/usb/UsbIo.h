#pragma once

#include "platform/Exception.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vemo {

// One adapter present on the bus, as List reports it.
struct AdapterInfo {
    int Bus = 0;
    std::string Port; // sysfs name: bus, '-', the hub ports from the root down joined by '.', e.g. "1-1.4"
    std::uint16_t Vendor = 0, Product = 0;
    // 0 when this process may open the adapter, otherwise the status Open
    // would give, e.g. LIBUSB_ERROR_ACCESS.
    int Access = 0;
    int Address = 0; // the device address on its bus; changes on every plug-in
};

// A device found at a port, whatever its IDs.
struct DeviceSeen {
    std::uint16_t Vendor = 0, Product = 0;
    std::string ProductName; // the device's product string, "" when it gives none
    std::string Port;
};

// An adapter was opened but could not be locked for the run, for another
// reason than another run holding it. Status is the backend's code.
class ELock : public Exception {
public:
    ELock(std::string message, int status) : Exception(std::move(message)), Status(status) {}
    int Status;
};

// What a device argument names: a port ("1-1.4", also as the last part of a
// sysfs path such as "/sys/bus/usb/devices/1-1.4"), or a usbfs node
// ("/dev/bus/usb/001/005": bus and address).
struct DeviceName {
    std::string Port; // empty for a usbfs node
    int Bus = 0;      // both > 0 for a usbfs node
    int Address = 0;
};

// The name in device, or nullopt when it is neither form.
std::optional<DeviceName> ParseDeviceName(const std::string& device);

// True for a well-formed port name: "<bus>-<port>[.<port>...]", numbers only.
bool IsPortName(const std::string& text);

// The one place where the program touches a USB stack. A UsbIo opens one
// adapter at a time and sends vendor control transfers to it. Status codes
// are 0 for success and libusb's (negative) error codes otherwise, whichever
// backend is behind it.
class UsbIo {
public:
    virtual ~UsbIo() = default;

    // The adapters present, in the order Open(index) counts them.
    virtual std::vector<AdapterInfo> List() = 0;
    // Opens the index-th adapter present (counting from 0, in a stable order).
    // Returns 0 when it is open, otherwise a status code; LIBUSB_ERROR_BUSY
    // when another run holds it. A backend that locks the adapter raises
    // ELock when it cannot lock it for another reason.
    virtual int Open(int index) = 0;
    // Opens the adapter that device names (see DeviceName). Returns
    // LIBUSB_ERROR_NOT_FOUND when no adapter is there,
    // LIBUSB_ERROR_INVALID_PARAM when device is no such name.
    virtual int OpenPort(const std::string& device) = 0;
    // Releases the open adapter, if any. Safe when nothing is open.
    virtual void Close() = 0;
    // What List said of the open adapter; an empty AdapterInfo when nothing
    // is open.
    virtual AdapterInfo OpenedAdapter() const = 0;

    // One control transfer host-to-device with the given setup fields and
    // data stage. Returns 0 when the device took all of it, otherwise a status.
    virtual int ControlOut(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                           std::uint16_t index, const std::uint8_t* data, std::uint16_t length) = 0;
    // One control transfer device-to-host into data. Returns 0 when all
    // length bytes came, LIBUSB_ERROR_IO on a short read, otherwise a status.
    virtual int ControlIn(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                          std::uint16_t index, std::uint8_t* data, std::uint16_t length) = 0;

    // After the reset release: waits until the adapter at port has left the
    // bus and then any device (any ID) is present at the same port. Gives
    // that device, or nullopt when it was not seen within timeout.
    virtual std::optional<DeviceSeen> WaitForReturn(const std::string& port,
                                                    std::chrono::milliseconds timeout) = 0;

    // After a request to the open adapter failed: true when the adapter has
    // left the bus, or leaves it within timeout; false while it is still
    // there. The default looks at List every LeavePollInterval: the adapter
    // has left when none is at its port with its address. True when nothing
    // is open.
    virtual bool LeavesBus(std::chrono::milliseconds timeout);
    static constexpr std::chrono::milliseconds LeavePollInterval{50};

    // A short description of a status code.
    virtual std::string Describe(int status) const = 0;
};

// The real backend over libusb-1.0.
std::unique_ptr<UsbIo> MakeLibUsbIo();

} // namespace vemo
