#include "usb/USB.h"

#include "chip/AdapterMap.h"
#include "firmware/FirmwareImage.h"
#include "firmware/IntelHex.h"
#include "hexbuffer/Tovohex.h"
#include "platform/Interrupt.h"
#include "usb/AdapterIds.h"
#include "usb/UsbIo.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

namespace {

// Whether writing record lets the 8051 run: it writes CPUCS with bit 0 clear.
bool StartsCpu(const TIntel_Hex_Record& record) {
    const std::size_t first = record.Address;
    const std::size_t cpucs = AdapterMap::Cpucs;
    return cpucs >= first && cpucs < first + record.ByteCount && (record.Data[cpucs - first] & 1) == 0;
}

// What the user reads when the chip went with the 8051 that record started.
std::string ImageStartAdvice(const TIntel_Hex_Record& record, std::size_t position) {
    char cpucs[8];
    std::snprintf(cpucs, sizeof cpucs, "0x%04X", static_cast<unsigned>(AdapterMap::Cpucs));
    const std::string where = record.Line > 0 ? "at line " + std::to_string(record.Line)
                                              : "in record " + std::to_string(position + 1);
    return std::string("the firmware image writes CPUCS ") + cpucs + " " + where +
           " and started the 8051 itself: take that record out of the image, then unplug the adapter, plug "
           "it in and run again";
}

} // namespace

TUsb::TUsb(vemo::UsbIo& io, vemo::SleepFunction sleep, const vemo::CancelToken* cancel)
    : Io(io), Sleep(std::move(sleep)), Cancel(cancel) {}

TUsb::~TUsb() {
    Disconnect();
}

void TUsb::Connect(int deviceIndex) {
    Disconnect();
    CheckCancel();
    try {
        Opened(Io.Open(deviceIndex));
    } catch (const Exception& e) {
        if (e.Why() != Reason::Lock)
            throw;
        throw EUsb(CannotLockMessage + e.Message(), Reason::Lock);
    }
}

void TUsb::Connect(const vemo::DeviceName& device) {
    Disconnect();
    CheckCancel();
    try {
        Opened(Io.OpenPort(device));
    } catch (const Exception& e) {
        if (e.Why() != Reason::Lock)
            throw;
        throw EUsb(CannotLockMessage + e.Message(), Reason::Lock);
    }
}

void TUsb::Opened(vemo::UsbStatus status) {
    using vemo::UsbStatus;
    if (status == UsbStatus::Ok) {
        Connected = true;
        return;
    }
    // A wait for another run's claim that the request cut short.
    CheckCancel();
    switch (status) {
    // Every way of not finding the adapter reads the same.
    case UsbStatus::NoDevice:
    case UsbStatus::NotFound:
    case UsbStatus::InvalidParam:
        throw EUsb(NoAdapterMessage, Reason::NoAdapter, {}, vemo::NoAdapterAdvice());
    // A device that is there but not ours to open: the user can mend that.
    case UsbStatus::Access:
        throw EUsb(AccessDeniedMessage, Reason::AccessDenied, status);
    case UsbStatus::Busy:
        throw EUsb(BusyMessage, Reason::Busy, status);
    default:
        throw EUsb(CannotOpenMessage + Io.Describe(status), Reason::CannotOpen, status);
    }
}

void TUsb::Disconnect() {
    // Makes a second call harmless: Connect and the destructor both call this without knowing
    // whether a link is open.
    if (!Connected)
        return;
    Io.Close();
    Connected = false;
}

void TUsb::SetCpuReset(std::uint8_t value) {
    const vemo::UsbStatus status = WriteMemory(AdapterMap::Cpucs, &value, 1);
    if (status == vemo::UsbStatus::Ok)
        return;
    // A chip that starts its firmware may leave the bus before it has
    // answered the release; any status can come back then. A hold never
    // makes it leave: that one failing always counts.
    const bool release = (value & 1) == 0;
    if (release && (status == vemo::UsbStatus::NoDevice || Io.LeavesBus(LeaveTimeout))) {
        // The EZ-USB acknowledges the CPUCS write before the 8051 runs, so a
        // chip that left without answering may have gone before it started
        // (pulled out, a loose contact): it did what we asked only if its
        // firmware's device comes up in its place.
        if (FirmwareCameUp())
            return;
        throw EUsbUploadFail(ResetFailMessage + StatusText(status), status,
                             ImageStarted.empty() ? LeftBeforeStartAdvice : ImageStarted);
    }
    throw EUsbUploadFail(ResetFailMessage + StatusText(status), status, ImageStarted);
}

bool TUsb::FirmwareCameUp() {
    const vemo::AdapterInfo adapter = Io.OpenedAdapter();
    if (adapter.Port.empty())
        return false;
    const std::optional<vemo::DeviceSeen> seen = Io.WaitForReturn(adapter.Port, StartTimeout);
    if (!seen)
        return false;
    const auto loader = [&](std::uint16_t vendor, std::uint16_t product) {
        return seen->Vendor == vendor && seen->Product == product;
    };
    if (loader(adapter.Vendor, adapter.Product))
        return false;
    return std::none_of(std::begin(vemo::AdapterUsbIds), std::end(vemo::AdapterUsbIds),
                        [&](const vemo::UsbId& id) { return loader(id.Vendor, id.Product); });
}

