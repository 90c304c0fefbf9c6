// Curve rules beyond the sample table: what each mode keeps from the operation
// before it, the LINEAR step and saturation rules, the SQUARE and LOG limits,
// and tables that stay in range for parameters no scroll bar can give.
#include "curves/Axisctrl.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>

namespace {

using Table = std::array<std::int32_t, AxisCtrl::TableSize>;
using Operation = std::function<void(AxisCtrl&)>;

struct NamedOperation {
    const char* name;
    Operation apply;
};

// Operations that leave clearly different tables, in particular different
// entries 255 (254, 255, 250, 255, 254).
const NamedOperation Predecessors[] = {
    {"construction", [](AxisCtrl&) {}},
    {"DIGITAL 10,0", [](AxisCtrl& a) { a.SetDigital(10, 0); }},
    {"LINEAR 100,0", [](AxisCtrl& a) { a.SetLinear(100, 0); }},
    {"SQUARE 20,0", [](AxisCtrl& a) { a.SetSquare(20, 0); }},
    {"LOG 0,30 after LINEAR 100,0",
     [](AxisCtrl& a) {
         a.SetLinear(100, 0);
         a.SetLog(0, 30);
     }},
};

// Entries of table a and b that differ, at most a few of them, for the message.
::testing::AssertionResult SameTable(const Table& a, const Table& b) {
    std::string diff;
    int count = 0;
    for (int i = 0; i < AxisCtrl::TableSize; ++i) {
        if (a[i] != b[i] && count++ < 8)
            diff += " [" + std::to_string(i) + "] " + std::to_string(a[i]) + " vs " + std::to_string(b[i]);
    }
    if (count == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << count << " entries differ:" << diff;
}

::testing::AssertionResult InRangeAndSymmetric(const AxisCtrl& a) {
    for (int i = 0; i < AxisCtrl::TableSize; ++i) {
        if (a.Table[i] < 0 || a.Table[i] > 255)
            return ::testing::AssertionFailure() << "entry " << i << " is " << a.Table[i];
    }
    for (int i = 0; i < 128; ++i) {
        if (a.Table[i] != 255 - a.Table[255 - i])
            return ::testing::AssertionFailure()
                   << "entry " << i << " is " << a.Table[i] << ", mirror of " << a.Table[255 - i];
    }
    return ::testing::AssertionSuccess();
}

Table Fresh(const Operation& op) {
    AxisCtrl a(1);
    op(a);
    return a.Table;
}

} // namespace

TEST(AxisCtrlState, ConstructionHoldsLinearZeroZero) {
    AxisCtrl a(3);
    EXPECT_EQ(a.AxisNumber, 3);
    EXPECT_EQ(a.Mode, "LINEAR");
    EXPECT_EQ(a.Par1, 0);
    EXPECT_EQ(a.Par2, 0);
    EXPECT_EQ(a.Value(128), 128);
    EXPECT_EQ(a.Value(129), 128);
    EXPECT_EQ(a.Value(255), 254);
    EXPECT_EQ(a.Value(0), 1);
    EXPECT_EQ(a.Value(127), 127);
}

TEST(AxisCtrlState, EveryOperationRecordsItsNameAndBothParameters) {
    struct Case {
        void (AxisCtrl::*op)(int, int);
        const char* mode;
    };
    const Case cases[] = {{&AxisCtrl::SetDigital, "DIGITAL"},
                          {&AxisCtrl::SetLinear, "LINEAR"},
                          {&AxisCtrl::SetSquare, "SQUARE"},
                          {&AxisCtrl::SetLog, "LOG"},
                          {&AxisCtrl::SetLogLinear, "LOG LINEAR"}};
    AxisCtrl a(1);
    int p = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        (a.*c.op)(p, p + 20);
        EXPECT_EQ(a.Mode, c.mode);
        EXPECT_EQ(a.Par1, p);
        EXPECT_EQ(a.Par2, p + 20);
        p += 3;
    }
}

