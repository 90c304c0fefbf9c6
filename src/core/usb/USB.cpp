#include "usb/USB.h"

#include "firmware/FirmwareChoice.h"

#include "firmware/IntelHex.h"
#include "hexbuffer/Tovohex.h"
#include "usb/AdapterMap.h"
#include "usb/UsbIo.h"

#include <libusb.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

TUsb::TUsb(vemo::UsbIo& io, vemo::SleepFunction sleep) : Io(io), Sleep(std::move(sleep)) {}

TUsb::~TUsb() {
    Disconnect();
}

void TUsb::Connect(int deviceIndex) {
    Disconnect();
    try {
        Opened(Io.Open(deviceIndex));
    } catch (const vemo::ELock& e) {
        throw EUsb(CannotLockMessage + e.Message());
    }
}

void TUsb::Connect(const std::string& device) {
    Disconnect();
    try {
        Opened(Io.OpenPort(device));
    } catch (const vemo::ELock& e) {
        throw EUsb(CannotLockMessage + e.Message());
    }
}

void TUsb::Opened(int status) {
    switch (status) {
    case 0:
        Connected = true;
        return;
    // Every way of not finding the adapter reads the same.
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND:
    case LIBUSB_ERROR_INVALID_PARAM:
        throw EUsb(NoAdapterMessage);
    // A device that is there but not ours to open: the user can mend that.
    case LIBUSB_ERROR_ACCESS:
        throw EUsb(AccessDeniedMessage);
    case LIBUSB_ERROR_BUSY:
        throw EUsb(BusyMessage);
    default:
        throw EUsb(CannotOpenMessage + Io.Describe(status));
    }
}

void TUsb::Disconnect() {
    if (!Connected)
        return;
    Io.Close();
    Connected = false;
}

void TUsb::SetCpuReset(std::uint8_t value) {
    const int status = WriteMemory(AdapterMap::Cpucs, &value, 1);
    if (status == 0)
        return;
    // A chip that starts its firmware may leave the bus before it has
    // answered the release; any status can come back then. A hold never
    // makes it leave: that one failing always counts.
    const bool release = (value & 1) == 0;
    if (release && (status == LIBUSB_ERROR_NO_DEVICE || Io.LeavesBus(LeaveTimeout)))
        return;
    throw EUsbUploadFail(ResetFailMessage + StatusText(status));
}

void TUsb::WriteLines(const TovoHex& buffer) {
    const std::size_t lines = buffer.LinesInUse();
    for (std::size_t i = 0; i < lines; ++i) {
        const HexLine& line = buffer[i];
        // The value field of the setup packet is only 16 bits wide.
        const auto address = static_cast<std::uint16_t>(line.Address & 0xFFFF);
        const int status = WriteMemory(address, line.Data, line.ByteCount);
        if (status != 0)
            throw EUsbUploadFail(ParameterFailMessage + StatusText(status));
    }
    Pause();
}

void TUsb::VerifyLines(const TovoHex& buffer) {
    const std::size_t lines = buffer.LinesInUse();
    for (std::size_t i = 0; i < lines; ++i) {
        const HexLine& line = buffer[i];
        VerifyMemory(static_cast<std::uint16_t>(line.Address & 0xFFFF), line.Data, line.ByteCount);
    }
}

void TUsb::VerifyMemory(std::uint16_t address, const std::uint8_t* expected, std::uint16_t length) {
    std::array<std::uint8_t, 256> read{};
    if (length > read.size())
        length = read.size();
    const int status = Io.ControlIn(AdapterMap::FirmwareReadRequestType, AdapterMap::FirmwareLoadRequest,
                                    address, 0, read.data(), length);
    if (status != 0)
        throw EUsbUploadFail(VerifyReadFailMessage + StatusText(status));
    for (std::uint16_t k = 0; k < length; ++k) {
        if (read[k] != expected[k]) {
            std::array<char, 64> text{};
            std::snprintf(text.data(), text.size(), "Verify failed at 0x%04X: wrote 0x%02X, read 0x%02X",
                          static_cast<unsigned>(address + k), static_cast<unsigned>(expected[k]),
                          static_cast<unsigned>(read[k]));
            throw EUsbVerify(text.data());
        }
    }
}

std::string TUsb::StatusText(int status) const {
    const std::string description = Io.Describe(status);
    std::array<char, StatusTextLimit + 1> text{};
    std::snprintf(text.data(), text.size(), "Error code 0x%08X: %s", static_cast<unsigned>(status),
                  description.c_str());
    return text.data();
}

void TUsb::UploadFirmware(const std::string& firmwareChoice,
                          const std::vector<std::filesystem::path>& firmwareDirs) {
    SetCpuReset(1);
    const TIntelHex firmware = LoadFirmware(firmwareChoice, firmwareDirs);
    WriteFirmware(firmware);
    StartFirmware();
}

TIntelHex TUsb::LoadFirmware(const std::string& firmwareChoice,
                             const std::vector<std::filesystem::path>& firmwareDirs,
                             const std::filesystem::path& file) {
    TIntelHex reader;
    if (file.empty())
        reader.LoadFile(FirmwareFileName(firmwareChoice), firmwareDirs);
    else
        reader.LoadPath(file);
    return reader;
}

void TUsb::WriteFirmware(const TIntelHex& firmware) {
    for (const TIntel_Hex_Record& record : firmware.Records) {
        const int status = WriteMemory(record.Address, record.Data.data(), record.ByteCount);
        if (status != 0)
            throw EUsbUploadFail(FirmwareFailMessage + StatusText(status));
    }
}

void TUsb::VerifyFirmware(const TIntelHex& firmware) {
    // What the adapter should hold once every record is in: a later record
    // may overwrite part of an earlier one.
    std::vector<std::uint8_t> image(65536);
    for (const TIntel_Hex_Record& record : firmware.Records)
        std::copy_n(record.Data.begin(),
                    std::min<std::size_t>(record.ByteCount, image.size() - record.Address),
                    image.begin() + record.Address);
    for (const TIntel_Hex_Record& record : firmware.Records) {
        const auto length = static_cast<std::uint16_t>(
            std::min<std::size_t>(record.ByteCount, image.size() - record.Address));
        VerifyMemory(record.Address, image.data() + record.Address, length);
    }
}

void TUsb::StartFirmware() {
    Pause();
    SetCpuReset(0);
    Pause();
}

std::string TUsb::FirmwareFileName(const std::string& firmwareChoice) {
    std::string name = "vemo2.hex";
    if (firmwareChoice == vemo::SlidersChoice)
        name = "vemo2_1.hex";
    else if (firmwareChoice == vemo::SecondJoystickChoice)
        name = "vemo2_2.hex";
    return name;
}

int TUsb::WriteMemory(std::uint16_t address, const std::uint8_t* data, std::uint16_t length) {
    return Io.ControlOut(AdapterMap::FirmwareLoadRequestType, AdapterMap::FirmwareLoadRequest, address, 0,
                         data, length);
}

void TUsb::Pause() {
    if (Sleep)
        Sleep(PauseMilliseconds);
}
