#include "EmulatedBus.h"

#include "usb/SimAdapter.h"

#include <libusb.h>
#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace vemo::test {

namespace {

struct DataUnref {
    void operator()(UMockdevIoctlData* data) const { umockdev_ioctl_data_unref(data); }
};
using DataRef = std::unique_ptr<UMockdevIoctlData, DataUnref>;

// A submitted URB and what its completion is to report.
struct Urb {
    DataRef Data;
    int Status = 0;       // 0 or a negative errno, as the kernel reports it
    int ActualLength = 0; // data stage bytes, without the 8 setup bytes
};

// The errno the kernel's usbfs puts into a URB for what the device did.
int UrbStatusFor(int libusbStatus) {
    switch (libusbStatus) {
    case 0:
        return 0;
    case LIBUSB_ERROR_PIPE:
        return -EPIPE; // the control endpoint stalled
    case LIBUSB_ERROR_OVERFLOW:
        return -EOVERFLOW;
    default:
        return -EPROTO; // a bus error: libusb reports LIBUSB_ERROR_IO
    }
}

// A 16-bit descriptor field as its two bytes in bus order (little-endian), in hex.
std::string LittleEndianHex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x", value & 0xFF, (value >> 8) & 0xFF);
    return text;
}

} // namespace

struct EmulatedBus::Node {
    EmulatedBus* Bus = nullptr;
    SimAdapter* Adapter = nullptr;
    int BusNumber = 0;
    int Port = 0;
    int MissingBytes = 0;
    bool Gone = false;   // off the bus: every submission gets ENODEV
    bool Denied = false; // DenyAccess took every permission off its node
    // ReturnAfterCpuStart: watching for the release, and what comes back.
    bool WatchCpuStart = false;
    std::optional<UsbId> ComeBackAs;
    std::string ComeBackProduct;
    std::chrono::milliseconds Gap{0};
    std::string DevName; // /dev/bus/usb/BBB/DDD
    UMockdevIoctlBase* Handler = nullptr;
    std::deque<Urb> Done;      // completed, waiting to be reaped
    std::deque<Urb> InFlight;  // never completed by the device
    std::deque<Urb> Discarded; // cancelled by the host, waiting to be reaped

    ~Node() {
        if (Handler != nullptr) {
            g_object_unref(Handler);
        }
    }

    bool Submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    void Reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    void Discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg);

    static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self);
};

bool EmulatedBus::Node::Submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    DataRef urbData(umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr));
    if (!urbData) {
        return false;
    }
    const auto* urb = reinterpret_cast<const usbdevfs_urb*>(urbData->data);
    if (urb->type != USBDEVFS_URB_TYPE_CONTROL ||
        urb->buffer_length < static_cast<int>(LIBUSB_CONTROL_SETUP_SIZE)) {
        return false;
    }
    DataRef buffer(umockdev_ioctl_data_resolve(urbData.get(), offsetof(usbdevfs_urb, buffer),
                                               urb->buffer_length, nullptr));
    if (!buffer) {
        return false;
    }

    // The buffer holds the setup packet (multi-byte fields little-endian),
    // then the data stage.
    const std::uint8_t* setup = buffer->data;
    const std::uint16_t value = setup[2] | setup[3] << 8;
    const std::uint16_t index = setup[4] | setup[5] << 8;
    const std::uint16_t length = setup[6] | setup[7] << 8;
    if (static_cast<int>(LIBUSB_CONTROL_SETUP_SIZE) + length > urb->buffer_length) {
        return false;
    }
    if (Gone) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return true;
    }
    const int startsBefore = Adapter->CpuStarts;
    int status = 0;
    if ((setup[0] & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN) {
        // The data stage goes back into the client's buffer behind the setup packet.
        std::vector<std::uint8_t> read(length);
        status = Adapter->HandleIn(setup[0], setup[1], value, index, read.data(), length);
        if (status == 0 && length > 0) {
            umockdev_ioctl_data_update(buffer.get(), LIBUSB_CONTROL_SETUP_SIZE, read.data(), length);
        }
    } else {
        status = Adapter->Handle(setup[0], setup[1], value, index, setup + LIBUSB_CONTROL_SETUP_SIZE, length);
    }
    if (WatchCpuStart && Adapter->CpuStarts != startsBefore) {
        WatchCpuStart = false;
        Bus->Later([node = this] { node->Bus->Reenumerate(*node); });
    }

    if (status == LIBUSB_ERROR_NO_DEVICE) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return true;
    }
    Urb submitted{std::move(urbData), UrbStatusFor(status),
                  status == 0 ? std::max(0, length - MissingBytes) : 0};
    if (status == LIBUSB_ERROR_TIMEOUT) {
        InFlight.push_back(std::move(submitted));
    } else {
        Done.push_back(std::move(submitted));
    }
    umockdev_ioctl_client_complete(client, 0, 0);
    return true;
}

