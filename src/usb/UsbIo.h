#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vemo {

// The one place where the program touches a USB stack. A UsbIo opens one
// adapter at a time and sends vendor OUT control transfers to it. Status codes
// are 0 for success and libusb's (negative) error codes otherwise, whichever
// backend is behind it.
class UsbIo {
public:
    virtual ~UsbIo() = default;

    // Opens the index-th adapter present (counting from 0, in a stable order).
    // Returns 0 when it is open, otherwise a status code.
    virtual int Open(int index) = 0;
    // Releases the open adapter, if any. Safe when nothing is open.
    virtual void Close() = 0;
    // One control transfer host-to-device with the given setup fields and
    // data stage. Returns 0 when the device took all of it, otherwise a status.
    virtual int ControlOut(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                           std::uint16_t index, const std::uint8_t* data, std::uint16_t length) = 0;
    // A short description of a status code.
    virtual std::string Describe(int status) const = 0;
};

// The real backend over libusb-1.0.
std::unique_ptr<UsbIo> MakeLibUsbIo();

} // namespace vemo
