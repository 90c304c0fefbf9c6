#include "programming/Programming.h"

#include "buttons/Buttonctrl.h"
#include "chip/AdapterMap.h"
#include "controller/Ctrlctrl.h"
#include "curves/Axisctrl.h"
#include "firmware/FirmwareImage.h"
#include "firmware/IntelHex.h"
#include "hexbuffer/Tovohex.h"
#include "platform/Interrupt.h"
#include "programming/ProgrammedPort.h"
#include "usb/USB.h"

#include <chrono>
#include <cstdio>

namespace vemo {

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

// The run's stop request set on the link to the adapter while it lives.
class CancelOnLink {
public:
    CancelOnLink(UsbIo& io, const CancelToken* cancel) : Io(io) { Io.SetCancel(cancel); }
    CancelOnLink(const CancelOnLink&) = delete;
    CancelOnLink& operator=(const CancelOnLink&) = delete;
    ~CancelOnLink() { Io.SetCancel(nullptr); }

private:
    UsbIo& Io;
};

// "10", "2.5": a timeout in seconds.
std::string Seconds(std::chrono::milliseconds timeout) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(timeout.count()) / 1000.0);
    return text;
}

} // namespace

ProgramResult ProgramAdapter(UsbIo& io, const ParameterSet& parameters, TovoHex& buffer,
                             const FirmwareImage& firmware, const ProgrammingOptions& options) {
    ProgramResult result;
    const CancelOnLink cancel(io, options.Cancel);
    TUsb link(io, options.Cancel ? CancellableSleep(options.Sleep, *options.Cancel) : options.Sleep,
              options.Cancel); // disconnects on every way out
    if (options.Device)
        link.Connect(*options.Device);
    else
        link.Connect(0);
    result.Adapter = io.OpenedAdapter();
    // The image is read and checked before the first request that changes the
    // adapter: a missing or broken file leaves the chip running what it runs.
    // Connect comes first so that no adapter is still the failure reported.
    firmware.Get();
    link.SetCpuReset(1);

    // In the adapter map's order: Y2's table lies below X2's.
    const bool verify = options.Verify;
    for (const AdapterMap::ParameterBlock& block : AdapterMap::ParameterBlocks) {
        switch (block.What) {
        case AdapterMap::Parameter::AxisX1:
            WriteBlock(link, buffer, parameters.X1, block.Address, verify);
            break;
        case AdapterMap::Parameter::AxisY1:
            WriteBlock(link, buffer, parameters.Y1, block.Address, verify);
            break;
        case AdapterMap::Parameter::AxisY2:
            WriteBlock(link, buffer, parameters.Y2, block.Address, verify);
            break;
        case AdapterMap::Parameter::AxisX2:
            WriteBlock(link, buffer, parameters.X2, block.Address, verify);
            break;
        case AdapterMap::Parameter::Buttons:
            WriteBlock(link, buffer, parameters.Buttons, block.Address, verify);
            break;
        case AdapterMap::Parameter::ButtonModes:
            break; // packed with the button map, from its address
        case AdapterMap::Parameter::Controller:
            WriteBlock(link, buffer, parameters.Controller, block.Address, verify);
            break;
        }
    }
    buffer.Clear();

    link.UploadFirmware(firmware, verify);
    const TIntelHex& written = firmware.Get();
    result.FirmwarePath = written.Path;
    result.FirmwareRecords = written.RecordCount();

    if (options.WaitForFirmware) {
        result.Firmware = io.WaitForReturn(result.Adapter.Port, *options.WaitForFirmware);
        if (!result.Firmware) {
            link.CheckCancel(); // a wait cut short is no firmware that failed to come
            // The adapter still there as it was: the chip never left the bus
            // for its firmware, which is another failure than a firmware
            // device that does not come.
            bool stayed = false;
            for (const AdapterInfo& present : io.List())
                stayed =
                    stayed || (present.Port == result.Adapter.Port && present.Bus == result.Adapter.Bus &&
                               present.Address == result.Adapter.Address);
            if (stayed)
                throw EUsb("Firmware was written to the VEMO-Adapter at " + result.Adapter.Port +
                               ", but the adapter never left the bus within " +
                               Seconds(*options.WaitForFirmware) + " s: the firmware did not start",
                           Reason::NotSeen);
            throw EUsb("Firmware was written to the VEMO-Adapter at " + result.Adapter.Port +
                           ", but its device did not appear within " + Seconds(*options.WaitForFirmware) +
                           " s",
                       Reason::NotSeen);
        }
    }
    if (options.RecordPort)
        RecordProgrammedPort(result.Adapter.Port, &result.PortRecordWarning); // never fails the run
    return result;
}

} // namespace vemo
