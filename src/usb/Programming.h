#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class AxisCtrl;
class ButtonCtrl;
class CtrlCtrl;
class TovoHex;

namespace vemo {

class UsbIo;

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
};

// One whole programming run: open the first adapter, hold the 8051 in reset,
// write the six parameter blocks through buffer, write the firmware that
// firmwareChoice (the firmware combo's text) names, release the reset.
// Failures are thrown as EUsb / EUsbUploadFail / EIntelHex exceptions; the
// link is always released.
void ProgramAdapter(UsbIo& io, const ParameterSet& parameters, TovoHex& buffer, const std::string& firmwareChoice,
                    const ProgrammingOptions& options = {});

} // namespace vemo
