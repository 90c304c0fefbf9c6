#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vemo {

// Where a live output value sits on a curve: the input positions (0..255,
// ascending) whose table entry equals value or, when no entry does, every
// position whose entry lies nearest to it (the least |entry - value|). A
// curve preview marks these positions.
std::vector<int> MarkerPositions(std::span<const std::int32_t, 256> table, int value);

} // namespace vemo
