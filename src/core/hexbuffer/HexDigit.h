#pragma once

#include <array>
#include <cstdint>

namespace hexdigit_detail {

// The value of every character as a hex digit, -1 for those that are none:
// a firmware file is tens of thousands of digits, read one look-up each.
constexpr std::array<std::int8_t, 256> Values = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (int k = 0; k < 10; ++k)
        values['0' + k] = static_cast<std::int8_t>(k);
    for (int k = 0; k < 6; ++k) {
        values['a' + k] = static_cast<std::int8_t>(10 + k);
        values['A' + k] = static_cast<std::int8_t>(10 + k);
    }
    return values;
}();

} // namespace hexdigit_detail

// Value of one hex digit of either case, or -1 for any other character.
constexpr int HexDigitValue(char c) {
    return hexdigit_detail::Values[static_cast<unsigned char>(c)];
}

static_assert(HexDigitValue('0') == 0 && HexDigitValue('9') == 9 && HexDigitValue('a') == 10 &&
              HexDigitValue('F') == 15 && HexDigitValue('g') == -1 && HexDigitValue(':') == -1 &&
              HexDigitValue('\0') == -1 && HexDigitValue('\xC6') == -1);
