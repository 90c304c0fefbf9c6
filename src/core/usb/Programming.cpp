#include "usb/Programming.h"

#include "buttons/Buttonctrl.h"
#include "controller/Ctrlctrl.h"
#include "curves/Axisctrl.h"
#include "firmware/IntelHex.h"
#include "hexbuffer/Tovohex.h"
#include "usb/AdapterMap.h"
#include "usb/ProgrammedPort.h"
#include "usb/USB.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

namespace vemo {

void SleepMilliseconds(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace {

// Clear, pack from start, write (and read back): one parameter block. A
// failure leaves the block in the buffer.
template <typename Model>
void WriteBlock(TUsb& link, TovoHex& buffer, const Model& model, int start, bool verify) {
    buffer.Clear();
    model.Pack(start, buffer);
    link.WriteLines(buffer);
    if (verify)
        link.VerifyLines(buffer);
}

// "10", "2.5": a timeout in seconds.
std::string Seconds(std::chrono::milliseconds timeout) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(timeout.count()) / 1000.0);
    return text;
}

} // namespace

ProgramResult ProgramAdapter(UsbIo& io, const ParameterSet& parameters, TovoHex& buffer,
                             const std::string& firmwareChoice, const ProgrammingOptions& options) {
    ProgramResult result;
    TUsb link(io, options.Sleep); // disconnects on every way out
    if (options.Device.empty())
        link.Connect(0);
    else
        link.Connect(options.Device);
    result.Adapter = io.OpenedAdapter();
    link.SetCpuReset(1);

    // Y2's table lies below X2's.
    const bool verify = options.Verify;
    WriteBlock(link, buffer, parameters.X1, AdapterMap::AxisX1Table, verify);
    WriteBlock(link, buffer, parameters.Y1, AdapterMap::AxisY1Table, verify);
    WriteBlock(link, buffer, parameters.Y2, AdapterMap::AxisY2Table, verify);
    WriteBlock(link, buffer, parameters.X2, AdapterMap::AxisX2Table, verify);
    WriteBlock(link, buffer, parameters.Buttons, AdapterMap::ButtonMap, verify);
    WriteBlock(link, buffer, parameters.Controller, AdapterMap::ControllerType, verify);
    buffer.Clear();

    // TUsb::UploadFirmware, step by step.
    link.SetCpuReset(1);
    std::optional<TIntelHex> loaded;
    if (options.Firmware == nullptr)
        loaded = TUsb::LoadFirmware(firmwareChoice, options.FirmwareDirs, options.FirmwareFile);
    const TIntelHex& firmware = options.Firmware != nullptr ? *options.Firmware : *loaded;
    result.FirmwarePath = firmware.Path;
    result.FirmwareRecords = firmware.RecordCount();
    link.WriteFirmware(firmware);
    if (verify)
        link.VerifyFirmware(firmware);
    link.StartFirmware();

    if (options.WaitForFirmware) {
        result.Firmware = io.WaitForReturn(result.Adapter.Port, *options.WaitForFirmware);
        if (!result.Firmware)
            throw EUsbNotSeen("Firmware was written to the VEMO-Adapter at " + result.Adapter.Port +
                              ", but its device did not appear within " + Seconds(*options.WaitForFirmware) +
                              " s");
    }
    if (options.RecordPort)
        RecordProgrammedPort(result.Adapter.Port); // never fails the run
    return result;
}

} // namespace vemo
