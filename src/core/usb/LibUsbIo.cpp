#include "usb/LibUsbIo.h"

#include <libusb.h>

#include <algorithm>
#include <array>
#include <compare>
#include <fstream>
#include <optional>

namespace vemo {

std::string UsbBackendVersion() {
    const libusb_version* version = libusb_get_version();
    std::string text = std::to_string(version->major) + "." + std::to_string(version->minor) + "." +
                       std::to_string(version->micro) + "." + std::to_string(version->nano);
    if (version->rc != nullptr)
        text += version->rc;
    return text;
}

// A UsbStatus is libusb's code as it stands.
static_assert(static_cast<int>(UsbStatus::Ok) == LIBUSB_SUCCESS);
static_assert(static_cast<int>(UsbStatus::Io) == LIBUSB_ERROR_IO);
static_assert(static_cast<int>(UsbStatus::InvalidParam) == LIBUSB_ERROR_INVALID_PARAM);
static_assert(static_cast<int>(UsbStatus::Access) == LIBUSB_ERROR_ACCESS);
static_assert(static_cast<int>(UsbStatus::NoDevice) == LIBUSB_ERROR_NO_DEVICE);
static_assert(static_cast<int>(UsbStatus::NotFound) == LIBUSB_ERROR_NOT_FOUND);
static_assert(static_cast<int>(UsbStatus::Busy) == LIBUSB_ERROR_BUSY);
static_assert(static_cast<int>(UsbStatus::Timeout) == LIBUSB_ERROR_TIMEOUT);
static_assert(static_cast<int>(UsbStatus::Overflow) == LIBUSB_ERROR_OVERFLOW);
static_assert(static_cast<int>(UsbStatus::Pipe) == LIBUSB_ERROR_PIPE);
static_assert(static_cast<int>(UsbStatus::Interrupted) == LIBUSB_ERROR_INTERRUPTED);
static_assert(static_cast<int>(UsbStatus::NoMemory) == LIBUSB_ERROR_NO_MEM);
static_assert(static_cast<int>(UsbStatus::NotSupported) == LIBUSB_ERROR_NOT_SUPPORTED);
static_assert(static_cast<int>(UsbStatus::Other) == LIBUSB_ERROR_OTHER);

namespace {

// libusb's code (a libusb_error, or a negative byte count) as a status.
UsbStatus StatusOf(int code) {
    return static_cast<UsbStatus>(code);
}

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

// One device present.
struct Entry {
    Location Where;
    libusb_device* Device = nullptr; // owned by the device list
    AdapterInfo Info;                // Access not filled in
    bool Adapter = false;            // its IDs are in the table
};

// The sysfs name of the port behind a location: "1-1.4". Empty for a root
// hub, which sits at no port.
std::string PortName(const Location& where, int ports) {
    if (ports <= 0) {
        return "";
    }
    std::string name = std::to_string(where.Key[0]);
    for (int i = 0; i < ports; ++i) {
        name += i == 0 ? '-' : '.';
        name += std::to_string(where.Key[1 + i]);
    }
    return name;
}

// The product string the kernel read from the device, "" when there is none.
std::string SysfsProduct(const std::string& port) {
    std::ifstream file("/sys/bus/usb/devices/" + port + "/product");
    std::string name;
    std::getline(file, name);
    return name;
}

} // namespace

// One fresh look at the bus: a context of its own and the devices it listed.
struct LibUsbIo::Bus {
    std::unique_ptr<libusb_context, ContextDeleter> Context;
    DeviceList List;
    std::vector<Entry> Devices;       // by location; the root hubs left out
    UsbStatus Status = UsbStatus::Ok; // or why the bus could not be listed

