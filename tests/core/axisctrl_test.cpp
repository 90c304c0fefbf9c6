/*
 * Checks the lookup tables that AxisCtrl builds against three independent sources. Hand-listed
 * sample values pin each curve at selected entries, with range and mirror symmetry checked over
 * the whole table. Calls by mode name are compared with direct calls on a second object in the
 * same starting state. LINEAR is recomputed by a plain reference function for a grid of ordinary
 * and extreme parameters. Starting state matters throughout, because LOG and LOG LINEAR keep
 * entries from the operation before them.
 */
#include "curves/Axisctrl.h"
#include "hexbuffer/Tovohex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>

namespace {

constexpr std::array<int, 13> SampleColumns{0, 1, 64, 127, 128, 129, 136, 160, 192, 224, 240, 254, 255};

struct SampleRow {
    const char* name;
    std::function<void(AxisCtrl&)> apply;
    // Same order as SampleColumns. For LINEAR 20,10, entry 160 is i = 32: 127 / 98 * 12 + 128 =
    // 143.55, truncated to 143.
    std::array<int, 13> expected;
};

const SampleRow SampleRows[] = {
    {"construction", [](AxisCtrl&) {}, {1, 2, 65, 127, 128, 128, 135, 159, 191, 223, 239, 253, 254}},
    {"DIGITAL 10,0",
     [](AxisCtrl& a) { a.SetDigital(10, 0); },
     {0, 0, 0, 127, 128, 128, 128, 255, 255, 255, 255, 255, 255}},
    {"LINEAR 20,10",
     [](AxisCtrl& a) { a.SetLinear(20, 10); },
     {0, 0, 72, 127, 128, 128, 128, 143, 185, 226, 247, 255, 255}},
    {"LINEAR 90,30",
     [](AxisCtrl& a) { a.SetLinear(90, 30); },
     {0, 0, 127, 127, 128, 128, 128, 128, 128, 223, 255, 255, 255}},
    {"LINEAR 100,30",
     [](AxisCtrl& a) { a.SetLinear(100, 30); },
     {0, 0, 127, 127, 128, 128, 128, 128, 128, 128, 255, 255, 255}},
    {"SQUARE 0,0",
     [](AxisCtrl& a) { a.SetSquare(0, 0); },
     {0, 1, 64, 127, 128, 129, 136, 160, 192, 224, 240, 254, 255}},
    {"SQUARE 20,0",
     [](AxisCtrl& a) { a.SetSquare(20, 0); },
     {0, 2, 96, 127, 128, 128, 128, 136, 160, 200, 226, 253, 255}},
    {"SQUARE 15,10",
     [](AxisCtrl& a) { a.SetSquare(15, 10); },
     {0, 0, 77, 127, 128, 128, 130, 146, 179, 222, 246, 255, 255}},
    {"SQUARE 100,30",
     [](AxisCtrl& a) { a.SetSquare(100, 30); },
     {0, 0, 126, 127, 128, 128, 128, 128, 129, 242, 255, 255, 255}},
    {"LOG 0,0",
     [](AxisCtrl& a) { a.SetLog(0, 0); },
     {1, 0, 110, 127, 128, 128, 129, 135, 146, 164, 184, 255, 254}},
    {"LOG 50,10",
     [](AxisCtrl& a) { a.SetLog(50, 10); },
     {1, 0, 108, 127, 128, 128, 129, 136, 147, 168, 188, 255, 254}},
    {"LOG 0,30",
     [](AxisCtrl& a) { a.SetLog(0, 30); },
     {1, 0, 83, 127, 128, 128, 132, 146, 173, 220, 255, 255, 254}},
    {"LOG 0,0 after SQUARE 20,0",
     [](AxisCtrl& a) {
         // SQUARE leaves 255 in entry 255 and LOG does not overwrite it, so the ends are 0 and 255
         // here but 1 and 254 in the plain LOG row.
         a.SetSquare(20, 0);
         a.SetLog(0, 0);
     },
     {0, 0, 110, 127, 128, 128, 129, 135, 146, 164, 184, 255, 255}},
    {"LOG LINEAR 5,5 after SQUARE 20,0",
     [](AxisCtrl& a) {
         a.SetSquare(20, 0);
         a.SetLogLinear(5, 5);
     },
     {0, 2, 96, 127, 128, 128, 128, 136, 160, 200, 226, 253, 255}},
};

// A failed ASSERT returns from this helper only, so the caller goes on to its next row. Comparing
// the lower 128 entries with their mirrors covers every pair.
void ExpectInvariants(const AxisCtrl& a) {
    for (int i = 0; i < 256; ++i) {
        ASSERT_GE(a.Value(i), 0) << "entry " << i;
        ASSERT_LE(a.Value(i), 255) << "entry " << i;
    }
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(a.Value(i), 255 - a.Value(255 - i)) << "mirror of entry " << i;
}

} // namespace