void TUsb::WriteLines(const TovoHex& buffer) {
    const std::size_t lines = buffer.LinesInUse();
    Progress.Lines = 0;
    for (std::size_t i = 0; i < lines; ++i) {
        const HexLine& line = buffer[i];
        // The value field of the setup packet is only 16 bits wide.
        const auto address = static_cast<std::uint16_t>(line.Address & 0xFFFF);
        const vemo::UsbStatus status = WriteMemory(address, line.Data, line.ByteCount);
        if (status != vemo::UsbStatus::Ok)
            throw EUsbUploadFail(ParameterFailMessage + StatusText(status), status);
        ++Progress.Lines;
    }
    ++Progress.LineBlocks;
    Progress.Lines = 0;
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
    CheckCancel();
    std::array<std::uint8_t, 256> read{};
    if (length > read.size())
        length = read.size();
    const vemo::UsbStatus status =
        Io.ControlIn(AdapterMap::FirmwareReadRequestType, AdapterMap::FirmwareLoadRequest, address, 0,
                     read.data(), length);
    if (status != vemo::UsbStatus::Ok)
        throw EUsbUploadFail(VerifyReadFailMessage + StatusText(status), status, ImageStarted);
    ImageStarted.clear();
    for (std::uint16_t k = 0; k < length; ++k) {
        if (read[k] != expected[k]) {
            std::array<char, 64> text{};
            std::snprintf(text.data(), text.size(), "Verify failed at 0x%04X: wrote 0x%02X, read 0x%02X",
                          static_cast<unsigned>(address + k), static_cast<unsigned>(expected[k]),
                          static_cast<unsigned>(read[k]));
            throw EUsb(text.data(), Reason::Verify);
        }
    }
}

std::string TUsb::StatusText(vemo::UsbStatus status) const {
    const std::string description = Io.Describe(status);
    std::array<char, StatusTextLimit + 1> text{};
    // snprintf cuts the text to 49 characters. The code prefix takes 23 of them ("Error code
    // 0xFFFFFFFC: " for status -4), which leaves 26 for the description.
    std::snprintf(text.data(), text.size(), "Error code 0x%08X: %s",
                  static_cast<unsigned>(static_cast<int>(status)), description.c_str());
    return text.data();
}

void TUsb::UploadFirmware(const vemo::FirmwareImage& firmware, bool verify) {
    // The hold comes before Get, so a firmware file that cannot be read leaves the 8051 held and
    // its memory unwritten.
    SetCpuReset(1);
    const TIntelHex& image = firmware.Get();
    WriteFirmware(image);
    if (verify)
        VerifyFirmware(image);
    StartFirmware();
}

void TUsb::UploadFirmware(const TIntelHex& firmware, bool verify) {
    UploadFirmware(vemo::FirmwareImage(firmware), verify);
}

void TUsb::UploadFirmware(const std::string& firmwareChoice,
                          const std::vector<std::filesystem::path>& firmwareDirs) {
    // verify keeps its default here, so firmware picked by name is not read back.
    UploadFirmware(vemo::FirmwareImage::OfChoice(firmwareChoice, firmwareDirs));
}

void TUsb::WriteFirmware(const TIntelHex& firmware) {
    Progress.FirmwareBegun = true;
    Progress.Records = 0;
    Progress.RecordCount = firmware.Records.size();
    for (std::size_t i = 0; i < firmware.Records.size(); ++i) {
        const TIntel_Hex_Record& record = firmware.Records[i];
        const vemo::UsbStatus status = WriteMemory(record.Address, record.Data.data(), record.ByteCount);
        // The chip may go with the very record that starts the 8051; a
        // failed write keeps what the one before it did.
        std::string started = StartsCpu(record) ? ImageStartAdvice(record, i) : std::string();
        if (status != vemo::UsbStatus::Ok)
            throw EUsbUploadFail(FirmwareFailMessage + StatusText(status), status,
                                 started.empty() ? ImageStarted : started);
        ImageStarted = std::move(started);
        ++Progress.Records;
    }
}

void TUsb::VerifyFirmware(const TIntelHex& firmware) {
    // What the adapter should hold once every record is in: a later record
    // may overwrite part of an earlier one.
    std::vector<std::uint8_t> image(65536);
    // Replays the records in file order over 64 KiB of zeros, the later one winning. With four
    // bytes at 0x0100 and then one at 0x0102, the first record is checked against the second one's
    // byte at 0x0102. The min stops at the end of memory: 16 bytes at 0xFFF8 copy only 8.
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
    Progress.Released = true;
    Pause();
}

vemo::UsbStatus TUsb::WriteMemory(std::uint16_t address, const std::uint8_t* data, std::uint16_t length) {
    CheckCancel();
    const vemo::UsbStatus status = Io.ControlOut(AdapterMap::FirmwareLoadRequestType,
                                                 AdapterMap::FirmwareLoadRequest, address, 0, data, length);
    if (status == vemo::UsbStatus::Ok)
        ImageStarted.clear();
    if (status == vemo::UsbStatus::Ok && address == AdapterMap::Cpucs && length == 1 && (data[0] & 1) != 0)
        Progress.Held = true;
    return status;
}

void TUsb::Pause() {
    CheckCancel();
    if (Sleep)
        Sleep(PauseMilliseconds);
    CheckCancel();
}

void TUsb::CheckCancel() const {
    if (Cancel != nullptr && Cancel->Cancelled())
        throw vemo::EInterrupted(Cancel->Signal(), Progress);
}

namespace vemo {

std::string AdviceOf(const EUsb& error) {
    if (!error.Advice.empty())
        return error.Advice;
    return UsbStatusAdvice(error.Status);
}

} // namespace vemo
