#include "firmware/DeviceDescriptor.h"

#include "error/Exception.h"
#include "firmware/FirmwareChoice.h"
#include "firmware/FirmwareLookup.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <memory>

namespace vemo {

namespace {

constexpr std::size_t MemorySize = 0x10000;
constexpr std::size_t DescriptorLength = 18;

std::uint16_t Word(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

bool IsDeviceDescriptor(const std::uint8_t* d) {
    const std::uint16_t usb = Word(d + 2);
    const std::uint8_t packet = d[7];
    return d[0] == DescriptorLength && d[1] == 0x01 && (usb == 0x0100 || usb == 0x0110 || usb == 0x0200) &&
           (packet == 8 || packet == 16 || packet == 32 || packet == 64) && d[17] >= 1;
}

// The chip's memory as an image leaves it: the bytes, and which of them a
// record wrote.
struct Memory {
    std::array<std::uint8_t, MemorySize> Bytes{};
    std::bitset<MemorySize> Written;
};

} // namespace

std::optional<DeviceIds> DeviceDescriptorIds(const TIntelHex& image) {
    const auto memory = std::make_unique<Memory>();
    for (const TIntel_Hex_Record& record : image.Records) {
        const std::size_t count = std::min<std::size_t>(record.ByteCount, MemorySize - record.Address);
        std::copy_n(record.Data.data(), count, memory->Bytes.begin() + record.Address);
        for (std::size_t i = 0; i < count; ++i)
            memory->Written.set(record.Address + i);
    }
    // How many bytes in a row were written, up to and including address.
    std::size_t run = 0;
    for (std::size_t address = 0; address < MemorySize; ++address) {
        run = memory->Written.test(address) ? run + 1 : 0;
        if (run < DescriptorLength)
            continue;
        const std::uint8_t* start = memory->Bytes.data() + address + 1 - DescriptorLength;
        if (IsDeviceDescriptor(start))
            return DeviceIds{Word(start + 8), Word(start + 10)};
    }
    return std::nullopt;
}

std::optional<ChoiceDeviceIds> FirmwareDeviceIds(const std::string& choice,
                                                 const std::vector<std::filesystem::path>& dirs) {
    const FirmwareLookup lookup = FindFirmware(FirmwareFileName(choice), dirs);
    if (!lookup.Found)
        return std::nullopt;
    TIntelHex image;
    try {
        LoadFound(image, lookup);
    } catch (const Exception& e) {
        // An image that does not read gives no IDs; a run says what is wrong with it.
        if (!IsFirmwareFailure(e.Why()))
            throw;
        return std::nullopt;
    }
    if (const std::optional<DeviceIds> ids = DeviceDescriptorIds(image))
        return ChoiceDeviceIds{*lookup.Found, *ids};
    return std::nullopt;
}

} // namespace vemo
