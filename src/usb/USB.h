#pragma once

#include "platform/Exception.h"
#include "usb/Programming.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class TovoHex;

namespace vemo {
class UsbIo;
}

// The adapter could not be found or opened.
class EUsb : public Exception {
public:
    using Exception::Exception;
};

// A write into the adapter's memory was refused.
class EUsbUploadFail : public EUsb {
public:
    using EUsb::EUsb;
};

// The link to one adapter for one programming run. Every write is the EZ-USB
// firmware-load request 0xA0 into the adapter's memory. The link holds no
// state of the adapter: disconnecting neither holds nor releases the 8051.
class TUsb {
public:
    static constexpr int PauseMilliseconds = 70;
    static constexpr const char* NoAdapterMessage = "No VEMO-Adapter connected!";
    static constexpr const char* AccessDeniedMessage =
        "VEMO-Adapter found, but access to it was denied. Install the udev rule (see README)!";
    static constexpr const char* ParameterFailMessage = "Parameter set upload failed... ";
    static constexpr const char* FirmwareFailMessage = "Firmware upload failed. ";
    static constexpr std::size_t StatusTextLimit = 49;

    // sleep takes every fixed pause; an empty function makes no pause.
    explicit TUsb(vemo::UsbIo& io, vemo::SleepFunction sleep = vemo::SleepMilliseconds);
    TUsb(const TUsb&) = delete;
    TUsb& operator=(const TUsb&) = delete;
    // Disconnects; sends nothing.
    ~TUsb();

    // Opens the deviceIndex-th adapter present. Raises EUsb with
    // NoAdapterMessage, or AccessDeniedMessage when the adapter is there but
    // the system refuses it to us.
    void Connect(int deviceIndex);
    // Releases the adapter; does nothing on an unconnected link.
    void Disconnect();

    // One-byte write to CPUCS: 1 holds the 8051 in reset, 0 lets it run. A
    // failure is not reported; a chip that drops off the bus to re-enumerate
    // after the release has done what we asked.
    void SetCpuReset(std::uint8_t value);

    // Writes the lines in use of buffer, one request each, then pauses 70 ms.
    // Raises EUsbUploadFail at the first refused line; nothing after it is
    // sent and there is no pause.
    void WriteLines(const TovoHex& buffer);

    // "Error code 0x%08X: %s" with the backend's description, at most 49
    // characters.
    std::string StatusText(int status) const;

    // Holds the reset again, reads the firmware file that firmwareChoice (the
    // firmware combo's text) names from firmwareDirs (empty: the default
    // directories), writes its records in file order, pauses, releases the
    // reset, pauses. Raises the reader's EIntelHex errors before anything of
    // the firmware is sent, or EUsbUploadFail at the first refused record.
    void UploadFirmware(const std::string& firmwareChoice,
                        const std::vector<std::filesystem::path>& firmwareDirs = {});

    // "Sliders" -> "vemo2_1.hex", "2nd Joystick" -> "vemo2_2.hex", any other
    // text -> "vemo2.hex". Exact and case-sensitive.
    static std::string FirmwareFileName(const std::string& firmwareChoice);

    std::int32_t DeviceIndex = 0;
    bool Connected = false;
    vemo::UsbIo& Io;
    vemo::SleepFunction Sleep;

private:
    int WriteMemory(std::uint16_t address, const std::uint8_t* data, std::uint16_t length);
    void Pause();
};
