/*
 * Finds the table entries nearest to a value in one pass, restarting the list whenever a closer
 * one turns up.
 */
#include "input/CurveMarker.h"

#include <cstdlib>
#include <limits>

namespace vemo {

std::vector<int> MarkerPositions(std::span<const std::int32_t, 256> table, int value) {
    std::vector<int> positions;
    long long nearest = std::numeric_limits<long long>::max();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const long long distance = std::llabs(static_cast<long long>(table[i]) - value);
        // Entries 10, 14, 12 with value 13 give distances 3, 1, 1, leaving positions 1 and 2.
        if (distance < nearest) {
            nearest = distance;
            positions.clear();
        }
        if (distance == nearest) {
            positions.push_back(static_cast<int>(i));
        }
    }
    return positions;
}

} // namespace vemo
