/*
 * Checks how a stick's measured range changes the way its axis curve is read. CalibratedTable
 * picks for a raw position the curve entry it reads, while AxisCtrl leaves the curve itself in
 * Table and combines it with the calibration in PackedTable and Pack. AxisMeasurement supplies the
 * figures: rest samples give the centre, sweep samples widen the range, and Result yields a
 * calibration only once the axis has moved to both sides. The identity curve serves as a probe,
 * because its values are the entry numbers themselves.
 */
#include "curves/Axisctrl.h"
#include "curves/Calibration.h"
#include "hexbuffer/Tovohex.h"
#include "parameters/ParameterSet.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <functional>
#include <string>

namespace {

AxisTable Identity() {
    AxisTable t{};
    for (int i = 0; i < 256; ++i)
        t[static_cast<std::size_t>(i)] = i;
    return t;
}

// The index must lie in 0..255: a negative i would become a huge unsigned index in the cast.
int At(const AxisTable& t, int i) {
    return t[static_cast<std::size_t>(i)];
}

struct Curve {
    const char* name;
    std::function<void(AxisCtrl&)> apply;
};
// In the last curve SetLog has to run first, because SetLogLinear computes no entries of its own
// and keeps the table it finds.
const Curve Curves[] = {
    {"DIGITAL 10,0", [](AxisCtrl& a) { a.SetDigital(10, 0); }},
    {"LINEAR 20,10", [](AxisCtrl& a) { a.SetLinear(20, 10); }},
    {"SQUARE 40,5", [](AxisCtrl& a) { a.SetSquare(40, 5); }},
    {"LOG 60,20", [](AxisCtrl& a) { a.SetLog(60, 20); }},
    {"LOG LINEAR after LOG", [](AxisCtrl& a) { a.SetLog(30, 3), a.SetLogLinear(7, 9); }},
};

// Whatever the curve: raw positions at and below Min read the curve's entry 0,
// at and above Max its entry 255, the dead band its entry 128, and the two
// stretches between follow the curve's halves in order.
TEST(Calibration, EveryModeIsReadThroughTheStickRange) {
    // Min 22, Centre 140, Max 231, DeadZone 2, so the dead band is 140 +/- 2, raw 138 to 142.
    const AxisCalibration worn{22, 140, 231, 2};
    for (const Curve& curve : Curves) {
        SCOPED_TRACE(curve.name);
        AxisCtrl axis(1);
        curve.apply(axis);
        const AxisTable t = CalibratedTable(axis.Table, worn);
        for (int i = 0; i <= 22; ++i)
            EXPECT_EQ(At(t, i), axis.Value(0)) << i;
        for (int i = 231; i <= 255; ++i)
            EXPECT_EQ(At(t, i), axis.Value(255)) << i;
        for (int i = 138; i <= 142; ++i)
            EXPECT_EQ(At(t, i), axis.Value(128)) << i;
        // The identity curve shows which entry each raw position reads.
        const AxisTable read = CalibratedTable(Identity(), worn);
        // Calibration selects an entry and does not interpolate between curve values. Raw 80, for
        // example, reads entry 64, so t[80] must equal axis.Value(64) even where the curve jumps,
        // as DIGITAL does.
        for (int i = 0; i < 256; ++i)
            EXPECT_EQ(At(t, i), axis.Value(At(read, i))) << i;
    }
}

TEST(Calibration, TheStretchesSpreadTheCurveEvenly) {
    const AxisTable read = CalibratedTable(Identity(), {22, 140, 231, 2});
    // Min 22 .. 138 spreads entries 0..128 over 116 steps, 142 .. Max 231
    // entries 128..255 over 89 steps.
    const std::array<std::pair<int, int>, 10> samples{{{23, 1},
                                                       {80, 64},
                                                       {137, 127},
                                                       {138, 128},
                                                       {142, 128},
                                                       {143, 129},
                                                       {186, 191},
                                                       {230, 254},
                                                       {231, 255},
                                                       {22, 0}}};
    // Positions are rounded to the nearest entry. Raw 186 lies 44 steps above 142, and 44 * 127 /
    // 89 = 62.8 gives 63, hence entry 128 + 63 = 191; truncation would give 190.
    for (const auto& [raw, entry] : samples)
        EXPECT_EQ(At(read, raw), entry) << raw;
    for (int i = 1; i < 256; ++i)
        EXPECT_GE(At(read, i), At(read, i - 1)) << i;
}

// With 0, 128, 255 and no dead zone, the lower stretch has 128 steps for 128 entries and the upper
// one 127 for 127, so a raw position reads the entry of its own number.
TEST(Calibration, TheFullRangeLeavesEveryCurveAsItIs) {
    for (const Curve& curve : Curves) {
        SCOPED_TRACE(curve.name);
        AxisCtrl axis(2);
        curve.apply(axis);
        EXPECT_EQ(CalibratedTable(axis.Table, {0, 128, 255, 0}), axis.Table);
    }
}

// raws[k] and entries[k] belong together, so both lists must keep the same order.
struct EdgeCase {
    AxisCalibration calibration;
    std::array<int, 6> raws;    // positions looked at
    std::array<int, 6> entries; // the identity curve's entry each reads
};

TEST(Calibration, EdgesOfTheRange) {
    // The ends take precedence over the dead band and the centre: with 100,128,150,60 the band
    // would span 68..188, yet raw 100 still reads 0 and raw 150 reads 255. A half rounds up: with
    // 100,100,200,0 raw 150 gives 50 * 127 / 100 = 63.5, so 64 and entry 192.
    const EdgeCase cases[] = {
        // Min 0: only raw 0 reads entry 0.
        {{0, 100, 200, 0}, {0, 1, 50, 99, 100, 101}, {0, 1, 64, 127, 128, 129}},
        // Max 255: only raw 255 reads entry 255.
        {{50, 128, 255, 0}, {254, 255, 129, 128, 50, 51}, {254, 255, 129, 128, 0, 2}},
        // DeadZone 0: the centre alone reads 128.
        {{10, 140, 240, 0}, {139, 140, 141, 10, 240, 75}, {127, 128, 129, 0, 255, 64}},
        // A dead band that reaches Min and Max: nothing between them but 128.
        {{100, 128, 150, 60}, {100, 101, 128, 149, 150, 0}, {0, 128, 128, 128, 255, 0}},
        // Min = Centre: the lower stretch is empty.
        {{100, 100, 200, 0}, {99, 100, 101, 150, 199, 200}, {0, 0, 129, 192, 254, 255}},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.calibration.Min) + "," + std::to_string(c.calibration.Centre) + "," +
                     std::to_string(c.calibration.Max) + "," + std::to_string(c.calibration.DeadZone));
        // Stops the test here if the figures are rejected, before a table is built from them.
        ASSERT_FALSE(CalibrationProblem(c.calibration));
        const AxisTable read = CalibratedTable(Identity(), c.calibration);
        for (std::size_t k = 0; k < c.raws.size(); ++k)
            EXPECT_EQ(At(read, c.raws[k]), c.entries[k]) << c.raws[k];
    }
}

