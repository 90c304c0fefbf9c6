#pragma once

#include "firmware/IntelHex.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vemo {

// The USB IDs (idVendor, idProduct) a device descriptor gives its device.
struct DeviceIds {
    std::uint16_t Vendor = 0;
    std::uint16_t Product = 0;
};

// The IDs of the USB device descriptor in a firmware image. An EZ-USB
// firmware carries the descriptor the chip re-enumerates with once the 8051
// runs, so these are the IDs the adapter comes back under.
//
// The image is taken as the bytes it leaves in the chip's memory: each record
// at its address, a later record over an earlier one where they overlap, so a
// descriptor may run on from one record into the next. A descriptor is 18
// bytes written in a row: bLength 0x12, bDescriptorType 0x01, bcdUSB 0x0100,
// 0x0110 or 0x0200 (little-endian), the class, subclass and protocol,
// bMaxPacketSize0 8, 16, 32 or 64, idVendor and idProduct (little-endian),
// bcdDevice, the three string indices and bNumConfigurations of at least 1.
// The one at the lowest address counts; none when no 18 bytes are one. One
// pass over the memory in address order.
std::optional<DeviceIds> DeviceDescriptorIds(const TIntelHex& image);

// The firmware image a firmware choice would load and the IDs of its device
// descriptor.
struct ChoiceDeviceIds {
    std::filesystem::path File; // the image read
    DeviceIds Ids;
};

// The file the firmware combo's text choice names, looked up in dirs as a run
// looks it up (empty: the default folders), and its descriptor's IDs
// (DeviceDescriptorIds). None when no file is found, when it cannot be read
// or is broken, and when it holds no device descriptor.
std::optional<ChoiceDeviceIds> FirmwareDeviceIds(const std::string& choice,
                                                 const std::vector<std::filesystem::path>& dirs);

} // namespace vemo
