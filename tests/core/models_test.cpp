// Range rules of the button map and the controller type: bad values are
// dropped or replaced, never stored.
#include "buttons/Buttonctrl.h"
#include "controller/Ctrlctrl.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// A map away from the defaults, so that a reset to the defaults shows.
ButtonCtrl CustomMap() {
    ButtonCtrl map;
    // Reverses the map: button 0 gets 15 and button 15 gets 0. As i never equals 15 - i for a
    // whole number, every entry differs from its default i, and the modes 3 and 4 differ from
    // their default 1.
    for (int i = 0; i < 16; ++i)
        map.SetButton(i, 15 - i);
    map.SetSfx(0, 3);
    map.SetSfx(1, 4);
    return map;
}

// Compares the stored fields directly, so a getter's range check cannot hide a bad value.
void ExpectSame(const ButtonCtrl& a, const ButtonCtrl& b) {
    EXPECT_EQ(a.Map, b.Map);
    EXPECT_EQ(a.SFX1, b.SFX1);
    EXPECT_EQ(a.SFX2, b.SFX2);
}

} // namespace

TEST(ButtonCtrlRules, DefaultsAfterConstructionAndSetDefaults) {
    // The second pass starts from CustomMap, where each value differs from its default, so
    // SetDefaults has to rewrite them all to pass.
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "SetDefaults" : "construction");
        ButtonCtrl map = reset ? CustomMap() : ButtonCtrl();
        if (reset)
            map.SetDefaults();
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(map.GetButton(i), i);
        EXPECT_EQ(map.GetSfx(0), 1);
        EXPECT_EQ(map.GetSfx(1), 1);
    }
}

TEST(ButtonCtrlRules, SetButtonStoresOnlyIndexAndValueWithin0To15) {
    struct Case {
        int index, value;
        bool stored;
    };
    // Both limits are tried from either side, for index and value. The 256 entries would slip
    // through if a number were cut to a byte before its check, since 256 & 0xFF is 0, a valid
    // index and value.
    const Case cases[] = {
        {0, 0, true},
        {15, 15, true},
        {7, 0, true},
        {16, 3, false},
        {-1, 3, false},
        {3, 16, false},
        {3, -1, false},
        {INT_MIN, 3, false},
        {3, INT_MAX, false},
        {256, 3, false},
        {3, 256, false},
        {-1, -1, false},
        {INT_MAX, INT_MIN, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "SetButton(" << c.index << ", " << c.value << ")");
        ButtonCtrl map = CustomMap();
        // The expected map is written through the Map field rather than SetButton, so the setter
        // is not measured against itself. A rejected call must leave the whole map as it was.
        ButtonCtrl expected = CustomMap();
        if (c.stored)
            expected.Map[static_cast<std::size_t>(c.index)] = c.value;
        map.SetButton(c.index, c.value);
        ExpectSame(map, expected);
    }
}

TEST(ButtonCtrlRules, SetSfxStoresOnlySelector0Or1AndValue1To4) {
    struct Case {
        int selector, value;
        bool stored;
    };
    const Case cases[] = {
        {0, 1, true},   {0, 4, true},        {1, 2, true},        {1, 4, true},
        {0, 0, false},  {1, 5, false},       {0, -1, false},      {2, 2, false},
        {-1, 2, false}, {1, INT_MIN, false}, {0, INT_MAX, false}, {INT_MAX, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "SetSfx(" << c.selector << ", " << c.value << ")");
        ButtonCtrl map = CustomMap();
        ButtonCtrl expected = CustomMap();
        if (c.stored)
            (c.selector == 0 ? expected.SFX1 : expected.SFX2) = c.value;
        // Unlike SetButton, whose result is not looked at here, SetSfx reports 0 for stored and -1
        // for refused. For {1, 4} the mode is 4 beforehand, so the return value is what shows
        // acceptance.
        EXPECT_EQ(map.SetSfx(c.selector, c.value), c.stored ? 0 : -1);
        ExpectSame(map, expected);
    }
}

TEST(ButtonCtrlRules, GettersGiveMinusOneOutsideTheirRange) {
    // Being const, the map also requires both getters to be const members.
    const ButtonCtrl map = CustomMap();
    EXPECT_EQ(map.GetButton(0), 15);
    EXPECT_EQ(map.GetButton(15), 0);
    EXPECT_EQ(map.GetSfx(0), 3);
    EXPECT_EQ(map.GetSfx(1), 4);
    for (int bad : {16, -1, INT_MIN, INT_MAX})
        EXPECT_EQ(map.GetButton(bad), -1) << bad;
    for (int bad : {2, -1, INT_MIN, INT_MAX})
        EXPECT_EQ(map.GetSfx(bad), -1) << bad;
}

TEST(ButtonCtrlRules, CheckMapKeepsAValidMapWithItsModes) {
    ButtonCtrl map = CustomMap();
    map.SetButton(4, 9); // duplicates are valid
    map.SetButton(5, 9);
    // Copied after the edits and before CheckMap. Entries 4 and 5 now share 9 with entry 6, which
    // holds 15 - 6 = 9.
    ButtonCtrl expected = map;
    map.CheckMap();
    ExpectSame(map, expected);
}

// The first entry outside 0..15, wherever it is, resets everything, the modes
// included.
TEST(ButtonCtrlRules, CheckMapResetsAllOnABadEntry) {
    struct Case {
        int index, value;
    };
    // Puts the bad value in the first, a middle and the last entry, so a check that skips either
    // end fails.
    const Case cases[] = {{0, -1}, {0, 16}, {7, 100}, {15, -1}, {15, 16}, {9, INT_MIN}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "Map[" << c.index << "] = " << c.value);
        ButtonCtrl map = CustomMap();
        // Written straight into the field, because SetButton would drop the value and leave
        // CheckMap nothing to find.
        map.Map[static_cast<std::size_t>(c.index)] = c.value;
        map.CheckMap();
        ExpectSame(map, ButtonCtrl());
    }
}

TEST(CtrlCtrlRules, OnlyOneAndTwoAreKept) {
    EXPECT_EQ(CtrlCtrl().GetType(), 1);
    struct Case {
        // stored is what GetType must give after SetType(value). A value other than 1 or 2 falls
        // back to 1, whereas ButtonCtrl's setters keep the old value.
        int value, stored;
    };
    const Case cases[] = {{1, 1}, {2, 2},  {0, 1},       {-1, 1},     {3, 1},
                          {7, 1}, {-2, 1}, {INT_MIN, 1}, {INT_MAX, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        CtrlCtrl type;
        type.SetType(2); // a bad value replaces a 2, not only the default
        type.SetType(c.value);
        EXPECT_EQ(type.GetType(), c.stored);
    }
}