TEST(AxisCtrlState, ClampTableLimitsEveryEntry) {
    AxisCtrl a(1);
    a.Table[0] = -1;
    a.Table[1] = 256;
    a.Table[2] = INT_MIN;
    a.Table[3] = INT_MAX;
    a.Table[4] = 0;
    a.Table[255] = 255;
    a.ClampTable();
    EXPECT_EQ(a.Table[0], 0);
    EXPECT_EQ(a.Table[1], 255);
    EXPECT_EQ(a.Table[2], 0);
    EXPECT_EQ(a.Table[3], 255);
    EXPECT_EQ(a.Table[4], 0);
    EXPECT_EQ(a.Table[255], 255);
    EXPECT_EQ(a.Table[128], 128);
}

// DIGITAL, LINEAR and SQUARE write every entry, so nothing of the operation
// before survives.
TEST(AxisCtrlHistory, DigitalLinearSquareDependOnTheirParametersAlone) {
    const NamedOperation ops[] = {
        {"DIGITAL 0,0", [](AxisCtrl& a) { a.SetDigital(0, 0); }},
        {"DIGITAL 127,0", [](AxisCtrl& a) { a.SetDigital(127, 0); }},
        {"LINEAR 100,0", [](AxisCtrl& a) { a.SetLinear(100, 0); }},
        {"LINEAR 50,30", [](AxisCtrl& a) { a.SetLinear(50, 30); }},
        {"SQUARE 20,0", [](AxisCtrl& a) { a.SetSquare(20, 0); }},
        {"SQUARE 100,30", [](AxisCtrl& a) { a.SetSquare(100, 30); }},
    };
    for (const auto& op : ops) {
        const Table expected = Fresh(op.apply);
        for (const auto& before : Predecessors) {
            SCOPED_TRACE(std::string(op.name) + " after " + before.name);
            AxisCtrl a(1);
            before.apply(a);
            op.apply(a);
            EXPECT_TRUE(SameTable(a.Table, expected));
        }
    }
}

// LOG computes entries 128..254 only: entry 255 stays from the operation
// before and entry 0 is its mirror; everything else is LOG's own.
TEST(AxisCtrlHistory, LogKeepsEntry255OfThePreviousOperation) {
    for (int par2 : {0, 10, 30}) {
        AxisCtrl reference(1);
        reference.SetLog(0, par2);
        for (const auto& before : Predecessors) {
            SCOPED_TRACE(std::string(before.name) + ", then LOG 0," + std::to_string(par2));
            AxisCtrl a(1);
            before.apply(a);
            const int kept = a.Table[255];
            a.SetLog(0, par2);
            EXPECT_EQ(a.Table[255], kept);
            EXPECT_EQ(a.Table[0], 255 - kept);
            for (int i = 1; i < 255; ++i)
                ASSERT_EQ(a.Table[i], reference.Table[i]) << "entry " << i;
        }
    }
}

TEST(AxisCtrlHistory, LogRightAfterConstruction) {
    AxisCtrl a(1);
    a.SetLog(0, 0);
    EXPECT_EQ(a.Value(254), 255);
    EXPECT_EQ(a.Value(255), 254);
    EXPECT_EQ(a.Value(1), 0);
    EXPECT_EQ(a.Value(0), 1);
}

TEST(AxisCtrlHistory, LogLinearKeepsTheWholeTable) {
    for (const auto& before : Predecessors) {
        SCOPED_TRACE(before.name);
        AxisCtrl a(1);
        before.apply(a);
        const Table kept = a.Table;
        a.SetLogLinear(5, 5);
        EXPECT_EQ(a.Mode, "LOG LINEAR");
        EXPECT_TRUE(SameTable(a.Table, kept));
        // A second LOG LINEAR with other parameters changes nothing either.
        a.SetLogLinear(100, 30);
        EXPECT_TRUE(SameTable(a.Table, kept));
    }
}

TEST(AxisCtrlHistory, EqualModeAndParametersCanHoldDifferentTables) {
    AxisCtrl a(1), b(2);
    a.SetSquare(20, 0);
    b.SetDigital(50, 0);
    a.SetLogLinear(0, 0);
    b.SetLogLinear(0, 0);
    EXPECT_EQ(a.Mode, b.Mode);
    EXPECT_FALSE(SameTable(a.Table, b.Table));
}

