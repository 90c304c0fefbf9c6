#pragma once

#include "error/Exception.h"
#include "platform/Sleep.h"
#include "usb/RunProgress.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

class TovoHex;
class TIntelHex;

namespace vemo {
class FirmwareImage;
}

namespace vemo {
class CancelToken;
class UsbIo;
struct DeviceName;
enum class UsbStatus : int;
} // namespace vemo

// The adapter could not be found or opened; the reason says which way
// (NoAdapter, AccessDenied, Busy, CannotOpen, Lock), or what failed on the
// open link: Transfer (EUsbUploadFail below), Verify (the memory did not read
// back what was written), NotSeen (the firmware's own device did not show up
// after the reset release).
// Status is the backend's status of the failed open or transfer, Ok (0)
// when none failed. Advice is what the user does about it, in words, where
// the link knows more than the status tells; empty: the status's own
// (vemo::AdviceOf).
class EUsb : public Exception {
public:
    EUsb(std::string message, Reason reason, vemo::UsbStatus status = {}, std::string advice = {})
        : Exception(std::move(message), reason), Status(status), Advice(std::move(advice)) {}
    vemo::UsbStatus Status;
    std::string Advice;
};

// A write into the adapter's memory was refused, or a read back of it failed.
class EUsbUploadFail : public EUsb {
public:
    explicit EUsbUploadFail(std::string message, vemo::UsbStatus status = {}, std::string advice = {})
        : EUsb(std::move(message), Reason::Transfer, status, std::move(advice)) {}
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
    static constexpr const char* BusyMessage =
        "VEMO-Adapter found, but another programming run is using it (adapter busy)";
    // Followed by the backend's description of the status.
    static constexpr const char* CannotOpenMessage = "VEMO-Adapter found, but it could not be opened: ";
    // Followed by why the adapter could not be locked for the run.
    static constexpr const char* CannotLockMessage = "VEMO-Adapter found, but it could not be locked: ";
    static constexpr const char* VerifyReadFailMessage = "Verify read failed... ";
    static constexpr const char* ParameterFailMessage = "Parameter set upload failed... ";
    static constexpr const char* FirmwareFailMessage = "Firmware upload failed. ";
    static constexpr const char* ResetFailMessage = "Reset request failed. ";
    // How long a chip whose release failed gets to leave the bus before the
    // failure counts: the kernel sees a device go some time after its last
    // transfer broke off.
    static constexpr std::chrono::milliseconds LeaveTimeout{1000};
    // How long a chip that left the bus with an unanswered release gets to
    // come back at its port as its firmware's device (any device but the
    // loader) before the release counts as failed.
    static constexpr std::chrono::milliseconds StartTimeout{2000};
    // The advice of a release after which the chip left the bus and its
    // firmware's device did not come.
    static constexpr const char* LeftBeforeStartAdvice =
        "the adapter left the bus before its 8051 was started: plug it in and run again";
    static constexpr std::size_t StatusTextLimit = 49;

    // sleep takes every fixed pause; an empty function makes no pause.
    // cancel, when given, is looked at before every request and before and
    // after every pause (CheckCancel); it must outlive the link.
    explicit TUsb(vemo::UsbIo& io, vemo::SleepFunction sleep = vemo::SleepMilliseconds,
                  const vemo::CancelToken* cancel = nullptr);
    TUsb(const TUsb&) = delete;
    TUsb& operator=(const TUsb&) = delete;
    // Disconnects; sends nothing.
    ~TUsb();

    // Opens the deviceIndex-th adapter present. Raises EUsb with
    // NoAdapterMessage when there is none, AccessDeniedMessage when the
    // adapter is there but the system refuses it to us, BusyMessage when
    // another run holds it, CannotOpenMessage with the backend's description
    // for any other failure to open it, CannotLockMessage with the reason
    // when the backend cannot lock the adapter for the run.
    void Connect(int deviceIndex);
    // The same for the adapter that device names (a port such as "1-1.4", its
    // sysfs path, or its usbfs node).
    void Connect(const vemo::DeviceName& device);
    // Releases the adapter; does nothing on an unconnected link.
    void Disconnect();

    // One-byte write to CPUCS: 1 holds the 8051 in reset, 0 lets it run.
    // Raises EUsbUploadFail (ResetFailMessage and the status text) when the
    // request fails and the adapter is still there. A release that is not
    // answered Ok, after which the chip has left the bus (the request
    // answered UsbStatus::NoDevice, or the link sees it gone within
    // LeaveTimeout), has done what we asked only when a device other than
    // the loader (the open adapter's IDs, or any of AdapterUsbIds) appears at
    // the adapter's port within StartTimeout (UsbIo::WaitForReturn): the
    // chip re-enumerated as its firmware's device, and this returns
    // normally. Otherwise it raises EUsbUploadFail with the advice
    // LeftBeforeStartAdvice, or, when the request came right after a
    // firmware record that let the 8051 run, the advice naming that record.
    void SetCpuReset(std::uint8_t value);

