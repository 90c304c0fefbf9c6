/*
 * Simulates the EZ-USB adapter and the link to it, so that a programming run can be driven without
 * hardware. A transfer on an open link goes to the adapter, which logs it, lets unplugging and
 * injected faults answer first, then checks the request and touches memory. The held state is not
 * stored apart but read from the CPUCS byte in that memory, so an ordinary write is what starts
 * the 8051. Opening, waiting for a return and leaving the bus all derive from the adapter's
 * presence and start count.
 */
#include "usb/SimAdapter.h"

#include "chip/AdapterMap.h"

#include <algorithm>

namespace vemo {

SimAdapter::SimAdapter() {
    PowerUp();
}

// The hooks OnCpuStart and AfterRequest survive this. CPUCS has to be set after the fill: left at
// 0 the 8051 would count as running, so reads would stall and the first release would not register
// as a start.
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
    FailRequest(n, UsbStatus::Timeout);
}

bool SimAdapter::CpuHeld() const {
    return (Memory[AdapterMap::Cpucs] & 1) != 0;
}

std::optional<UsbStatus> SimAdapter::BusAnswer(std::size_t position) {
    if (!Present) {
        return UsbStatus::NoDevice;
    }
    // No return here: the request that triggers the disappearance still goes on to the fault
    // lookup, so it can be served or fail before the adapter is gone for the next one.
    if (DisappearAfterRequest && position == *DisappearAfterRequest) {
        Present = false; // served by the caller, then gone
    }
    if (auto fault = Failures.find(position); fault != Failures.end()) {
        return fault->second;
    }
    return std::nullopt;
}

UsbStatus SimAdapter::Handle(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                             std::uint16_t index, const std::uint8_t* data, std::uint16_t length) {
    // Taken before the entry is appended, so it equals the index the new entry gets.
    const std::size_t position = Log.size();
    UsbRequest& logged = Log.AddTransfer(UsbRequest::Kind::Out, requestType, request, value, index, length);
    if (length > 0 && data != nullptr) {
        Log.SetData(logged, data, length);
    }
    auto answer = [&](UsbStatus status) {
        logged.Status = status;
        if (AfterRequest) {
            AfterRequest(*this, position);
        }
        return status;
    };

    if (const auto refused = BusAnswer(position)) {
        return answer(*refused);
    }
    if (requestType != AdapterMap::FirmwareLoadRequestType || request != AdapterMap::FirmwareLoadRequest) {
        return answer(UsbStatus::Pipe);
    }
    // A write may end exactly at the top: value 0xFFFF with length 1 gives 65536 and passes,
    // length 2 gives 65537 and stalls.
    if (static_cast<std::size_t>(value) + length > MemorySize || (length > 0 && data == nullptr)) {
        return answer(UsbStatus::Pipe);
    }

    // Sampled before the copy so that only a change from held to running counts. Writing 0 to
    // CPUCS twice gives one start, and a longer write that covers CPUCS can start the 8051 too.
    const bool wasHeld = CpuHeld();
    std::copy_n(data, length, Memory.begin() + value);
    if (wasHeld && !CpuHeld()) {
        ++CpuStarts;
        if (OnCpuStart) {
            OnCpuStart(*this);
        }
        // The memory write and the start count stand even though the host gets a failure status.
        if (DropOffStatus) {
            Present = false;
            return answer(*DropOffStatus);
        }
    }
    return answer(UsbStatus::Ok);
}

UsbStatus SimAdapter::HandleIn(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                               std::uint16_t index, std::uint8_t* data, std::uint16_t length) {
    const std::size_t position = Log.size();
    UsbRequest& logged = Log.AddTransfer(UsbRequest::Kind::In, requestType, request, value, index, length);
    auto answer = [&](UsbStatus status) {
        logged.Status = status;
        if (AfterRequest) {
            AfterRequest(*this, position);
        }
        return status;
    };

    if (const auto refused = BusAnswer(position)) {
        return answer(*refused);
    }
    if (requestType != AdapterMap::FirmwareReadRequestType || request != AdapterMap::FirmwareLoadRequest ||
        !CpuHeld()) {
        return answer(UsbStatus::Pipe);
    }
    if (static_cast<std::size_t>(value) + length > MemorySize || (length > 0 && data == nullptr)) {
        return answer(UsbStatus::Pipe);
    }

    std::copy_n(Memory.begin() + value, length, data);
    // Corruption alters only the returned bytes, not Memory. With value 0x0100 and length 4, an
    // entry at 0x0102 replaces data[2].
    for (const auto& [address, wrong] : ReadCorruptions) {
        if (address >= value && address < value + length) {
            data[address - value] = wrong;
        }
    }
    // Logged after the corruption, so the log shows what the host received.
    Log.SetData(logged, data, length);
    return answer(UsbStatus::Ok);
}

std::vector<AdapterInfo> SimUsbIo::List() {
    if (!Adapter.Present) {
        return {};
    }
    return {Info};
}

UsbStatus SimUsbIo::OpenPresent() {
    if (OpenStatus) {
        return *OpenStatus;
    }
    if (Info.Access != UsbStatus::Ok) {
        return Info.Access;
    }
    // Opening a link that is already open answers Ok without counting again.
    if (!IsOpen) {
        IsOpen = true;
        ++Opens;
    }
    return UsbStatus::Ok;
}

UsbStatus SimUsbIo::Open(int index) {
    if (OpenStatus) {
        return *OpenStatus;
    }
    if (index != 0 || !Adapter.Present) {
        return UsbStatus::NoDevice;
    }
    return OpenPresent();
}

UsbStatus SimUsbIo::OpenPort(const DeviceName& device) {
    const bool here = device.Port.empty() ? device.Bus == Info.Bus && device.Address == Info.Address
                                          : device.Port == Info.Port;
    if (!here || !Adapter.Present) {
        return UsbStatus::NotFound;
    }
    return OpenPresent();
}

AdapterInfo SimUsbIo::OpenedAdapter() const {
    return IsOpen ? Info : AdapterInfo{};
}

void SimUsbIo::Close() {
    ++CloseCalls;
    if (IsOpen) {
        IsOpen = false;
        ++Closes;
    }
}

UsbStatus SimUsbIo::ControlOut(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                               std::uint16_t index, const std::uint8_t* data, std::uint16_t length) {
    // Returning here leaves the log untouched, so requests on a closed link do not shift the fault
    // positions.
    if (!IsOpen) {
        return UsbStatus::NoDevice;
    }
    return Adapter.Handle(requestType, request, value, index, data, length);
}

UsbStatus SimUsbIo::ControlIn(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                              std::uint16_t index, std::uint8_t* data, std::uint16_t length) {
    if (!IsOpen) {
        return UsbStatus::NoDevice;
    }
    return Adapter.HandleIn(requestType, request, value, index, data, length);
}

std::optional<DeviceSeen> SimUsbIo::WaitForReturn(const std::string& port,
                                                  std::chrono::milliseconds timeout) {
    Waits.push_back({port, timeout});
    // CpuStarts lasts until PowerUp, so one release is enough for every later wait.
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
    // IsOpen stays true when the adapter drops off, so OpenedAdapter still supplies the port that
    // TUsb::FirmwareCameUp waits on.
    return !IsOpen || !Adapter.Present;
}

std::string SimUsbIo::Describe(UsbStatus status) const {
    return UsbStatusDescription(status);
}

} // namespace vemo