TEST(Calibration, UnusableFiguresAreNamed) {
    const std::pair<AxisCalibration, const char*> cases[] = {
        {{141, 140, 231, 2}, "Min 141 is above Centre 140"},
        {{22, 232, 231, 2}, "Centre 232 is above Max 231"},
        {{200, 200, 200, 0}, "Min 200 is not below Max 200"},
        {{-1, 140, 231, 2}, "Min -1 is outside 0..255"},
        {{22, 140, 256, 2}, "Max 256 is outside 0..255"},
        {{22, 140, 231, 300}, "DeadZone 300 is outside 0..255"},
    };
    for (const auto& [calibration, problem] : cases) {
        // value_or turns a missing problem into the text "usable", so a wrongly accepted
        // calibration shows up as a plain mismatch instead of reading an empty optional.
        EXPECT_EQ(CalibrationProblem(calibration).value_or("usable"), problem);
        AxisCtrl axis(1);
        axis.SetLinear(0, 0);
        // A refused calibration must not be stored either, so the axis stays uncalibrated.
        EXPECT_FALSE(axis.SetCalibration(calibration)) << problem;
        EXPECT_FALSE(axis.Calibration) << problem;
    }
}

// The adapter gets the calibrated table; without a calibration the packed
// table is the curve's own.
TEST(Calibration, PackWritesTheCalibratedTable) {
    AxisCtrl axis(3);
    axis.SetSquare(30, 4);
    TovoHex plain;
    axis.Pack(0x100, plain);
    EXPECT_EQ(axis.PackedTable(), axis.Table);

    ASSERT_TRUE(axis.SetCalibration({22, 140, 231, 2}));
    const AxisTable expected = CalibratedTable(axis.Table, {22, 140, 231, 2});
    TovoHex calibrated;
    axis.Pack(0x100, calibrated);
    for (int i = 0; i < 256; ++i) {
        const HexLine& line = calibrated[static_cast<std::size_t>(i / 16)];
        EXPECT_EQ(line.Data[i % 16], At(expected, i)) << i;
        EXPECT_EQ(line.Address, 0x100 + 16 * (i / 16));
    }
    // A new curve keeps the calibration and is read through it.
    axis.SetLinear(50, 0);
    EXPECT_EQ(axis.PackedTable(), CalibratedTable(axis.Table, {22, 140, 231, 2}));
    // Getting the plain curve back shows that the calibration was never worked into Table.
    axis.ClearCalibration();
    EXPECT_EQ(axis.PackedTable(), axis.Table);
}

