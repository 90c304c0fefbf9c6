/*
 * Plays an adapter in memory. SimUsbIo refuses transfers while nothing is open and passes the
 * others to SimAdapter, which logs each request, lets BusAnswer apply planned faults and
 * departures, then checks the request and moves bytes to or from Memory. A write that clears bit 0
 * of the Cpucs byte counts as a CPU start, and WaitForReturn reports a device only after such a
 * start. Statuses are libusb codes, with 0 for success.
 */
#include "usb/SimAdapter.h"

#include "usb/AdapterMap.h"

#include <libusb.h>

#include <algorithm>

namespace vemo {

SimAdapter::SimAdapter() {
    PowerUp();
}

// Bit 0 of Cpucs is set, so the CPU begins held and the first release counts as a start. Planned
// faults are dropped too, so they must be set after this call; OnCpuStart and KeepData stay as
// they are.
void SimAdapter::PowerUp() {
    Memory.fill(0);
    Memory[AdapterMap::Cpucs] = 1;
    CpuStarts = 0;
    Log.clear();
    Present = true;
    Failures.clear();
    DisappearAfterRequest.reset();
    ReadCorruptions.clear();
    DropOffStatus.reset();
}

void SimAdapter::TimeOutRequest(std::size_t n) {
    FailRequest(n, LIBUSB_ERROR_TIMEOUT);
}

bool SimAdapter::CpuHeld() const {
    return (Memory[AdapterMap::Cpucs] & 1) != 0;
}

SimRequest& SimAdapter::LogRequest(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                                   std::uint16_t index, std::uint16_t length) {
    SimRequest& logged = Log.emplace_back();
    logged.RequestType = requestType;
    logged.Request = request;
    logged.Value = value;
    logged.Index = index;
    logged.Length = length;
    return logged;
}

// An empty result means the request goes on to be served. The order matters: an absent adapter
// answers before any planned fault, and a fault planned for the request after which the adapter
// disappears is still returned, with the adapter gone from the next request on.
std::optional<int> SimAdapter::BusAnswer(std::size_t position) {
    if (!Present) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    if (DisappearAfterRequest && position == *DisappearAfterRequest) {
        Present = false; // served by the caller, then gone
    }
    if (auto fault = Failures.find(position); fault != Failures.end()) {
        return fault->second;
    }
    return std::nullopt;
}

int SimAdapter::Handle(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                       std::uint16_t index, const std::uint8_t* data, std::uint16_t length) {
    // Taken before the entry is added, so the first request is number 0. Refused requests are
    // logged as well and use up a number.
    const std::size_t position = Log.size();
    SimRequest& logged = LogRequest(requestType, request, value, index, length);
    if (KeepData && length > 0 && data != nullptr) {
        logged.Data.assign(data, data + length);
    }
    auto answer = [&](int status) {
        logged.Status = status;
        return status;
    };

    if (const auto refused = BusAnswer(position)) {
        return answer(*refused);
    }
    if (requestType != AdapterMap::FirmwareLoadRequestType || request != AdapterMap::FirmwareLoadRequest) {
        return answer(LIBUSB_ERROR_PIPE);
    }
    // The sum is formed in size_t: value 0xFFFF with length 2 gives 65537 instead of wrapping. A
    // request that does not fit writes nothing.
    if (static_cast<std::size_t>(value) + length > MemorySize || (length > 0 && data == nullptr)) {
        return answer(LIBUSB_ERROR_PIPE);
    }

    // Only a change of bit 0 from 1 to 0 is a start; writing 0 while the CPU already runs is not
    // counted again.
    const bool wasHeld = CpuHeld();
    std::copy_n(data, length, Memory.begin() + value);
    if (wasHeld && !CpuHeld()) {
        ++CpuStarts;
        if (OnCpuStart) {
            OnCpuStart(*this);
        }
        // Checked after the callback, which can therefore still set it. The write has taken effect
        // and the start is counted even though the answer may be an error.
        if (DropOffStatus) {
            Present = false;
            return answer(*DropOffStatus);
        }
    }
    return answer(0);
}

int SimAdapter::HandleIn(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                         std::uint16_t index, std::uint8_t* data, std::uint16_t length) {
    const std::size_t position = Log.size();
    SimRequest& logged = LogRequest(requestType, request, value, index, length);
    auto answer = [&](int status) {
        logged.Status = status;
        return status;
    };

    if (const auto refused = BusAnswer(position)) {
        return answer(*refused);
    }
    // Reads are answered only while the CPU is held, whereas writes are accepted in either state.
    if (requestType != AdapterMap::FirmwareReadRequestType || request != AdapterMap::FirmwareLoadRequest ||
        !CpuHeld()) {
        return answer(LIBUSB_ERROR_PIPE);
    }
    if (static_cast<std::size_t>(value) + length > MemorySize || (length > 0 && data == nullptr)) {
        return answer(LIBUSB_ERROR_PIPE);
    }

    std::copy_n(Memory.begin() + value, length, data);
    // Changes the bytes handed back, not Memory. A read of 16 bytes from 0x100 with a corruption
    // at 0x105 alters data[5].
    for (const auto& [address, wrong] : ReadCorruptions) {
        if (address >= value && address < value + length) {
            data[address - value] = wrong;
        }
    }
    if (KeepData) {
        logged.Data.assign(data, data + length);
    }
    return answer(0);
}

std::vector<AdapterInfo> SimUsbIo::List() {
    if (!Adapter.Present) {
        return {};
    }
    return {Info};
}

int SimUsbIo::OpenPresent() {
    if (OpenStatus) {
        return *OpenStatus;
    }
    if (Info.Access != 0) {
        return Info.Access;
    }
    // Opening again while open succeeds but is not counted, so Opens pairs with Closes.
    if (!IsOpen) {
        IsOpen = true;
        ++Opens;
    }
    return 0;
}

int SimUsbIo::Open(int index) {
    // A forced status comes before the index and presence checks here; OpenPort applies it only
    // once the name has matched a present adapter.
    if (OpenStatus) {
        return *OpenStatus;
    }
    if (index != 0 || !Adapter.Present) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    return OpenPresent();
}

int SimUsbIo::OpenPort(const std::string& device) {
    const std::optional<DeviceName> name = ParseDeviceName(device);
    if (!name) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    // A name without a port is matched by bus and address instead.
    const bool here =
        name->Port.empty() ? name->Bus == Info.Bus && name->Address == Info.Address : name->Port == Info.Port;
    if (!here || !Adapter.Present) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    return OpenPresent();
}

AdapterInfo SimUsbIo::OpenedAdapter() const {
    return IsOpen ? Info : AdapterInfo{};
}

void SimUsbIo::Close() {
    // CloseCalls counts every call, Closes only those that ended an open state.
    ++CloseCalls;
    if (IsOpen) {
        IsOpen = false;
        ++Closes;
    }
}

int SimUsbIo::ControlOut(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                         std::uint16_t index, const std::uint8_t* data, std::uint16_t length) {
    if (!IsOpen) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    return Adapter.Handle(requestType, request, value, index, data, length);
}

int SimUsbIo::ControlIn(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                        std::uint16_t index, std::uint8_t* data, std::uint16_t length) {
    if (!IsOpen) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    return Adapter.HandleIn(requestType, request, value, index, data, length);
}

std::optional<DeviceSeen> SimUsbIo::WaitForReturn(const std::string& port,
                                                  std::chrono::milliseconds timeout) {
    Waits.push_back({port, timeout});
    // Answers at once; the timeout is recorded but not waited for. CpuStarts counts since PowerUp,
    // so a start from before this call is enough.
    if (port != Info.Port || Adapter.CpuStarts == 0 || !AfterCpuStart) {
        return std::nullopt;
    }
    DeviceSeen seen = *AfterCpuStart;
    if (seen.Port.empty()) {
        seen.Port = port;
    }
    return seen;
}

bool SimUsbIo::LeavesBus(std::chrono::milliseconds timeout) {
    LeaveWaits.push_back(timeout);
    return !IsOpen || !Adapter.Present;
}

std::string SimUsbIo::Describe(int status) const {
    return libusb_strerror(status);
}

} // namespace vemo
