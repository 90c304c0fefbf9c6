#pragma once

#include <cstdint>

// One address-tagged run of at most 16 data bytes, shaped like a data line of
// an Intel HEX file without its checksum. A byte count of 0 marks the end of
// the list of lines in use.
struct HexLine {
    std::uint8_t ByteCount;  // valid data bytes at the start of Data, 1..16 in use
    std::int32_t Address;    // adapter address of Data[0]; only the low 16 bits are sent
    std::uint8_t RecordType; // Intel HEX record type; 0 for everything the models pack
    std::uint8_t Data[16];   // bytes past ByteCount are not sent
};

static_assert(sizeof(HexLine) == 28, "HexLine keeps its 28-byte layout");
