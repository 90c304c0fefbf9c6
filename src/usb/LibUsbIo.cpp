#include "usb/LibUsbIo.h"

#include <libusb.h>

#include <algorithm>
#include <array>
#include <compare>

namespace vemo {

namespace {

struct DeviceListDeleter {
    void operator()(libusb_device** list) const { libusb_free_device_list(list, 1); }
};
using DeviceList = std::unique_ptr<libusb_device*[], DeviceListDeleter>;

// Where a device sits: its bus, then the hub ports from the root down (USB 3
// allows 7 tiers of hubs below the root port). Both stay the same while the
// device stays in its socket, unlike its address. Port numbers start at 1, so
// the zeros behind a shorter path sort it before the paths that extend it.
struct Location {
    std::array<std::uint8_t, 1 + 8> Key{}; // bus, then ports

    auto operator<=>(const Location&) const = default;
};

struct Candidate {
    Location Where;
    libusb_device* Device; // owned by the device list
};

Location LocationOf(libusb_device* device) {
    Location where;
    where.Key[0] = libusb_get_bus_number(device);
    libusb_get_port_numbers(device, where.Key.data() + 1, static_cast<int>(where.Key.size() - 1));
    return where;
}

} // namespace

void LibUsbIo::ContextDeleter::operator()(libusb_context* context) const {
    libusb_exit(context);
}

void LibUsbIo::HandleDeleter::operator()(libusb_device_handle* handle) const {
    libusb_close(handle);
}

LibUsbIo::LibUsbIo(std::span<const UsbId> ids) : Ids_(ids.begin(), ids.end()) {}

LibUsbIo::~LibUsbIo() {
    Close();
}

int LibUsbIo::Open(int index) {
    Close();
    if (index < 0) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }

    libusb_context* rawContext = nullptr;
    if (const int status = libusb_init(&rawContext); status != 0) {
        return status;
    }
    std::unique_ptr<libusb_context, ContextDeleter> context(rawContext);

    libusb_device** rawList = nullptr;
    const ssize_t count = libusb_get_device_list(context.get(), &rawList);
    if (count < 0) {
        return static_cast<int>(count);
    }
    DeviceList list(rawList);

    std::vector<Candidate> adapters;
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(list[i], &descriptor) != 0) {
            continue;
        }
        const bool known = std::any_of(Ids_.begin(), Ids_.end(), [&](const UsbId& id) {
            return id.Vendor == descriptor.idVendor && id.Product == descriptor.idProduct;
        });
        if (known) {
            adapters.push_back({LocationOf(list[i]), list[i]});
        }
    }
    if (adapters.empty()) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    if (static_cast<std::size_t>(index) >= adapters.size()) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    // Stable: should libusb not know a device's ports, its own order decides.
    std::stable_sort(adapters.begin(), adapters.end(),
                     [](const Candidate& a, const Candidate& b) { return a.Where < b.Where; });

    libusb_device_handle* rawHandle = nullptr;
    if (const int status = libusb_open(adapters[index].Device, &rawHandle); status != 0) {
        return status;
    }
    // The handle keeps its own reference to the device; the list may go.
    Context_ = std::move(context);
    Handle_.reset(rawHandle);
    return 0;
}

void LibUsbIo::Close() {
    Handle_.reset();
    Context_.reset();
}

int LibUsbIo::ControlOut(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                         std::uint16_t index, const std::uint8_t* data, std::uint16_t length) {
    if (!Handle_) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    if ((requestType & LIBUSB_ENDPOINT_DIR_MASK) != LIBUSB_ENDPOINT_OUT) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    // libusb copies an OUT data stage into its own transfer buffer and never
    // writes through this pointer.
    auto* buffer = const_cast<unsigned char*>(data);
    const int sent =
        libusb_control_transfer(Handle_.get(), requestType, request, value, index, buffer, length, TimeoutMs);
    if (sent < 0) {
        return sent;
    }
    return sent == length ? 0 : LIBUSB_ERROR_IO;
}

std::string LibUsbIo::Describe(int status) const {
    return libusb_strerror(status);
}

std::unique_ptr<UsbIo> MakeLibUsbIo() {
    return std::make_unique<LibUsbIo>();
}

} // namespace vemo
