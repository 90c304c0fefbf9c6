#pragma once

#include "usb/UsbIo.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class AxisCtrl;
class ButtonCtrl;
class CtrlCtrl;
class TovoHex;
class TIntelHex;

namespace vemo {

using SleepFunction = std::function<void(int milliseconds)>;

// Blocks the calling thread for the given time.
void SleepMilliseconds(int milliseconds);

// The live parameter set of one programming run.
struct ParameterSet {
    AxisCtrl& X1;
    AxisCtrl& Y1;
    AxisCtrl& X2;
    AxisCtrl& Y2;
    ButtonCtrl& Buttons;
    CtrlCtrl& Controller;
};

struct ProgrammingOptions {
    // Every fixed pause of the run goes through this.
    SleepFunction Sleep = SleepMilliseconds;
    // Where firmware files are looked for, in order. Empty means the default:
    // the running executable's directory, then the installed data directory.
    std::vector<std::filesystem::path> FirmwareDirs;
    // The adapter's port ("1-1.4"), sysfs path or usbfs node; empty: the
    // first adapter present, as the window does.
    std::string Device;
    // Read back every parameter line after its block, and every firmware
    // record before the reset is released.
    bool Verify = false;
    // After the release, wait this long for the firmware's own device to
    // appear at the adapter's port.
    std::optional<std::chrono::milliseconds> WaitForFirmware;
    // When not empty, this firmware file instead of the one firmwareChoice
    // names.
    std::filesystem::path FirmwareFile;
    // A firmware image read already (by a caller that checked it first):
    // written as it stands, and no file is read. Its Path is reported.
    const TIntelHex* Firmware = nullptr;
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
};

// One whole programming run: open the first adapter (or options.Device), hold
// the 8051 in reset, write the six parameter blocks through buffer, write the
// firmware that firmwareChoice (the firmware combo's text) names, release the
// reset. Failures are thrown as EUsb (EUsbUploadFail, EUsbVerify, EUsbNotSeen)
// or EIntelHex exceptions; the link is always released. A reset request
// that fails while the adapter is still there ends the run too
// (EUsbUploadFail); a release answered by the chip leaving the bus does not.
// A failed verify leaves the reset held. The requests sent without Verify are the same
// whatever the other options say.
ProgramResult ProgramAdapter(UsbIo& io, const ParameterSet& parameters, TovoHex& buffer,
                             const std::string& firmwareChoice, const ProgrammingOptions& options = {});

} // namespace vemo
