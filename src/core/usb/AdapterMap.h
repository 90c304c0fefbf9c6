#pragma once

#include <cstdint>

// The adapter's memory map: where the firmware expects each parameter block,
// and the EZ-USB registers we touch. All addresses are 16-bit addresses in the
// EZ-USB's memory, written with the firmware-load vendor request.
namespace AdapterMap {

inline constexpr int AxisX1Table = 0x1700;    // 256 bytes, table entry k at +k
inline constexpr int AxisY1Table = 0x1800;    // 256 bytes
inline constexpr int AxisY2Table = 0x1900;    // 256 bytes; Y2 lies below X2
inline constexpr int AxisX2Table = 0x1A00;    // 256 bytes
inline constexpr int ButtonMap = 0x1B00;      // 16 button numbers, then SFX1, SFX2 at 0x1B10
inline constexpr int ButtonModes = 0x1B10;    // SFX1, SFX2
inline constexpr int ControllerType = 0x1B20; // 1 byte

// CPUCS of the AN21xx family: writing 1 holds the 8051 in reset, 0 lets
// it run. The chip serves the load request itself while the 8051 is held.
inline constexpr int Cpucs = 0x7F92;

// EZ-USB firmware load: vendor request 0xA0, bmRequestType 0x40 (host to
// device, vendor, device recipient), wValue the address, wIndex 0.
inline constexpr std::uint8_t FirmwareLoadRequestType = 0x40;
inline constexpr std::uint8_t FirmwareLoadRequest = 0xA0;
// The same request device-to-host (bmRequestType 0xC0) reads the memory back.
inline constexpr std::uint8_t FirmwareReadRequestType = 0xC0;

} // namespace AdapterMap
