#pragma once

#include <array>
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

// What a parameter block holds.
enum class Parameter : std::uint8_t { AxisX1, AxisY1, AxisY2, AxisX2, Buttons, ButtonModes, Controller };

// One parameter block: where the firmware expects it, how long it is, and
// its name in a listing.
struct ParameterBlock {
    Parameter What;
    int Address;
    int Size; // bytes
    const char* Name;

    // An axis table: 256 entries, one per input position.
    constexpr bool AxisTable() const { return Size == 256; }
};

// Every parameter block, in the order a run writes them. The button modes
// follow the button map directly: the button model packs both from the map's
// address, so a run writes them as one block.
inline constexpr std::array<ParameterBlock, 7> ParameterBlocks{{
    {Parameter::AxisX1, AxisX1Table, 256, "X1 table"},
    {Parameter::AxisY1, AxisY1Table, 256, "Y1 table"},
    {Parameter::AxisY2, AxisY2Table, 256, "Y2 table"},
    {Parameter::AxisX2, AxisX2Table, 256, "X2 table"},
    {Parameter::Buttons, ButtonMap, 16, "button map"},
    {Parameter::ButtonModes, ButtonModes, 2, "SFX1 SFX2"},
    {Parameter::Controller, ControllerType, 1, "controller"},
}};

// The parameter area, from the first block's first byte to the last block's
// last byte, both included. Firmware written over it replaces parameters a
// run has just written.
inline constexpr int ParameterAreaFirst = ParameterBlocks.front().Address;
inline constexpr int ParameterAreaLast = ParameterBlocks.back().Address + ParameterBlocks.back().Size - 1;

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
