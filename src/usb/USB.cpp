/*
 * Writes parameter blocks and firmware into the adapter's memory through a vemo::UsbIo. Connect
 * comes first; SetCpuReset(1) then holds the CPU while WriteLines sends the packed parameters, and
 * UploadFirmware goes last because it ends by releasing the reset. Memory writes, the reset
 * register included, pass through WriteMemory as control transfers, and a failed parameter or
 * firmware write is thrown as EUsbUploadFail.
 */
#include "usb/USB.h"

#include "firmware/IntelHex.h"
#include "hexbuffer/Tovohex.h"
#include "usb/AdapterMap.h"
#include "usb/UsbIo.h"

#include <libusb.h>

#include <array>
#include <cstdio>
#include <utility>

TUsb::TUsb(vemo::UsbIo& io, vemo::SleepFunction sleep) : Io(io), Sleep(std::move(sleep)) {}

TUsb::~TUsb() {
    Disconnect();
}

void TUsb::Connect(int deviceIndex) {
    DeviceIndex = deviceIndex;
    const int status = Io.Open(deviceIndex);
    if (status != 0) {
        Connected = false;
        // Every way of not finding the adapter reads the same, except the one
        // the user can mend: a device that is there but not ours to open.
        throw EUsb(status == LIBUSB_ERROR_ACCESS ? AccessDeniedMessage : NoAdapterMessage);
    }
    Connected = true;
}

void TUsb::Disconnect() {
    // Makes a repeated call do nothing, so the destructor can follow an explicit Disconnect.
    if (!Connected)
        return;
    Io.Close();
    Connected = false;
}

void TUsb::SetCpuReset(std::uint8_t value) {
    const std::uint16_t cpucs = AdapterMap::Cpucs;
    (void)WriteMemory(cpucs, &value, 1);
}

void TUsb::WriteLines(const TovoHex& buffer) {
    const std::size_t lines = buffer.LinesInUse();
    for (std::size_t i = 0; i < lines; ++i) {
        const HexLine& line = buffer[i];
        // The value field of the setup packet is only 16 bits wide.
        const auto address = static_cast<std::uint16_t>(line.Address & 0xFFFF);
        const int status = WriteMemory(address, line.Data, line.ByteCount);
        // Stops at the first refused line; the lines before it are already in the adapter's
        // memory.
        if (status != 0)
            throw EUsbUploadFail(ParameterFailMessage + StatusText(status));
    }
    Pause();
}

std::string TUsb::StatusText(int status) const {
    const std::string description = Io.Describe(status);
    // One byte more than the limit for the terminator; longer text is cut. Status -9 prints as
    // 0xFFFFFFF7.
    std::array<char, StatusTextLimit + 1> text{};
    std::snprintf(text.data(), text.size(), "Error code 0x%08X: %s", static_cast<unsigned>(status),
                  description.c_str());
    return text.data();
}

void TUsb::UploadFirmware(const std::string& firmwareChoice,
                          const std::vector<std::filesystem::path>& firmwareDirs) {
    TIntelHex reader;
    SetCpuReset(1);
    // Loaded before the first record goes out, so a file that fails to load leaves no partial
    // firmware behind.
    reader.LoadFile(FirmwareFileName(firmwareChoice), firmwareDirs);
    for (std::size_t i = 0; i < reader.RecordCount(); ++i) {
        const TIntel_Hex_Record& record = *reader.GetRecord(static_cast<long long>(i));
        const int status = WriteMemory(record.Address, record.Data.data(), record.ByteCount);
        if (status != 0)
            throw EUsbUploadFail(FirmwareFailMessage + StatusText(status));
    }
    Pause();
    // Clearing the reset lets the CPU run, so it must wait until the last record is written.
    SetCpuReset(0);
    Pause();
}

std::string TUsb::FirmwareFileName(const std::string& firmwareChoice) {
    std::string name = "vemo2.hex";
    if (firmwareChoice == "Sliders")
        name = "vemo2_1.hex";
    else if (firmwareChoice == "2nd Joystick")
        name = "vemo2_2.hex";
    return name;
}

int TUsb::WriteMemory(std::uint16_t address, const std::uint8_t* data, std::uint16_t length) {
    return Io.ControlOut(AdapterMap::FirmwareLoadRequestType, AdapterMap::FirmwareLoadRequest, address, 0,
                         data, length);
}

void TUsb::Pause() {
    // Calling an empty std::function would throw; without one the pauses are skipped.
    if (Sleep)
        Sleep(PauseMilliseconds);
}
