#pragma once

#include "usb/UsbIo.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vemo {

// One control request as it reached the simulated adapter.
struct SimRequest {
    std::uint8_t RequestType = 0;
    std::uint8_t Request = 0;
    std::uint16_t Value = 0;
    std::uint16_t Index = 0;
    std::vector<std::uint8_t> Data; // the data stage, wLength bytes
    int Status = 0;                 // what the adapter answered: 0 or a libusb error code
};

// A model of the adapter's EZ-USB controller (AN21xx/FX1 family) as the host
// sees it before any firmware runs: 64 KiB of memory written through the
// firmware-load request 0xA0, and the CPUCS register that holds or releases
// the 8051. Nothing runs on the simulated 8051; OnCpuStart lets a test or a
// CPU simulator take over when the reset is released.
//
// Every call of Handle is appended to Log, in order, with the status it got,
// also the failed and the refused ones. Fault positions count from 0 and are
// positions in Log: request n is Log[n].
class SimAdapter {
public:
    static constexpr std::size_t MemorySize = 65536;

    // Power-up state: memory all 0, CPUCS = 1 (8051 held in reset), present,
    // empty log, no faults.
    SimAdapter();

    // Back to the power-up state. Faults and the log are cleared as well.
    void PowerUp();

    // Serves one control OUT request. Returns 0 when it was applied, else:
    //   LIBUSB_ERROR_NO_DEVICE  the adapter is gone (unplugged or disappeared);
    //   the injected status     a fault is set for this request position;
    //   LIBUSB_ERROR_PIPE       not a firmware-load request (bmRequestType 0x40,
    //                           bRequest 0xA0), or the write would run past
    //                           0xFFFF: the chip stalls and writes nothing.
    //                           Writes never wrap around to address 0.
    // A request that fails writes nothing. wIndex is ignored, as on the chip.
    int Handle(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint16_t index,
               const std::uint8_t* data, std::uint16_t length);

    // Fault injection.
    // Request n answers status (e.g. LIBUSB_ERROR_PIPE) and writes nothing.
    void FailRequest(std::size_t n, int status) { Failures[n] = status; }
    // Request n answers LIBUSB_ERROR_TIMEOUT and writes nothing.
    void TimeOutRequest(std::size_t n);
    // Request n is served normally; then the adapter drops off the bus: every
    // later request and every Open answer LIBUSB_ERROR_NO_DEVICE.
    void DisappearAfter(std::size_t n) { DisappearAfterRequest = n; }

    // True while CPUCS holds the 8051 in reset (bit 0 set).
    bool CpuHeld() const;
    // Number of times the reset was released (CPUCS bit 0 going from 1 to 0).
    int CpuStarts = 0;

    std::array<std::uint8_t, MemorySize> Memory{};
    std::vector<SimRequest> Log;
    bool Present = true; // false: unplugged, nothing answers
    std::map<std::size_t, int> Failures;
    std::optional<std::size_t> DisappearAfterRequest;
    // Called after a request that released the reset has been applied.
    std::function<void(SimAdapter&)> OnCpuStart;
};

// A UsbIo backend that drives one SimAdapter. Only index 0 exists: Open(0)
// gives 0 while the adapter is present, every other index and an absent
// adapter give LIBUSB_ERROR_NO_DEVICE. ControlOut on a closed link answers
// LIBUSB_ERROR_NO_DEVICE without reaching the adapter. Describe gives
// libusb's own description of a status.
class SimUsbIo : public UsbIo {
public:
    explicit SimUsbIo(SimAdapter& adapter) : Adapter(adapter) {}

    int Open(int index) override;
    void Close() override;
    int ControlOut(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                   const std::uint8_t* data, std::uint16_t length) override;
    std::string Describe(int status) const override;

    SimAdapter& Adapter;
    bool IsOpen = false;
    int Opens = 0;  // times Open went from closed to open
    int Closes = 0; // Close calls that released an open adapter
    // When set, Open answers this status instead (e.g. LIBUSB_ERROR_ACCESS for
    // a device that is present but refused to us).
    std::optional<int> OpenStatus;
};

} // namespace vemo
