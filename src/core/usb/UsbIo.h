#pragma once

#include "error/Exception.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vemo {

class CancelToken;

// What a UsbIo call answered: Ok, or why it failed. The values are
// libusb-1.0's error codes, whichever backend is behind the UsbIo, so that a
// status reads the same everywhere (as a number, in hex and by name). A
// backend may answer a code that has no name here; it is kept as it came.
enum class UsbStatus : int {
    Ok = 0,
    Io = -1,           // an input/output error, also a short transfer
    InvalidParam = -2, // a request or a name the backend cannot take
    Access = -3,       // the system refuses the device to us
    NoDevice = -4,     // no device (any more), or nothing open
    NotFound = -5,     // nothing there at that index or port
    Busy = -6,         // someone else holds it
    Timeout = -7,
    Overflow = -8,
    Pipe = -9, // the device stalled the request
    Interrupted = -10,
    NoMemory = -11,
    NotSupported = -12,
    Other = -99,
};

// The status's name as libusb spells it ("LIBUSB_ERROR_PIPE"; Ok is
// "LIBUSB_SUCCESS / LIBUSB_TRANSFER_COMPLETED"), "**UNKNOWN**" for a code
// without one.
const char* UsbStatusName(UsbStatus status);
// libusb's English description of the status ("Pipe error"), "Other error"
// for a code without a name.
const char* UsbStatusDescription(UsbStatus status);
// What the user does about a failed transfer of that status, in words ("the
// adapter stopped answering: unplug it, plug it in and run again"); empty for
// Ok. A code without a name counts as a lost adapter.
const char* UsbStatusAdvice(UsbStatus status);

// One adapter present on the bus, as List reports it.
struct AdapterInfo {
    int Bus = 0;
    std::string Port; // sysfs name: bus, '-', the hub ports from the root down joined by '.', e.g. "1-1.4"
    std::uint16_t Vendor = 0, Product = 0;
    // Ok when this process may open the adapter, otherwise the status Open
    // would give, e.g. UsbStatus::Access.
    UsbStatus Access = UsbStatus::Ok;
    int Address = 0; // the device address on its bus; changes on every plug-in
};

// A device found at a port, whatever its IDs.
struct DeviceSeen {
    std::uint16_t Vendor = 0, Product = 0;
    std::string ProductName; // the device's product string, "" when it gives none
    std::string Port;
};

// An adapter was opened but could not be locked for the run, for another
// reason than another run holding it. Status is the backend's answer.
class ELock : public Exception {
public:
    ELock(std::string message, UsbStatus status)
        : Exception(std::move(message), Reason::Lock), Status(status) {}
    UsbStatus Status;
};

// What a device argument names: a port ("1-1.4", also as the last part of a
// sysfs path such as "/sys/bus/usb/devices/1-1.4"), or a usbfs node
// ("/dev/bus/usb/001/005": bus and address). Parsed once, where the name is
// given, and handed down to the link that opens the adapter.
struct DeviceName {
    std::string Port; // empty for a usbfs node
    int Bus = 0;      // both > 0 for a usbfs node
    int Address = 0;
    std::string Text; // the name as it was given, for messages and transcripts
};

// The name in device (Text holding device as it is), or nullopt when it is
// neither form.
std::optional<DeviceName> ParseDeviceName(const std::string& device);

// True for a well-formed port name: "<bus>-<port>[.<port>...]", numbers only.
bool IsPortName(const std::string& text);

// The one place where the program touches a USB stack. A UsbIo opens one
// adapter at a time and sends vendor control transfers to it. Every call that
// can fail answers a UsbStatus.
class UsbIo {
public:
    virtual ~UsbIo() = default;

    // The adapters present, in the order Open(index) counts them.
    virtual std::vector<AdapterInfo> List() = 0;
    // Opens the index-th adapter present (counting from 0, in a stable order).
    // Returns Ok when it is open, otherwise why not; Busy when another run
    // holds it. A backend that locks the adapter raises ELock when it cannot
    // lock it for another reason.
    virtual UsbStatus Open(int index) = 0;
    // Opens the adapter that device names (see DeviceName): the one at
    // device.Port, or for a usbfs node the one at device.Bus and
    // device.Address. Returns NotFound when no adapter is there.
    virtual UsbStatus OpenPort(const DeviceName& device) = 0;
    // Releases the open adapter, if any. Safe when nothing is open.
    virtual void Close() = 0;
    // What List said of the open adapter; an empty AdapterInfo when nothing
    // is open.
    virtual AdapterInfo OpenedAdapter() const = 0;

    // One control transfer host-to-device with the given setup fields and
    // data stage. Returns Ok when the device took all of it, otherwise why not.
    virtual UsbStatus ControlOut(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                                 std::uint16_t index, const std::uint8_t* data, std::uint16_t length) = 0;
    // One control transfer device-to-host into data. Returns Ok when all
    // length bytes came, Io on a short read, otherwise why not.
    virtual UsbStatus ControlIn(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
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

    // A short description of a status.
    virtual std::string Describe(UsbStatus status) const = 0;

    // The request to stop the run that uses the link; none (the default)
    // outside a run. Once it is made, the link's waits give up early as if
    // their time had run out: Open and OpenPort's wait for another run's
    // claim (Busy), WaitForReturn (nullopt). A link that passes its calls on
    // to another passes this on too. cancel must outlive its use.
    virtual void SetCancel(const CancelToken* cancel) { Cancel_ = cancel; }

protected:
    // Waits up to time, or until the stop is requested (false then).
    bool WaitUnlessCancelled(std::chrono::steady_clock::duration time) const;
    bool CancelRequested() const;

    const CancelToken* Cancel_ = nullptr;
};

// The real backend over libusb-1.0.
std::unique_ptr<UsbIo> MakeLibUsbIo();

} // namespace vemo