TEST(AxisCtrlDigital, DeadZoneThenFullDeflection) {
    for (int par1 : {0, 1, 10, 100, 127, 128}) {
        SCOPED_TRACE(par1);
        AxisCtrl a(1);
        a.SetDigital(par1, 30);
        for (int i = 0; i < 128; ++i) {
            ASSERT_EQ(a.Value(128 + i), i < par1 ? 128 : 255) << "entry " << 128 + i;
            ASSERT_EQ(a.Value(127 - i), i < par1 ? 127 : 0) << "entry " << 127 - i;
        }
    }
}

// When Par1 + Par2 > 127 the dead zone is lowered at the first i >= Par1 so
// that the divisor becomes 1: the curve jumps from 128 straight to 255 at
// entry 128 + Par1, exactly as DIGITAL Par1 does.
TEST(AxisCtrlLinear, DeadZonePlusSaturationAbove127IsAPureStep) {
    const std::pair<int, int> cases[] = {{100, 28}, {99, 29}, {98, 30}, {100, 29}, {99, 30}, {100, 30}};
    for (const auto& [par1, par2] : cases) {
        SCOPED_TRACE(std::to_string(par1) + "," + std::to_string(par2));
        AxisCtrl linear(1), digital(1);
        linear.SetLinear(par1, par2);
        digital.SetDigital(par1, 0);
        EXPECT_EQ(linear.Value(127 + par1), 128);
        EXPECT_EQ(linear.Value(128 + par1), 255);
        EXPECT_TRUE(SameTable(linear.Table, digital.Table));
    }
}

TEST(AxisCtrlLinear, Linear100_30EqualsDigital100_0) {
    AxisCtrl linear(1), digital(1);
    linear.SetLinear(100, 30);
    digital.SetDigital(100, 0);
    EXPECT_TRUE(SameTable(linear.Table, digital.Table));
}

// Over the whole domain with Par1 + Par2 <= 127 the ramp leaves 128 at
// i = Par1, stays below 255 up to i = 127 - Par2 and is exactly 255 from
// i = 128 - Par2 on: a q * (i - D) that rounds a hair low would end one
// entry late.
TEST(AxisCtrlLinear, RampStartsAtDeadZoneAndSaturatesExactly) {
    for (int par1 = 0; par1 <= 100; ++par1) {
        for (int par2 = 1; par2 <= 30 && par1 + par2 <= 127; ++par2) {
            AxisCtrl a(1);
            a.SetLinear(par1, par2);
            ASSERT_EQ(a.Value(128 + par1), 128) << par1 << "," << par2;
            if (par1 > 0) {
                ASSERT_EQ(a.Value(127 + par1), 128) << par1 << "," << par2;
            }
            ASSERT_LT(a.Value(255 - par2), 255) << par1 << "," << par2;
            ASSERT_EQ(a.Value(256 - par2), 255) << par1 << "," << par2;
        }
    }
}

TEST(AxisCtrlLinear, WithoutSaturationNeverReachesFullDeflection) {
    for (int par1 = 0; par1 <= 100; ++par1) {
        AxisCtrl a(1);
        a.SetLinear(par1, 0);
        ASSERT_LT(a.Value(255), 255) << par1;
        ASSERT_GT(a.Value(0), 0) << par1;
    }
    const std::pair<int, int> tops[] = {{0, 254}, {1, 254}, {100, 250}};
    for (const auto& [par1, top] : tops) {
        AxisCtrl a(1);
        a.SetLinear(par1, 0);
        EXPECT_EQ(a.Value(255), top) << par1;
        EXPECT_EQ(a.Value(0), 255 - top) << par1;
    }
}

TEST(AxisCtrlSquare, ExponentBelowOneCountsAsOne) {
    const Table ten = Fresh([](AxisCtrl& a) { a.SetSquare(10, 7); });
    for (int par1 = 0; par1 < 10; ++par1) {
        SCOPED_TRACE(par1);
        EXPECT_TRUE(SameTable(Fresh([par1](AxisCtrl& a) { a.SetSquare(par1, 7); }), ten));
    }
    EXPECT_TRUE(SameTable(Fresh([](AxisCtrl& a) { a.SetSquare(-5, 7); }), ten));
}