void EmulatedBus::Node::Reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    std::deque<Urb>* from = !Discarded.empty() ? &Discarded : !Done.empty() ? &Done : nullptr;
    if (from == nullptr) {
        umockdev_ioctl_client_complete(client, -1, EAGAIN);
        return;
    }
    Urb urb = std::move(from->front());
    from->pop_front();
    auto* fields = reinterpret_cast<usbdevfs_urb*>(urb.Data->data);
    fields->status = urb.Status;
    fields->actual_length = urb.ActualLength;
    // The argument is a pointer to where the reaped URB's address goes.
    DataRef target(umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr));
    umockdev_ioctl_data_set_ptr(target.get(), 0, urb.Data.get());
    umockdev_ioctl_client_complete(client, 0, 0);
}

void EmulatedBus::Node::Discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    // The argument is the URB's address itself.
    const auto address = reinterpret_cast<gulong>(*reinterpret_cast<void**>(arg->data));
    for (auto it = InFlight.begin(); it != InFlight.end(); ++it) {
        if (it->Data->client_addr == address) {
            it->Status = -ENOENT;
            it->ActualLength = 0;
            Discarded.push_back(std::move(*it));
            InFlight.erase(it);
            umockdev_ioctl_client_complete(client, 0, 0);
            return;
        }
    }
    umockdev_ioctl_client_complete(client, -1, EINVAL);
}

gboolean EmulatedBus::Node::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    auto* node = static_cast<Node*>(self);
    std::lock_guard lock(node->Bus->Mutex_);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    switch (umockdev_ioctl_client_get_request(client)) {
    case USBDEVFS_GET_CAPABILITIES: {
        DataRef capabilities(umockdev_ioctl_data_resolve(arg, 0, sizeof(std::uint32_t), nullptr));
        const std::uint32_t none = 0;
        umockdev_ioctl_data_update(capabilities.get(), 0,
                                   const_cast<guint8*>(reinterpret_cast<const guint8*>(&none)), sizeof none);
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }
    case USBDEVFS_SUBMITURB:
        return node->Submit(client, arg);
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY:
        node->Reap(client, arg);
        return TRUE;
    case USBDEVFS_DISCARDURB:
        node->Discard(client, arg);
        return TRUE;
    default:
        std::fprintf(stderr, "emulated usbfs: unexpected ioctl 0x%lx\n",
                     umockdev_ioctl_client_get_request(client));
        return FALSE;
    }
}

EmulatedBus::EmulatedBus() : Testbed_(umockdev_testbed_new()) {}

EmulatedBus::~EmulatedBus() {
    {
        std::lock_guard lock(JobsMutex_);
        Stopping_ = true;
    }
    JobsChanged_.notify_all();
    if (Worker_.joinable()) {
        Worker_.join();
    }
    Nodes_.clear();
    g_object_unref(Testbed_);
}

bool EmulatedBus::Available() {
    return umockdev_in_mock_environment();
}

void EmulatedBus::Plug(SimAdapter& adapter, UsbId id, int bus, int port) {
    auto node = std::make_unique<Node>();
    node->Bus = this;
    node->Adapter = &adapter;
    node->BusNumber = bus;
    node->Port = port;
    node->Handler = umockdev_ioctl_base_new();
    g_signal_connect_after(node->Handler, "handle-ioctl", G_CALLBACK(Node::OnIoctl), node.get());

    const int address = port + 1; // any address unique on the bus
    char devname[32];
    std::snprintf(devname, sizeof devname, "/dev/bus/usb/%03d/%03d", bus, address);
    node->DevName = devname;
    // The handler must be in place before the device appears.
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(Testbed_, devname, node->Handler, &error)) {
        const std::string message = error != nullptr ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("umockdev_testbed_attach_ioctl: " + message);
    }
    AddDevice(id, bus, port, address, "");
    std::lock_guard lock(Mutex_);
    Nodes_.push_back(std::move(node));
}