    explicit Bus(const std::vector<UsbId>& ids) {
        libusb_context* rawContext = nullptr;
        if (Status = StatusOf(libusb_init(&rawContext)); Status != UsbStatus::Ok) {
            return;
        }
        Context.reset(rawContext);
        libusb_device** rawList = nullptr;
        const ssize_t count = libusb_get_device_list(Context.get(), &rawList);
        if (count < 0) {
            Status = StatusOf(static_cast<int>(count));
            return;
        }
        List.reset(rawList);
        for (ssize_t i = 0; i < count; ++i) {
            libusb_device_descriptor descriptor{};
            if (libusb_get_device_descriptor(List[i], &descriptor) != 0) {
                continue;
            }
            Entry entry;
            entry.Device = List[i];
            entry.Where.Key[0] = libusb_get_bus_number(List[i]);
            const int ports = libusb_get_port_numbers(List[i], entry.Where.Key.data() + 1,
                                                      static_cast<int>(entry.Where.Key.size() - 1));
            entry.Info.Port = PortName(entry.Where, ports);
            if (entry.Info.Port.empty()) {
                continue;
            }
            entry.Info.Bus = entry.Where.Key[0];
            entry.Info.Address = libusb_get_device_address(List[i]);
            entry.Info.Vendor = descriptor.idVendor;
            entry.Info.Product = descriptor.idProduct;
            entry.Adapter = std::any_of(ids.begin(), ids.end(), [&](const UsbId& id) {
                return id.Vendor == descriptor.idVendor && id.Product == descriptor.idProduct;
            });
            Devices.push_back(std::move(entry));
        }
        // Stable: should libusb not know a device's ports, its own order decides.
        std::stable_sort(Devices.begin(), Devices.end(),
                         [](const Entry& a, const Entry& b) { return a.Where < b.Where; });
    }

    // Positions in Devices of the adapters, in their order.
    std::vector<std::size_t> Adapters() const {
        std::vector<std::size_t> adapters;
        for (std::size_t i = 0; i < Devices.size(); ++i) {
            if (Devices[i].Adapter) {
                adapters.push_back(i);
            }
        }
        return adapters;
    }