    // Writes the lines in use of buffer, one request each, then pauses 70 ms.
    // Raises EUsbUploadFail at the first refused line; nothing after it is
    // sent and there is no pause.
    void WriteLines(const TovoHex& buffer);
    // Reads the lines in use of buffer back from the adapter, one IN request
    // each, and compares. Raises EUsb (Verify) "Verify failed at 0x%04X: wrote
    // 0x%02X, read 0x%02X" at the first differing byte, or EUsbUploadFail
    // (VerifyReadFailMessage and the status text) at a failed read; nothing
    // is read after either.
    void VerifyLines(const TovoHex& buffer);

    // "Error code 0x%08X: %s" with the backend's description, at most 49
    // characters.
    std::string StatusText(vemo::UsbStatus status) const;

    // Holds the reset again, takes the image (reading it now if it is not
    // read yet), writes its records in file order, reads them back when
    // verify is set (see VerifyFirmware), pauses, releases the reset, pauses.
    // Raises the reader's EIntelHex errors before anything of the firmware is
    // sent, EUsbUploadFail at the first refused record or a failed reset
    // request, or VerifyFirmware's errors; nothing is sent after a failure.
    void UploadFirmware(const vemo::FirmwareImage& firmware, bool verify = false);
    void UploadFirmware(const TIntelHex& firmware, bool verify = false);
    // The same for the file that firmwareChoice (the firmware combo's text)
    // names, read from firmwareDirs (empty: the default directories) once the
    // reset is held again.
    void UploadFirmware(const std::string& firmwareChoice,
                        const std::vector<std::filesystem::path>& firmwareDirs = {});

    // The steps of UploadFirmware after the hold.
    //
    // Writes the records in file order. Raises EUsbUploadFail at the first
    // refused record; the later ones are not sent. A record that writes
    // CPUCS with bit 0 clear lets the 8051 run the image before it is whole,
    // and the chip may leave the bus for that firmware: when that record, or
    // the transfer right after it (here, in VerifyFirmware or SetCpuReset),
    // fails, the failure's advice says that the image started the 8051
    // itself, and at which line of its file.
    void WriteFirmware(const TIntelHex& firmware);
    // Reads every record back and compares it with what the whole image
    // leaves at its addresses (a later record may overwrite an earlier one).
    // Raises like VerifyLines.
    void VerifyFirmware(const TIntelHex& firmware);
    // Pauses, releases the reset, pauses. Raises as SetCpuReset does; no
    // pause after a failed release.
    void StartFirmware();

    // Raises vemo::EInterrupted with Progress once Cancel has been asked to
    // stop: the run's places between two transfers call it, so that a run
    // never stops within one. Connect raises it also for an open that failed
    // after the request (a wait for another run's claim cut short).
    void CheckCancel() const;

    bool Connected = false;
    vemo::UsbIo& Io;
    vemo::SleepFunction Sleep;
    const vemo::CancelToken* Cancel = nullptr;
    // What the adapter has taken so far: the hold, the lines of each
    // WriteLines, the firmware's records, the release.
    vemo::RunProgress Progress;

private:
    // Sends one write; one that goes through forgets ImageStarted.
    vemo::UsbStatus WriteMemory(std::uint16_t address, const std::uint8_t* data, std::uint16_t length);
    // Whether the firmware's own device came up at the open adapter's port.
    bool FirmwareCameUp();
    // Reads length bytes at address back and compares them with expected.
    void VerifyMemory(std::uint16_t address, const std::uint8_t* expected, std::uint16_t length);
    void Opened(vemo::UsbStatus status);
    void Pause();

    // The advice for a failure of the next transfer when the last one was a
    // firmware record that let the 8051 run; empty otherwise.
    std::string ImageStarted;
};

namespace vemo {

// What the user does about a failed open or transfer, in words: the
// failure's own Advice, else the status's (UsbStatusAdvice; empty for Ok).
std::string AdviceOf(const EUsb& error);

// What the user does when no adapter is found, in words, where the system
// needs a step of the user's before libusb sees one (the failure's Advice);
// empty where it needs none.
std::string NoAdapterAdvice();

} // namespace vemo