TEST(Calibration, RawIsTheIdentityWithoutCalibration) {
    AxisCtrl axis(4);
    axis.SetLog(60, 20);
    axis.SetCalibration({22, 140, 231, 2});
    // SetRaw replaces the curve and drops the calibration, which would otherwise still bend the
    // identity. Mode keeps the name of the last curve.
    axis.SetRaw();
    EXPECT_EQ(axis.PackedTable(), Identity());
    EXPECT_FALSE(axis.Calibration);
    EXPECT_EQ(axis.Mode, "LOG");
}

TEST(Calibration, RawParameterSetTouchesOnlyTheAxesAsked) {
    vemo::ParameterSet set;
    set.X1.SetLog(60, 20);
    set.Y1.SetSquare(10, 0);
    set.X2.SetCalibration({22, 140, 231, 2});
    set.Buttons.SetButton(0, 5);
    // The two true flags select X1 and X2; the result is a separate set, and the buttons are
    // carried over.
    const vemo::ParameterSet raw = vemo::RawParameterSet(set, {true, false, true, false});
    EXPECT_EQ(raw.X1.PackedTable(), Identity());
    EXPECT_EQ(raw.X2.PackedTable(), Identity());
    EXPECT_EQ(raw.Y1.Table, set.Y1.Table);
    EXPECT_EQ(raw.Y2.Table, set.Y2.Table);
    EXPECT_EQ(raw.Buttons.GetButton(0), 5);
    EXPECT_TRUE(set.X2.Calibration); // the set given stays as it was
}

// A worn stick: rests at 139..141, sweeps reach 22 and 231.
TEST(AxisMeasurement, FindsAWornSticksFigures) {
    AxisMeasurement m;
    const int rest[] = {140, 139, 141, 140, 140, 139, 141, 140};
    for (int v : rest)
        m.AddRest(v);
    std::size_t sweeps = 0;
    // One round takes 20 samples down and 14 up, so three rounds give 102. None of them goes below
    // 26; the single 22 added afterwards is enough to set Min and makes 103.
    for (int round = 0; round < 3; ++round) {
        for (int v = 140; v >= 22; v -= 6, ++sweeps)
            m.AddSweep(v); // 140 .. 26
        for (int v = 140; v <= 231; v += 7, ++sweeps)
            m.AddSweep(v); // 140 .. 231
    }
    m.AddSweep(22);
    sweeps += 1;
    const auto result = m.Result();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (AxisCalibration{22, 140, 231, 2}));
    EXPECT_EQ(m.RestCentre(), 140);
    EXPECT_EQ(m.Samples(), 8u + sweeps);
}

TEST(AxisMeasurement, AnAxisThatDidNotMoveBothWaysHasNoCalibration) {
    AxisMeasurement still;
    EXPECT_FALSE(still.Result()); // nothing taken
    for (int v : {127, 128, 129})
        still.AddRest(v);
    for (int v : {126, 128, 130})
        still.AddSweep(v);
    EXPECT_FALSE(still.Result()); // within the dead band 128 +/- 2 and one step
    // The copy carries the samples taken so far, so its centre is already 128 and only the missing
    // extremes have to be added.
    AxisMeasurement oneWay = still;
    oneWay.AddSweep(250);
    EXPECT_FALSE(oneWay.Result()); // never below the band
    oneWay.AddSweep(3);
    EXPECT_EQ(oneWay.Result(), (AxisCalibration{3, 128, 250, 2}));
}

// 300 and -4 are limited to 255 and 0 on entry. Sorted, the samples are 0, 10, 12, 255, and of the
// two middle ones the lower, 10, is the centre. Rest samples count towards Lowest and Highest too.
TEST(AxisMeasurement, MedianIsTheLowerMiddleAndValuesAreLimited) {
    AxisMeasurement m;
    for (int v : {300, 10, 12, -4})
        m.AddRest(v);
    EXPECT_EQ(m.RestCentre(), 10);
    EXPECT_EQ(m.Lowest(), 0);
    EXPECT_EQ(m.Highest(), 255);
}

} // namespace
