#pragma once

#include "usb/RequestLog.h"
#include "usb/UsbIo.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vemo {

// A model of the adapter's EZ-USB controller (AN21xx family) as the host
// sees it before any firmware runs: 64 KiB of memory written through the
// firmware-load request 0xA0 (OUT writes, IN reads back while the 8051 is
// held), and the CPUCS register that holds or releases the 8051. Nothing runs
// on the simulated 8051; OnCpuStart lets a test or a CPU simulator take over
// when the reset is released.
//
// Every call of Handle and HandleIn is appended to Log, in order, as an Out
// or In request with the status it got, also the failed and the refused
// ones: an OUT request with the bytes it sent, an IN request with the bytes
// the adapter answered (none when it failed). Fault positions count from 0
// and are positions in Log: request n is Log[n]. Without Log.KeepData the log
// holds no data stages, for a caller that records them itself.
class SimAdapter {
public:
    static constexpr std::size_t MemorySize = 65536;

    // Power-up state: memory all 0, CPUCS = 1 (8051 held in reset), present,
    // empty log, no faults.
    SimAdapter();

    // Back to the power-up state. Faults and the log are cleared as well.
    void PowerUp();

    // Serves one control OUT request. Returns Ok when it was applied, else:
    //   NoDevice             the adapter is gone (unplugged or disappeared);
    //   the injected status  a fault is set for this request position;
    //   Pipe                 not a firmware-load request (bmRequestType 0x40,
    //                        bRequest 0xA0), or the write would run past
    //                        0xFFFF: the chip stalls and writes nothing.
    //                        Writes never wrap around to address 0.
    //   DropOffAtCpuStart's  for the release, which is applied all the
    //   status               same.
    // A request that fails writes nothing. wIndex is ignored, as on the chip.
    UsbStatus Handle(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                     const std::uint8_t* data, std::uint16_t length);

    // Serves one control IN request into data. Returns Ok when all length
    // bytes were read, else:
    //   NoDevice             the adapter is gone;
    //   the injected status  a fault is set for this request position;
    //   Pipe                 not a firmware-load read (bmRequestType 0xC0,
    //                        bRequest 0xA0), the read would run past 0xFFFF,
    //                        or the 8051 runs: the load request is only
    //                        served while it is held.
    // A failed read leaves data as it was. CorruptReadAt bytes read wrong.
    UsbStatus HandleIn(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                       std::uint16_t index, std::uint8_t* data, std::uint16_t length);

    // Fault injection.
    // Request n answers status (e.g. UsbStatus::Pipe) and writes nothing.
    void FailRequest(std::size_t n, UsbStatus status) { Failures[n] = status; }
    // Request n answers UsbStatus::Timeout and writes nothing.
    void TimeOutRequest(std::size_t n);
    // Request n is served normally; then the adapter drops off the bus: every
    // later request and every Open answer UsbStatus::NoDevice.
    void DisappearAfter(std::size_t n) { DisappearAfterRequest = n; }
    // A read of address answers value instead of what the memory holds.
    void CorruptReadAt(std::uint16_t address, std::uint8_t value) { ReadCorruptions[address] = value; }
    // The request that releases the reset is applied (and OnCpuStart runs),
    // then the chip drops off the bus to come back as the firmware's device:
    // the request answers status, and the adapter is gone from then on.
    void DropOffAtCpuStart(UsbStatus status) { DropOffStatus = status; }

    // True while CPUCS holds the 8051 in reset (bit 0 set).
    bool CpuHeld() const;
    // Number of times the reset was released (CPUCS bit 0 going from 1 to 0).
    int CpuStarts = 0;

    std::array<std::uint8_t, MemorySize> Memory{};
    RequestLog Log;
    bool Present = true; // false: unplugged, nothing answers
    std::map<std::size_t, UsbStatus> Failures;
    std::optional<std::size_t> DisappearAfterRequest;
    std::map<std::uint16_t, std::uint8_t> ReadCorruptions;
    std::optional<UsbStatus> DropOffStatus;
    // Called after a request that released the reset has been applied.
    std::function<void(SimAdapter&)> OnCpuStart;
    // Called for every request once it has been served and logged (Log[n]
    // holds its answer), before the answer goes back: what a test does here
    // happens while the host waits for that transfer. PowerUp keeps it.
    std::function<void(SimAdapter&, std::size_t n)> AfterRequest;

private:
    // What request `position` gets before the chip looks at it, whichever
    // its direction: nothing from an absent adapter, the injected fault, or
    // nullopt to serve it. Leaves the bus after the request DisappearAfter
    // names.
    std::optional<UsbStatus> BusAnswer(std::size_t position);
};

// A UsbIo backend that drives one SimAdapter, found at Info. Only index 0
// exists: Open(0) gives Ok while the adapter is present, every other index
// and an absent adapter give NoDevice. OpenPort takes Info.Port (also as a
// sysfs path) and the usbfs node of Info.Bus and Info.Address; any other
// name, or an absent adapter, gives NotFound, a name that is none
// InvalidParam. Transfers on a closed link answer NoDevice without reaching
// the adapter. Describe gives libusb's own description of a status
// (UsbStatusDescription). Takes no lock.
class SimUsbIo : public UsbIo {
public:
    explicit SimUsbIo(SimAdapter& adapter) : Adapter(adapter) {}

    // Info while the adapter is present, else nothing.
    std::vector<AdapterInfo> List() override;
    UsbStatus Open(int index) override;
    UsbStatus OpenPort(const DeviceName& device) override;
    void Close() override;
    AdapterInfo OpenedAdapter() const override;
    UsbStatus ControlOut(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                         std::uint16_t index, const std::uint8_t* data, std::uint16_t length) override;
    UsbStatus ControlIn(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                        std::uint16_t index, std::uint8_t* data, std::uint16_t length) override;
    // Returns at once: AfterCpuStart (its Port filled in) when port is
    // Info.Port and the adapter's reset has been released, else nullopt. Every
    // call is recorded in Waits.
    std::optional<DeviceSeen> WaitForReturn(const std::string& port,
                                            std::chrono::milliseconds timeout) override;
    // Returns at once: the simulated adapter leaves as it fails, or not at
    // all. True when it is no longer present or nothing is open. Every call's
    // timeout is recorded in LeaveWaits.
    bool LeavesBus(std::chrono::milliseconds timeout) override;
    std::string Describe(UsbStatus status) const override;

    SimAdapter& Adapter;
    AdapterInfo Info{1, "1-1", 0x0547, 0x2131, UsbStatus::Ok, 1};
    // The device that shows up at the port once the firmware runs; nullopt:
    // none ever does.
    std::optional<DeviceSeen> AfterCpuStart;
    bool IsOpen = false;
    int Opens = 0;      // times Open went from closed to open
    int Closes = 0;     // Close calls that released an open adapter
    int CloseCalls = 0; // every Close call, also on a closed link
    // When set, Open and OpenPort answer this status instead (e.g.
    // UsbStatus::Access for a device that is present but refused to us).
    // Info.Access, when not Ok, does the same.
    std::optional<UsbStatus> OpenStatus;
    struct Wait {
        std::string Port;
        std::chrono::milliseconds Timeout;
    };
    std::vector<Wait> Waits;
    std::vector<std::chrono::milliseconds> LeaveWaits;

private:
    UsbStatus OpenPresent();
};

} // namespace vemo