TEST(AxisCtrlSquare, ZeroZeroIsTheIdentity) {
    AxisCtrl a(1);
    a.SetSquare(0, 0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(a.Value(i), i) << "entry " << i;
}

// Par2 is a saturation width: exactly 255 at i = 127 - Par2, below it before.
TEST(AxisCtrlSquare, SaturatesExactlyAtParameterTwo) {
    for (int par1 : {0, 15, 20, 55, 100}) {
        for (int par2 : {0, 1, 10, 29, 30}) {
            AxisCtrl a(1);
            a.SetSquare(par1, par2);
            EXPECT_EQ(a.Value(128), 128) << par1 << "," << par2;
            EXPECT_EQ(a.Value(255 - par2), 255) << par1 << "," << par2;
            EXPECT_LT(a.Value(254 - par2), 255) << par1 << "," << par2;
        }
    }
}

TEST(AxisCtrlLog, FirstParameterIsIgnored) {
    for (int par2 : {0, 10, 30}) {
        const Table zero = Fresh([par2](AxisCtrl& a) { a.SetLog(0, par2); });
        for (int par1 : {1, 37, 100}) {
            SCOPED_TRACE(std::to_string(par1) + "," + std::to_string(par2));
            EXPECT_TRUE(SameTable(Fresh([=](AxisCtrl& a) { a.SetLog(par1, par2); }), zero));
        }
    }
}

TEST(AxisCtrlLog, SaturationGrowsWithParameterTwo) {
    AxisCtrl a(1);
    a.SetLog(0, 0);
    EXPECT_EQ(a.Value(128), 128);
    EXPECT_LT(a.Value(253), 255);
    EXPECT_EQ(a.Value(254), 255);

    a.SetLog(0, 30);
    EXPECT_LT(a.Value(236), 255);
    for (int i = 237; i <= 254; ++i)
        EXPECT_EQ(a.Value(i), 255) << "entry " << i;
}

// The curve operations skip work where the result is known in advance (the
// SQUARE entries that saturate or stay at 128, LOG's fixed numerators, one
// LINEAR division per dead zone). Over the whole domain they must still give
// the upper half that the formulas give when evaluated plainly, entry by
// entry, truncated and clamped.
TEST(AxisCtrlDomain, EveryModeMatchesItsPlainFormula) {
    auto clamp = [](double v) { return std::min(std::max(static_cast<int>(v), 0), 255); };
    auto linear = [&](int par1, int par2, int i) {
        int d = par1;
        for (int k = 0; k <= i; ++k) {
            if (k >= d && d + par2 > 127)
                d = 127 - par2;
        }
        if (i < d)
            return 128;
        const double q = 127.0 / (128 - d - par2);
        return clamp(q * (i - d) + 128);
    };
    auto square = [&](int par1, int par2, int i) {
        const double c = std::max(par1 * 0.1, 1.0);
        return clamp(std::pow(i, c) / std::pow(127 - par2, c) * 127 + 128);
    };
    auto log = [&](int, int par2, int i) {
        return clamp((std::log(127.0) - std::log(127.0 - i)) / std::log(127.0 - 4 * par2) * 127 + 128);
    };
    struct Mode {
        const char* name;
        void (AxisCtrl::*op)(int, int);
        std::function<int(int, int, int)> formula;
        int count; // entries 128.. that the mode computes
    };
    const Mode modes[] = {{"LINEAR", &AxisCtrl::SetLinear, linear, 128},
                          {"SQUARE", &AxisCtrl::SetSquare, square, 128},
                          {"LOG", &AxisCtrl::SetLog, log, 127}};
    AxisCtrl a(1);
    for (const auto& m : modes) {
        for (int par1 = 0; par1 <= 100; ++par1) {
            for (int par2 = 0; par2 <= 30; ++par2) {
                (a.*m.op)(par1, par2);
                for (int i = 0; i < m.count; ++i)
                    ASSERT_EQ(a.Value(128 + i), m.formula(par1, par2, i))
                        << m.name << " " << par1 << "," << par2 << " entry " << 128 + i;
            }
        }
    }
}

// Every curve over the whole domain: in range, point-symmetric, and
// non-decreasing over the entries the mode computes.
TEST(AxisCtrlDomain, EveryCurveIsInRangeSymmetricAndMonotonic) {
    struct Mode {
        const char* name;
        void (AxisCtrl::*op)(int, int);
        int last; // last entry the mode computes
    };
    const Mode modes[] = {{"DIGITAL", &AxisCtrl::SetDigital, 255},
                          {"LINEAR", &AxisCtrl::SetLinear, 255},
                          {"SQUARE", &AxisCtrl::SetSquare, 255},
                          {"LOG", &AxisCtrl::SetLog, 254}};
    AxisCtrl a(1);
    for (const auto& m : modes) {
        for (int par1 = 0; par1 <= 100; ++par1) {
            for (int par2 = 0; par2 <= 30; ++par2) {
                (a.*m.op)(par1, par2);
                ASSERT_TRUE(InRangeAndSymmetric(a)) << m.name << " " << par1 << "," << par2;
                for (int i = 129; i <= m.last; ++i)
                    ASSERT_LE(a.Value(i - 1), a.Value(i))
                        << m.name << " " << par1 << "," << par2 << " entry " << i;
            }
        }
    }
}

// No scroll bar gives these, but a table built from them must still be in
// range and symmetric, without a division by zero, a logarithm of a
// non-positive number or an integer overflow tripping anything.
TEST(AxisCtrlDomain, ParametersOutsideTheDomainStillGiveAValidTable) {
    struct Case {
        const char* mode;
        void (AxisCtrl::*op)(int, int);
        int par1, par2;
    };
    const Case cases[] = {
        {"SQUARE", &AxisCtrl::SetSquare, 20, 127},  // base 0: 0/0 and i/0
        {"SQUARE", &AxisCtrl::SetSquare, 0, 127},   //
        {"SQUARE", &AxisCtrl::SetSquare, 15, 200},  // negative base, fractional power
        {"SQUARE", &AxisCtrl::SetSquare, 110, 128}, // base -1, odd power: far below INT_MIN
        {"SQUARE", &AxisCtrl::SetSquare, 1000, 0},  // powers overflow to infinity
        {"SQUARE", &AxisCtrl::SetSquare, INT_MAX, INT_MIN},
        {"SQUARE", &AxisCtrl::SetSquare, INT_MIN, INT_MAX},
        {"LOG", &AxisCtrl::SetLog, 0, 31}, // smallest positive base, 3
        {"LOG", &AxisCtrl::SetLog, 0, 32}, // base -1
        {"LOG", &AxisCtrl::SetLog, 0, 40},
        {"LOG", &AxisCtrl::SetLog, 0, -50},
        {"LOG", &AxisCtrl::SetLog, 0, INT_MAX},
        {"LOG", &AxisCtrl::SetLog, 0, INT_MIN},
        {"LINEAR", &AxisCtrl::SetLinear, 0, INT_MAX}, // lowered dead zone far below 0
        {"LINEAR", &AxisCtrl::SetLinear, INT_MAX, INT_MAX},
        {"LINEAR", &AxisCtrl::SetLinear, INT_MIN, INT_MIN},
        {"LINEAR", &AxisCtrl::SetLinear, -100, 0},
        {"LINEAR", &AxisCtrl::SetLinear, 200, 0},
        {"DIGITAL", &AxisCtrl::SetDigital, INT_MIN, 0},
        {"DIGITAL", &AxisCtrl::SetDigital, INT_MAX, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.par1) + "," + std::to_string(c.par2));
        AxisCtrl a(1);
        (a.*c.op)(c.par1, c.par2);
        EXPECT_TRUE(InRangeAndSymmetric(a));
        EXPECT_EQ(a.Mode, c.mode);
    }
}
