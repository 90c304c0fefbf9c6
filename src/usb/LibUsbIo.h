#pragma once

#include "usb/AdapterIds.h"
#include "usb/UsbIo.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct libusb_context;
struct libusb_device_handle;

namespace vemo {

// UsbIo over libusb-1.0.
//
// Open enumerates the devices present whose vendor:product pair is in the ID
// table, orders them by bus number, then by port path (so the order does not
// depend on the device addresses, which change on every plug-in), and opens
// the one at the index. Its status is libusb's:
//   LIBUSB_ERROR_NO_DEVICE      no adapter present at all;
//   LIBUSB_ERROR_NOT_FOUND      adapters present, but none at that index;
//   LIBUSB_ERROR_INVALID_PARAM  a negative index;
//   whatever libusb_init, libusb_get_device_list or libusb_open answered,
//   notably LIBUSB_ERROR_ACCESS for an adapter we may not open.
// The libusb context lives from Open to Close, so every Open sees the devices
// present at that moment.
//
// The firmware-load request goes to the device recipient, which the kernel
// lets through without a claimed interface; nothing is claimed.
class LibUsbIo : public UsbIo {
public:
    static constexpr unsigned TimeoutMs = 1000;

    explicit LibUsbIo(std::span<const UsbId> ids = AdapterUsbIds);
    ~LibUsbIo() override;
    LibUsbIo(const LibUsbIo&) = delete;
    LibUsbIo& operator=(const LibUsbIo&) = delete;

    int Open(int index) override;
    void Close() override;
    // A vendor or standard OUT transfer with a 1000 ms timeout. Returns 0 when
    // the device took every byte; libusb's code on failure; LIBUSB_ERROR_IO
    // when the device took fewer bytes than sent (a short write leaves the
    // adapter's memory half written, which is an I/O failure to the caller);
    // LIBUSB_ERROR_NO_DEVICE when nothing is open; LIBUSB_ERROR_INVALID_PARAM
    // when requestType asks for the device-to-host direction.
    int ControlOut(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                   const std::uint8_t* data, std::uint16_t length) override;
    // libusb's own description of the code (libusb_strerror).
    std::string Describe(int status) const override;

    bool IsOpen() const { return Handle_ != nullptr; }

private:
    struct ContextDeleter {
        void operator()(libusb_context* context) const;
    };
    struct HandleDeleter {
        void operator()(libusb_device_handle* handle) const;
    };

    std::vector<UsbId> Ids_;
    // Declared before the handle: the handle is closed before its context exits.
    std::unique_ptr<libusb_context, ContextDeleter> Context_;
    std::unique_ptr<libusb_device_handle, HandleDeleter> Handle_;
};

} // namespace vemo
