#pragma once

#include "firmware/FirmwareImage.h"
#include "parameters/ParameterSet.h"
#include "platform/Sleep.h"
#include "usb/UsbIo.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

class TovoHex;

namespace vemo {

class CancelToken;

struct ProgrammingOptions {
    // Every fixed pause of the run goes through this; with Cancel, the
    // plain SleepMilliseconds waits through it (CancellableSleep).
    SleepFunction Sleep = SleepMilliseconds;
    // When given, asks the run to stop early: it stops before the next
    // request or pause and raises EInterrupted, which says how far it got;
    // its pauses and waits end as soon as the request is made. It must
    // outlive the run.
    const CancelToken* Cancel = nullptr;
    // The adapter by its port ("1-1.4"), sysfs path or usbfs node; empty: the
    // first adapter present, as the window does.
    std::optional<DeviceName> Device;
    // Read back every parameter line after its block, and every firmware
    // record before the reset is released.
    bool Verify = false;
    // After the release, wait this long for the firmware's own device to
    // appear at the adapter's port.
    std::optional<std::chrono::milliseconds> WaitForFirmware;
    // Record the adapter's port as the one programmed once the run succeeded
    // (RecordProgrammedPort). A run that programs nothing real, such as
    // vemoctl's dry run, turns it off.
    bool RecordPort = true;
};

// What a successful run did.
struct ProgramResult {
    AdapterInfo Adapter;                // the adapter programmed
    std::filesystem::path FirmwarePath; // the firmware file written
    std::size_t FirmwareRecords = 0;    // its records, one request each
    std::optional<DeviceSeen> Firmware; // the firmware's device, when waited for
    // Why the adapter's port was not recorded, for the user to see ("not
    // recording the programmed port: ..."); empty when it was, or when it was
    // not to be (RecordPort off, no runtime folder).
    std::string PortRecordWarning;
};

// One whole programming run: open the first adapter (or options.Device), read
// the firmware image (if it is not read yet) before anything is sent, hold the
// 8051 in reset, write the six parameter blocks through buffer, write the
// firmware image through TUsb::UploadFirmware (which holds the reset again and
// releases it). A firmware file error ends the run after the open with no
// request sent. Failures are thrown as EUsb
// (EUsbUploadFail; reason Verify, NotSeen) or EIntelHex exceptions; the link is always released. A reset
// request that fails while the adapter is still there ends the run too (EUsbUploadFail); a release answered
// by the chip leaving the bus does not when its firmware's device comes up at the port within
// TUsb::StartTimeout (see TUsb::SetCpuReset). A failed verify leaves the reset held. The requests sent
// without Verify are the same whatever the other options say. parameters is the caller's own copy, taken when
// the run was asked for; its FirmwareIndex plays no part: firmware names the image.
// A run that options.Cancel stops raises EInterrupted: never within a transfer, the link released as on
// every way out.
ProgramResult ProgramAdapter(UsbIo& io, const ParameterSet& parameters, TovoHex& buffer,
                             const FirmwareImage& firmware, const ProgrammingOptions& options = {});

} // namespace vemo