void EmulatedBus::AddDevice(UsbId id, int bus, int port, int address, const std::string& product) {
    char devnode[32];
    std::snprintf(devnode, sizeof devnode, "bus/usb/%03d/%03d", bus, address);
    const std::string devname = std::string("/dev/") + devnode;
    // Device descriptor (full speed, vendor class, one configuration), then a
    // configuration with one interface and no endpoints besides endpoint 0.
    const std::string descriptors = "1201100100000040" + LittleEndianHex(id.Vendor) +
                                    LittleEndianHex(id.Product) + "010000000001" +
                                    "0902120001010080320904000000ffffff00";
    std::string record = "P: /devices/" + std::to_string(bus) + "-" + std::to_string(port) + "\n" +
                         "N: " + devnode + "\n" + "E: SUBSYSTEM=usb\n" + "E: DEVTYPE=usb_device\n" +
                         "E: DEVNAME=" + devname + "\n" + "A: busnum=" + std::to_string(bus) + "\\n\n" +
                         "A: devnum=" + std::to_string(address) + "\\n\n" + "A: bConfigurationValue=1\\n\n" +
                         "A: speed=12\\n\n" + "H: descriptors=" + descriptors + "\n";
    if (!product.empty()) {
        record += "A: product=" + product + "\\n\n";
    }
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(Testbed_, record.c_str(), &error)) {
        const std::string message = error != nullptr ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("umockdev_testbed_add_from_string: " + message);
    }
}

void EmulatedBus::RemoveDevice(int bus, int port) {
    const std::string syspath = "/sys/devices/" + std::to_string(bus) + "-" + std::to_string(port);
    umockdev_testbed_remove_device(Testbed_, syspath.c_str());
}

void EmulatedBus::Unplug(int bus, int port) {
    {
        std::lock_guard lock(Mutex_);
        for (auto& node : Nodes_) {
            if (node->BusNumber == bus && node->Port == port) {
                node->Gone = true;
            }
        }
    }
    RemoveDevice(bus, port);
}

void EmulatedBus::ReturnAfterCpuStart(int bus, int port, std::optional<UsbId> comeBackAs, std::string product,
                                      std::chrono::milliseconds gap) {
    std::lock_guard lock(Mutex_);
    for (auto& node : Nodes_) {
        if (node->BusNumber == bus && node->Port == port) {
            node->WatchCpuStart = true;
            node->ComeBackAs = comeBackAs;
            node->ComeBackProduct = product;
            node->Gap = gap;
        }
    }
}

void EmulatedBus::Reenumerate(Node& node) {
    Unplug(node.BusNumber, node.Port);
    std::optional<UsbId> comeBackAs;
    std::string product;
    std::chrono::milliseconds gap{0};
    {
        std::lock_guard lock(Mutex_);
        comeBackAs = node.ComeBackAs;
        product = node.ComeBackProduct;
        gap = node.Gap;
    }
    if (comeBackAs) {
        std::this_thread::sleep_for(gap);
        // A fresh address, as the hub gives a device that enumerates anew.
        AddDevice(*comeBackAs, node.BusNumber, node.Port, 100 + node.Port, product);
    }
}

void EmulatedBus::Later(std::function<void()> job) {
    std::lock_guard lock(JobsMutex_);
    Jobs_.push_back(std::move(job));
    if (!Worker_.joinable()) {
        Worker_ = std::thread([this] { RunJobs(); });
    }
    JobsChanged_.notify_all();
}

void EmulatedBus::RunJobs() {
    std::unique_lock lock(JobsMutex_);
    while (true) {
        JobsChanged_.wait(lock, [this] { return Stopping_ || !Jobs_.empty(); });
        if (Stopping_) {
            return;
        }
        std::function<void()> job = std::move(Jobs_.front());
        Jobs_.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

void EmulatedBus::ShortenTransfers(int bus, int port, int missingBytes) {
    std::lock_guard lock(Mutex_);
    for (auto& node : Nodes_) {
        if (node->BusNumber == bus && node->Port == port) {
            node->MissingBytes = missingBytes;
        }
    }
}

void EmulatedBus::DenyAccess(int bus, int port) {
    namespace fs = std::filesystem;
    std::lock_guard lock(Mutex_);
    char* rootText = umockdev_testbed_get_root_dir(Testbed_);
    const fs::path root = rootText;
    g_free(rootText);
    for (auto& node : Nodes_) {
        if (node->BusNumber == bus && node->Port == port) {
            node->Denied = true;
        }
        // Every other device stays open to the plain user, as the udev rule
        // would leave it.
        fs::permissions(root / node->DevName.substr(1),
                        node->Denied
                            ? fs::perms::none
                            : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    }
    fs::permissions(root, fs::perms::all | fs::perms::sticky_bit);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_socket()) {
            fs::permissions(entry.path(), fs::perms::all);
        }
    }
}

} // namespace vemo::test
