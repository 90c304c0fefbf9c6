#include "usb/Programming.h"

#include "buttons/Buttonctrl.h"
#include "controller/Ctrlctrl.h"
#include "curves/Axisctrl.h"
#include "hexbuffer/Tovohex.h"
#include "usb/AdapterMap.h"
#include "usb/USB.h"

#include <chrono>
#include <thread>

namespace vemo {

void SleepMilliseconds(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace {

// Clear, pack from start, write: one parameter block. A failure leaves the
// block in the buffer.
template <typename Model> void WriteBlock(TUsb& link, TovoHex& buffer, const Model& model, int start) {
    buffer.Clear();
    model.Pack(start, buffer);
    link.WriteLines(buffer);
}

} // namespace

void ProgramAdapter(UsbIo& io, const ParameterSet& parameters, TovoHex& buffer,
                    const std::string& firmwareChoice, const ProgrammingOptions& options) {
    TUsb link(io, options.Sleep); // disconnects on every way out
    link.Connect(0);
    link.SetCpuReset(1);

    // Y2's table lies below X2's.
    WriteBlock(link, buffer, parameters.X1, AdapterMap::AxisX1Table);
    WriteBlock(link, buffer, parameters.Y1, AdapterMap::AxisY1Table);
    WriteBlock(link, buffer, parameters.Y2, AdapterMap::AxisY2Table);
    WriteBlock(link, buffer, parameters.X2, AdapterMap::AxisX2Table);
    WriteBlock(link, buffer, parameters.Buttons, AdapterMap::ButtonMap);
    WriteBlock(link, buffer, parameters.Controller, AdapterMap::ControllerType);
    buffer.Clear();

    link.UploadFirmware(firmwareChoice, options.FirmwareDirs);
}

} // namespace vemo