    // The device at port, if any.
    std::optional<std::size_t> At(const std::string& port) const {
        for (std::size_t i = 0; i < Devices.size(); ++i) {
            if (Devices[i].Info.Port == port) {
                return i;
            }
        }
        return std::nullopt;
    }
};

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

std::vector<AdapterInfo> LibUsbIo::List() {
    const Bus bus(Ids_);
    std::vector<AdapterInfo> adapters;
    for (const std::size_t i : bus.Adapters()) {
        const Entry& entry = bus.Devices[i];
        AdapterInfo info = entry.Info;
        libusb_device_handle* handle = nullptr;
        info.Access = StatusOf(libusb_open(entry.Device, &handle));
        if (handle != nullptr) {
            libusb_close(handle);
        }
        adapters.push_back(std::move(info));
    }
    return adapters;
}

UsbStatus LibUsbIo::Open(int index) {
    Close();
    if (index < 0) {
        return UsbStatus::InvalidParam;
    }
    Bus bus(Ids_);
    if (bus.Status != UsbStatus::Ok) {
        return bus.Status;
    }
    const std::vector<std::size_t> adapters = bus.Adapters();
    if (adapters.empty()) {
        return UsbStatus::NoDevice;
    }
    if (static_cast<std::size_t>(index) >= adapters.size()) {
        return UsbStatus::NotFound;
    }
    return OpenAt(bus, adapters[index]);
}

UsbStatus LibUsbIo::OpenPort(const DeviceName& device) {
    Close();
    Bus bus(Ids_);
    if (bus.Status != UsbStatus::Ok) {
        return bus.Status;
    }
    for (const std::size_t i : bus.Adapters()) {
        const AdapterInfo& info = bus.Devices[i].Info;
        const bool named = device.Port.empty() ? info.Bus == device.Bus && info.Address == device.Address
                                               : info.Port == device.Port;
        if (named) {
            return OpenAt(bus, i);
        }
    }
    return UsbStatus::NotFound;
}

int LibUsbIo::Claim(libusb_device_handle* handle, std::chrono::steady_clock::time_point deadline) const {
    // With the automatic detach the claim unbinds a kernel driver in the same
    // step (the claim of another usbfs opener stays), and the release binds
    // it again. Platforms without it give LIBUSB_ERROR_NOT_SUPPORTED.
    (void)libusb_set_auto_detach_kernel_driver(handle, 1);
    while (true) {
        const int status = libusb_claim_interface(handle, 0);
        if (status != LIBUSB_ERROR_BUSY) {
            return status;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline || !WaitUnlessCancelled(std::min<std::chrono::steady_clock::duration>(
                                   RetryInterval, deadline - now))) {
            return status;
        }
    }
}

UsbStatus LibUsbIo::OpenAt(Bus& bus, std::size_t chosen) {
    const Entry& entry = bus.Devices[chosen];
    libusb_device_handle* rawHandle = nullptr;
    if (const int status = libusb_open(entry.Device, &rawHandle); status != 0) {
        return StatusOf(status);
    }
    std::unique_ptr<libusb_device_handle, HandleDeleter> handle(rawHandle);
    switch (const int claim = Claim(handle.get(), std::chrono::steady_clock::now() + LockTimeout)) {
    case 0:
        break;
    case LIBUSB_ERROR_BUSY:
        return UsbStatus::Busy;
    // Gone from the bus, most likely because the run that held it started
    // the firmware at this port.
    case LIBUSB_ERROR_NO_DEVICE:
        return UsbStatus::NotFound;
    default:
        throw ELock(std::string("claiming its interface 0 failed: ") + libusb_strerror(claim),
                    StatusOf(claim));
    }
    // The handle keeps its own reference to the device; the list may go,
    // since its context outlives it.
    Context_ = std::move(bus.Context);
    Handle_ = std::move(handle);
    Opened_ = entry.Info;
    return UsbStatus::Ok;
}

void LibUsbIo::Close() {
    if (Handle_) {
        // Binds a kernel driver that the claim unbound; the claim itself goes
        // with the handle in any case, and a chip that has left the bus
        // answers LIBUSB_ERROR_NO_DEVICE.
        (void)libusb_release_interface(Handle_.get(), 0);
    }
    Handle_.reset();
    Context_.reset();
    Opened_ = {};
}

AdapterInfo LibUsbIo::OpenedAdapter() const {
    return Opened_;
}

UsbStatus LibUsbIo::ControlOut(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                               std::uint16_t index, const std::uint8_t* data, std::uint16_t length) {
    if (!Handle_) {
        return UsbStatus::NoDevice;
    }
    if ((requestType & LIBUSB_ENDPOINT_DIR_MASK) != LIBUSB_ENDPOINT_OUT) {
        return UsbStatus::InvalidParam;
    }
    // libusb copies an OUT data stage into its own transfer buffer and never
    // writes through this pointer.
    auto* buffer = const_cast<unsigned char*>(data);
    const int sent =
        libusb_control_transfer(Handle_.get(), requestType, request, value, index, buffer, length, TimeoutMs);
    if (sent < 0) {
        return StatusOf(sent);
    }
    return sent == length ? UsbStatus::Ok : UsbStatus::Io;
}

UsbStatus LibUsbIo::ControlIn(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                              std::uint16_t index, std::uint8_t* data, std::uint16_t length) {
    if (!Handle_) {
        return UsbStatus::NoDevice;
    }
    if ((requestType & LIBUSB_ENDPOINT_DIR_MASK) != LIBUSB_ENDPOINT_IN) {
        return UsbStatus::InvalidParam;
    }
    const int got =
        libusb_control_transfer(Handle_.get(), requestType, request, value, index, data, length, TimeoutMs);
    if (got < 0) {
        return StatusOf(got);
    }
    return got == length ? UsbStatus::Ok : UsbStatus::Io;
}

std::optional<DeviceSeen> LibUsbIo::WaitForReturn(const std::string& port,
                                                  std::chrono::milliseconds timeout) {
    // The device that has to go first: the open adapter, or what is at the
    // port now. Nothing there: whatever comes is the one.
    int leaving = 0;
    if (Opened_.Port == port) {
        leaving = Opened_.Address;
    } else if (const Bus now(Ids_); now.Status == UsbStatus::Ok) {
        if (const std::optional<std::size_t> at = now.At(port)) {
            leaving = now.Devices[*at].Info.Address;
        }
    }

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!CancelRequested()) {
        const Bus bus(Ids_);
        if (bus.Status == UsbStatus::Ok) {
            const std::optional<std::size_t> at = bus.At(port);
            if (!at) {
                leaving = 0; // gone: the next device at the port is the firmware's
            } else if (bus.Devices[*at].Info.Address != leaving) {
                const AdapterInfo& info = bus.Devices[*at].Info;
                return DeviceSeen{info.Vendor, info.Product, SysfsProduct(port), port};
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return std::nullopt;
        }
        WaitUnlessCancelled(std::min<std::chrono::steady_clock::duration>(PollInterval, deadline - now));
    }
    return std::nullopt;
}

std::string LibUsbIo::Describe(UsbStatus status) const {
    return libusb_strerror(static_cast<int>(status));
}

std::unique_ptr<UsbIo> MakeLibUsbIo() {
    return std::make_unique<LibUsbIo>();
}

} // namespace vemo
