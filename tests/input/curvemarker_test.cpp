// Where the live value is marked on a curve preview.
#include "curves/Axisctrl.h"
#include "input/CurveMarker.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <numeric>
#include <vector>

namespace {

using Table = std::array<std::int32_t, 256>;

// Checks which indices of a 256-entry table MarkerPositions returns for a value: those whose
// entries equal it or, if there are none, all whose entries are nearest to it. The tables come
// from small builders or from a curve set on an AxisCtrl, and one list of cases runs through them.
// Range and Even spell out the longer expected lists; Range includes both ends.
std::vector<int> Range(int first, int last) {
    std::vector<int> positions(static_cast<std::size_t>(last - first + 1));
    std::iota(positions.begin(), positions.end(), first);
    return positions;
}

Table Identity() {
    Table table;
    std::iota(table.begin(), table.end(), 0);
    return table;
}

// An empty setter leaves the axis on its default curve, which is how the linear table is made.
Table FromCurve(const std::function<void(AxisCtrl&)>& set) {
    AxisCtrl axis(1);
    set(axis);
    return axis.Table;
}

// 64..191: entry i is 64 + i / 2, so 0..63 and 192..255 are never reached.
Table Compressed() {
    Table table;
    for (int i = 0; i < 256; ++i) {
        // Integer division gives neighbouring entries the same value: 72 and 73 both hold 100, and
        // the last two hold 191.
        table[static_cast<std::size_t>(i)] = 64 + i / 2;
    }
    return table;
}

// 10, 20, 10, 20, ...
Table Alternating() {
    Table table;
    for (int i = 0; i < 256; ++i) {
        table[static_cast<std::size_t>(i)] = i % 2 == 0 ? 10 : 20;
    }
    return table;
}

// The indices at which Alternating holds 10. Value 14 is 4 away from 10 but 6 from 20, so these
// alone are expected; 15 is 5 from both and marks every index.
std::vector<int> Even() {
    std::vector<int> positions;
    for (int i = 0; i < 256; i += 2) {
        positions.push_back(i);
    }
    return positions;
}

struct MarkerCase {
    const char* name;
    Table table;
    int value;
    std::vector<int> expected;
};

TEST(MarkerPositions, AreTheEqualEntriesOrElseTheNearest) {
    // LINEAR 0,0 (the default curve) has 128 at 128 and 129, 127 at 126 and
    // 127, and runs from 1 to 254. DIGITAL 10,0 is 0 on 0..117, 127 on
    // 118..127, 128 on 128..137 and 255 on 138..255.
    const Table linear = FromCurve([](AxisCtrl&) {});
    const Table digital = FromCurve([](AxisCtrl& a) { a.SetDigital(10, 0); });
    // The DIGITAL values sit on either side of a switch: 191 is 63 from 128 but 64 from 255, while
    // 64 is 63 from 127 but 64 from 0, and 63 is the reverse.
    const MarkerCase cases[] = {
        {"identity", Identity(), 100, {100}},
        {"identity, lowest", Identity(), 0, {0}},
        {"identity, highest", Identity(), 255, {255}},
        {"LINEAR, centre", linear, 128, {128, 129}},
        {"LINEAR, below centre", linear, 127, {126, 127}},
        {"LINEAR, 255 is never reached", linear, 255, {255}},
        {"LINEAR, 0 is never reached", linear, 0, {0}},
        {"DIGITAL, full", digital, 255, Range(138, 255)},
        {"DIGITAL, nearer full than centre", digital, 200, Range(138, 255)},
        {"DIGITAL, nearer centre than full", digital, 191, Range(128, 137)},
        {"DIGITAL, below centre", digital, 64, Range(118, 127)},
        {"DIGITAL, nearer 0", digital, 63, Range(0, 117)},
        {"never reached, above", Compressed(), 255, {254, 255}},
        {"never reached, below", Compressed(), 0, {0, 1}},
        {"reached", Compressed(), 100, {72, 73}},
        {"two entries equally near", Alternating(), 15, Range(0, 255)},
        {"one entry nearer", Alternating(), 14, Even()},
        {"a value outside 0..255", Identity(), 300, {255}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vemo::MarkerPositions(c.table, c.value), c.expected) << c.name;
    }
}

} // namespace
