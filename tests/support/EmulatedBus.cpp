#include "EmulatedBus.h"
#include "UmockdevRecord.h"

#include "usb/SimAdapter.h"

#include <libusb.h>
#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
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
int UrbStatusFor(UsbStatus status) {
    switch (status) {
    case UsbStatus::Ok:
        return 0;
    case UsbStatus::Pipe:
        return -EPIPE; // the control endpoint stalled
    case UsbStatus::Overflow:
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
    // Interface 0 belongs to one at a time: an open file of the node that
    // claimed it (a usbfs client), or a kernel driver.
    UMockdevIoctlClient* Claimant = nullptr; // set through SetClaimant
    std::string KernelDriver;                // bound now
    std::string MatchingDriver;              // what the kernel binds when asked to
    bool Unconfigured = false;               // no configuration set: no interface at all
    int RefusedClaims = 0;
    std::vector<unsigned long> Ioctls; // every request, in order
    UMockdevIoctlBase* Handler = nullptr;
    std::deque<Urb> Done;      // completed, waiting to be reaped
    std::deque<Urb> InFlight;  // never completed by the device
    std::deque<Urb> Discarded; // cancelled by the host, waiting to be reaped

    ~Node() {
        SetClaimant(nullptr);
        if (Handler != nullptr) {
            g_object_unref(Handler);
        }
    }

    // Holds a reference, so that no later client can have its address.
    void SetClaimant(UMockdevIoctlClient* client) {
        if (client != nullptr) {
            g_object_ref(client);
        }
        if (Claimant != nullptr) {
            g_object_unref(Claimant);
        }
        Claimant = client;
    }

    bool Submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    void Reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    void Discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg);

    // Whoever has interface 0: "usbfs" for a claim through the node, the
    // kernel driver's name, "" when it is free.
    std::string Driver() const { return Claimant != nullptr ? "usbfs" : KernelDriver; }
    // Whether interface ifno exists; when not, a claim is answered ENOENT and
    // the other requests EINVAL, as the kernel does.
    bool HasInterface(unsigned ifno) const { return !Unconfigured && ifno == 0; }
    // 0 or the errno of claiming interface ifno for client.
    int ClaimFor(UMockdevIoctlClient* client, unsigned ifno);
    void Claim(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    void DisconnectClaim(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    void Release(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    void GetDriver(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    void InterfaceIoctl(UMockdevIoctlClient* client, UMockdevIoctlData* arg);

    static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self);
};

// The claims as the kernel's usbfs makes them: per open file of the node (a
// umockdev client), refused with EBUSY while anyone else has the interface,
// dropped when it is released or the device leaves.
int EmulatedBus::Node::ClaimFor(UMockdevIoctlClient* client, unsigned ifno) {
    if (Gone) {
        return ENODEV;
    }
    if (!HasInterface(ifno)) {
        return ENOENT;
    }
    if (Claimant == client) {
        return 0;
    }
    if (!Driver().empty()) {
        ++RefusedClaims;
        return EBUSY;
    }
    SetClaimant(client);
    return 0;
}

namespace {

// The value behind the pointer that an ioctl argument is; nullopt when the
// client's memory could not be read.
template <typename T> std::optional<T> Pointee(UMockdevIoctlData* arg) {
    DataRef data(umockdev_ioctl_data_resolve(arg, 0, sizeof(T), nullptr));
    if (!data) {
        return std::nullopt;
    }
    T value;
    std::memcpy(&value, data->data, sizeof value);
    return value;
}

void Complete(UMockdevIoctlClient* client, int error) {
    umockdev_ioctl_client_complete(client, error == 0 ? 0 : -1, error);
}

} // namespace

void EmulatedBus::Node::Claim(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    const std::optional<unsigned> ifno = Pointee<unsigned>(arg);
    Complete(client, ifno ? ClaimFor(client, *ifno) : EFAULT);
}

void EmulatedBus::Node::DisconnectClaim(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    const std::optional<usbdevfs_disconnect_claim> request = Pointee<usbdevfs_disconnect_claim>(arg);
    if (!request) {
        Complete(client, EFAULT);
        return;
    }
    if (Gone) {
        Complete(client, ENODEV);
        return;
    }
    if (!HasInterface(request->interface)) {
        Complete(client, EINVAL);
        return;
    }
    const std::string bound = Driver();
    if (!bound.empty() && Claimant != client) {
        const bool same = std::strncmp(request->driver, bound.c_str(), sizeof request->driver) == 0;
        if (((request->flags & USBDEVFS_DISCONNECT_CLAIM_IF_DRIVER) != 0 && !same) ||
            ((request->flags & USBDEVFS_DISCONNECT_CLAIM_EXCEPT_DRIVER) != 0 && same)) {
            ++RefusedClaims;
            Complete(client, EBUSY);
            return;
        }
        // Unbinds whoever has it, another usbfs client too.
        KernelDriver.clear();
        SetClaimant(nullptr);
    }
    Complete(client, ClaimFor(client, request->interface));
}

void EmulatedBus::Node::Release(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    const std::optional<unsigned> ifno = Pointee<unsigned>(arg);
    if (!ifno) {
        Complete(client, EFAULT);
    } else if (Gone) {
        Complete(client, ENODEV);
    } else if (!HasInterface(*ifno) || Claimant != client) {
        Complete(client, EINVAL);
    } else {
        SetClaimant(nullptr);
        Complete(client, 0);
    }
}

void EmulatedBus::Node::GetDriver(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    DataRef data(umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_getdriver), nullptr));
    if (!data) {
        Complete(client, EFAULT);
        return;
    }
    usbdevfs_getdriver request;
    std::memcpy(&request, data->data, sizeof request);
    const std::string bound = Driver();
    if (Gone) {
        Complete(client, ENODEV);
    } else if (!HasInterface(request.interface)) {
        Complete(client, EINVAL);
    } else if (bound.empty()) {
        Complete(client, ENODATA);
    } else {
        std::snprintf(request.driver, sizeof request.driver, "%s", bound.c_str());
        umockdev_ioctl_data_update(data.get(), 0, reinterpret_cast<guint8*>(&request), sizeof request);
        Complete(client, 0);
    }
}

// USBDEVFS_IOCTL with USBDEVFS_DISCONNECT (unbind whoever has the interface)
// or USBDEVFS_CONNECT (let a matching kernel driver bind to a free one).
void EmulatedBus::Node::InterfaceIoctl(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    const std::optional<usbdevfs_ioctl> request = Pointee<usbdevfs_ioctl>(arg);
    if (!request) {
        Complete(client, EFAULT);
        return;
    }
    if (Gone) {
        Complete(client, ENODEV);
        return;
    }
    if (request->ifno < 0 || !HasInterface(static_cast<unsigned>(request->ifno))) {
        Complete(client, EINVAL);
        return;
    }
    switch (request->ioctl_code) {
    case USBDEVFS_DISCONNECT:
        if (Driver().empty()) {
            Complete(client, ENODATA);
            return;
        }
        KernelDriver.clear();
        SetClaimant(nullptr);
        Complete(client, 0);
        return;
    case USBDEVFS_CONNECT:
        if (Claimant != nullptr) {
            Complete(client, EBUSY);
            return;
        }
        if (KernelDriver.empty()) {
            KernelDriver = MatchingDriver;
        }
        Complete(client, 0);
        return;
    default:
        Complete(client, ENOTTY);
    }
}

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
    const bool presentBefore = Adapter->Present;
    UsbStatus status = UsbStatus::Ok;
    if ((setup[0] & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN) {
        // The data stage goes back into the client's buffer behind the setup packet.
        std::vector<std::uint8_t> read(length);
        status = Adapter->HandleIn(setup[0], setup[1], value, index, read.data(), length);
        if (status == UsbStatus::Ok && length > 0) {
            umockdev_ioctl_data_update(buffer.get(), LIBUSB_CONTROL_SETUP_SIZE, read.data(), length);
        }
    } else {
        status = Adapter->Handle(setup[0], setup[1], value, index, setup + LIBUSB_CONTROL_SETUP_SIZE, length);
    }
    if (WatchCpuStart && Adapter->CpuStarts != startsBefore) {
        WatchCpuStart = false;
        Bus->Later([node = this] { node->Bus->Reenumerate(*node); });
    } else if (presentBefore && !Adapter->Present) {
        // The model dropped off the bus with this request (DropOffAtCpuStart,
        // DisappearAfter): so does its device, a moment later as the hub
        // would notice.
        Bus->Later([node = this] { node->Bus->Unplug(node->BusNumber, node->Port); });
    }

    if (status == UsbStatus::NoDevice) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return true;
    }
    Urb submitted{std::move(urbData), UrbStatusFor(status),
                  status == UsbStatus::Ok ? std::max(0, length - MissingBytes) : 0};
    if (status == UsbStatus::Timeout) {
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
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    if (request == USBDEVFS_IOCTL) {
        const std::optional<usbdevfs_ioctl> carried = Pointee<usbdevfs_ioctl>(arg);
        node->Ioctls.push_back(carried ? static_cast<unsigned long>(carried->ioctl_code) : request);
    } else {
        node->Ioctls.push_back(request);
    }
    switch (request) {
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
    case USBDEVFS_CLAIMINTERFACE:
        node->Claim(client, arg);
        return TRUE;
    case USBDEVFS_DISCONNECT_CLAIM:
        node->DisconnectClaim(client, arg);
        return TRUE;
    case USBDEVFS_RELEASEINTERFACE:
        node->Release(client, arg);
        return TRUE;
    case USBDEVFS_GETDRIVER:
        node->GetDriver(client, arg);
        return TRUE;
    case USBDEVFS_IOCTL:
        node->InterfaceIoctl(client, arg);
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
        record += "A: product=" + RecordValue(product) + "\\n\n";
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
                node->SetClaimant(nullptr);
                node->KernelDriver.clear();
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

EmulatedBus::Node* EmulatedBus::Find(int bus, int port) {
    // The one plugged last, should a port have seen more than one.
    for (auto it = Nodes_.rbegin(); it != Nodes_.rend(); ++it) {
        if ((*it)->BusNumber == bus && (*it)->Port == port) {
            return it->get();
        }
    }
    throw std::logic_error("no emulated device at " + std::to_string(bus) + "-" + std::to_string(port));
}

void EmulatedBus::BindKernelDriver(int bus, int port, const std::string& driver) {
    std::lock_guard lock(Mutex_);
    Node* node = Find(bus, port);
    node->MatchingDriver = driver;
    node->KernelDriver = driver;
}

std::string EmulatedBus::InterfaceDriver(int bus, int port) {
    std::lock_guard lock(Mutex_);
    return Find(bus, port)->Driver();
}

int EmulatedBus::RefusedClaims(int bus, int port) {
    std::lock_guard lock(Mutex_);
    return Find(bus, port)->RefusedClaims;
}

std::vector<unsigned long> EmulatedBus::Ioctls(int bus, int port) {
    std::lock_guard lock(Mutex_);
    return Find(bus, port)->Ioctls;
}

void EmulatedBus::Unconfigure(int bus, int port) {
    std::lock_guard lock(Mutex_);
    Find(bus, port)->Unconfigured = true;
}

void EmulatedBus::DenyAccess(int bus, int port) {
    std::lock_guard lock(Mutex_);
    Find(bus, port)->Denied = true;
    OpenNodes();
}

void EmulatedBus::OpenToEveryone() {
    std::lock_guard lock(Mutex_);
    OpenNodes();
}

void EmulatedBus::OpenNodes() {
    namespace fs = std::filesystem;
    char* rootText = umockdev_testbed_get_root_dir(Testbed_);
    const fs::path root = rootText;
    g_free(rootText);
    // Every device but a denied one is open to the plain user, as the udev
    // rule would leave it.
    for (auto& node : Nodes_) {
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