TEST(AxisCtrlSamples, EveryEntryOfTheSampleTable) {
    for (const auto& row : SampleRows) {
        SCOPED_TRACE(row.name);
        // A new object for each row, so no table carries over from the row before.
        AxisCtrl axis(1);
        row.apply(axis);
        for (std::size_t c = 0; c < SampleColumns.size(); ++c)
            EXPECT_EQ(axis.Value(SampleColumns[c]), row.expected[c]) << "entry " << SampleColumns[c];
        ExpectInvariants(axis);
    }
}

TEST(AxisCtrlSetMode, EachModeNameRunsItsOperationAndNothingElseDoes) {
    const struct {
        const char* name;
        void (AxisCtrl::*operation)(int, int);
    } modes[] = {{"DIGITAL", &AxisCtrl::SetDigital},
                 {"LINEAR", &AxisCtrl::SetLinear},
                 {"SQUARE", &AxisCtrl::SetSquare},
                 {"LOG", &AxisCtrl::SetLog},
                 {"LOG LINEAR", &AxisCtrl::SetLogLinear}};
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.name);
        AxisCtrl byName(1), direct(1);
        // Both objects need the same earlier table, or the entries LOG and LOG LINEAR keep could
        // differ. Parameters other than 40,7 also expose a call that does nothing.
        byName.SetSquare(20, 3);
        direct.SetSquare(20, 3);
        EXPECT_TRUE(byName.SetMode(mode.name, 40, 7));
        (direct.*mode.operation)(40, 7);
        EXPECT_EQ(byName.Mode, direct.Mode);
        EXPECT_EQ(byName.Par1, 40);
        EXPECT_EQ(byName.Par2, 7);
        EXPECT_EQ(byName.Table, direct.Table);
    }
    // Near misses in case, spacing and line ending: the name must match exactly.
    for (const char* other : {"linear", "LOG LINEAR ", " LOG", "LOGLINEAR", "", "SQUARE\n"}) {
        AxisCtrl axis(1);
        axis.SetSquare(20, 3);
        // A copy, so the later comparison is with the state before the rejected call.
        const auto table = axis.Table;
        EXPECT_FALSE(axis.SetMode(other, 40, 7)) << '"' << other << '"';
        EXPECT_EQ(axis.Mode, "SQUARE");
        EXPECT_EQ(axis.Par1, 20);
        EXPECT_EQ(axis.Table, table);
    }
}

// LINEAR entry by entry, as defined: D lowered at the first entry past it
// when the ramp has no room, q computed for each entry, the value truncated
// (saturated far outside the table's range, as the curve operations do).
static std::array<std::int32_t, 256> LinearByDefinition(int par1, int par2) {
    std::array<std::int32_t, 256> table{};
    // 64 bits wide, so d + s cannot overflow even with INT_MAX for both.
    long long d = par1;
    const long long s = par2;
    for (int i = 0; i < 128; ++i) {
        if (i < d) {
            table[static_cast<std::size_t>(128 + i)] = 128;
            continue;
        }
        // Tested only once i has reached d, so earlier entries stay 128. For 100,30, d drops to 97
        // at i = 100, giving 127 * 3 + 128 = 509, later clamped to 255.
        if (d + s > 127)
            d = 127 - s;
        // The divisor is at least 1, since d + s is at most 127 here.
        const double q = 127.0 / static_cast<double>(128 - d - s);
        // Converting a double outside the int32 range is undefined, so the value is limited before
        // the cast.
        const double v = std::clamp(q * static_cast<double>(i - d) + 128.0, -1073741824.0, 1073741824.0);
        table[static_cast<std::size_t>(128 + i)] = static_cast<std::int32_t>(v);
    }
    for (std::size_t i = 0; i < 128; ++i)
        table[i] = 255 - table[255 - i];
    // Runs after mirroring and so limits both halves: 509 becomes 255 and its mirror -254 becomes
    // 0.
    for (auto& v : table)
        v = std::clamp(v, 0, 255);
    return table;
}

// Within the bars' ranges and far outside them.
TEST(AxisCtrlLinear, MatchesTheEntryByEntryDefinition) {
    // 97 and 98 with 30 straddle the limit: a sum of 127 keeps d, 128 lowers it.
    const int values[] = {INT_MIN, -1000000, -128, -5,  -1,  0,   1,   7,   30,      50,
                          97,      98,       100,  126, 127, 128, 129, 200, 1000000, INT_MAX};
    // One object can serve all pairs because LINEAR rewrites every entry.
    AxisCtrl axis(1);
    for (const int par1 : values)
        for (const int par2 : values) {
            axis.SetLinear(par1, par2);
            ASSERT_EQ(axis.Table, LinearByDefinition(par1, par2)) << "Par1 " << par1 << ", Par2 " << par2;
        }
}
