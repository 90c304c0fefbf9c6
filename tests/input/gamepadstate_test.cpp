// The device-free part of reading a controller: axis scaling, button
// numbers, the axis mapping table and the frame logic.
#include "input/GamepadState.h"

#include <gtest/gtest.h>

#include <linux/input.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace {

using vemo::Axis;
using vemo::AxisMapping;
using vemo::AxisSource;
using vemo::GamepadTracker;

// A reading, the two inclusive ends of its axis and the byte it must become: the minimum maps to
// 0, the maximum to 255.
struct NormaliseCase {
    int raw, minimum, maximum, expected;
};

TEST(NormaliseAxis, ScalesToByteRangeRoundingHalvesUp) {
    // The expected value is (raw - minimum) * 255 / (maximum - minimum), rounded to the nearest
    // whole number: 512 on 0..1023 gives 130560 / 1023 = 127.62, so 128. The INT_MIN..INT_MAX rows
    // have a span of 4294967295, which no int holds, so the subtraction has to be done in a wider
    // type. Rows without a range must give 0 and not divide by zero.
    const NormaliseCase cases[] = {
        {0, 0, 255, 0},
        {128, 0, 255, 128},
        {255, 0, 255, 255},
        {-32768, -32768, 32767, 0},
        {32767, -32768, 32767, 255},
        {0, -32768, 32767, 128},  // 127.502
        {-1, -32768, 32767, 127}, // 127.498
        {512, 0, 1023, 128},      // 127.62
        {511, 0, 1023, 127},      // 127.38
        {1, 0, 2, 128},           // 127.5 exactly: half up
        {1, 0, 1, 255},
        {0, 0, 1, 0},
        {300, 0, 255, 255}, // beyond the ends: the end passed
        {-5, 0, 255, 0},
        {5, 5, 5, 0},  // no range
        {3, 10, 0, 0}, // maximum below minimum
        {INT_MAX, INT_MIN, INT_MAX, 255},
        {INT_MIN, INT_MIN, INT_MAX, 0},
        {0, INT_MIN, INT_MAX, 128},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vemo::NormaliseAxis(c.raw, c.minimum, c.maximum), c.expected)
            << c.raw << " on " << c.minimum << ".." << c.maximum;
    }
}

TEST(Buttons, NumberNIsKeyCode0x120PlusNMinus1) {
    EXPECT_EQ(vemo::ButtonKeyCode(1), unsigned{BTN_TRIGGER});
    EXPECT_EQ(vemo::ButtonKeyCode(2), unsigned{BTN_THUMB});
    // BTN_TRIGGER is 0x120, so button 16 is 0x12f, which is BTN_DEAD, the last code of the
    // joystick block.
    EXPECT_EQ(vemo::ButtonKeyCode(16), unsigned{BTN_DEAD});
    // 0 is the answer for "no such button" in both directions; it can't be mistaken for a button,
    // as numbering starts at 1.
    EXPECT_EQ(vemo::ButtonKeyCode(0), 0U);
    EXPECT_EQ(vemo::ButtonKeyCode(17), 0U);
    for (int n = 1; n <= 16; ++n) {
        EXPECT_EQ(vemo::ButtonNumber(vemo::ButtonKeyCode(n)), n);
    }
    // The codes on both sides of the block: 0x11f just below button 1, and BTN_SOUTH, 0x130, just
    // after button 16.
    EXPECT_EQ(vemo::ButtonNumber(BTN_TRIGGER - 1), 0);
    EXPECT_EQ(vemo::ButtonNumber(BTN_SOUTH), 0); // a gamepad's first button is no joystick button
    EXPECT_EQ(vemo::ButtonNumber(KEY_A), 0);
}

TEST(Buttons, SetHoldsNumbersOneToSixteenOnly) {
    vemo::ButtonSet set;
    EXPECT_TRUE(set.Empty());
    set.Set(1, true);
    set.Set(16, true);
    // Numbers outside 1..16 must be dropped without an error and without touching a neighbour's
    // bit; the exact list, size and bits below would show a stray one.
    set.Set(0, true);
    set.Set(17, true);
    EXPECT_EQ(set.Numbers(), (std::vector<int>{1, 16}));
    EXPECT_EQ(set.Size(), 2U);
    // Button n is bit n - 1: button 1 gives 0x0001 and button 16 gives 0x8000, together 0x8001.
    EXPECT_EQ(set.Bits(), 0x8001);
    EXPECT_FALSE(set.Contains(0));
    EXPECT_FALSE(set.Contains(17));
    set.Set(1, false);
    EXPECT_EQ(set.Numbers(), (std::vector<int>{16}));
}

TEST(KeyNames, AreLibevdevNamesOrTheCode) {
    EXPECT_EQ(vemo::KeyName(BTN_TRIGGER), "BTN_TRIGGER");
    EXPECT_EQ(vemo::KeyName(KEY_A), "KEY_A");
    // A code libevdev has no name for falls back to the type's prefix and the code in lower-case
    // hex, with at least two digits, as 0x0b below shows.
    EXPECT_EQ(vemo::KeyName(0x10a), "KEY_0x10a");
    EXPECT_EQ(vemo::AbsName(ABS_X), "ABS_X");
    EXPECT_EQ(vemo::AbsName(ABS_THROTTLE), "ABS_THROTTLE");
    EXPECT_EQ(vemo::AbsName(0x0b), "ABS_0x0b");
    vemo::GamepadState state;
    state.OtherKeys = {KEY_A, BTN_SOUTH};
    EXPECT_EQ(state.OtherKeyNames(), (std::vector<std::string>{"KEY_A", "BTN_SOUTH"}));
}

// Returns the optional that AxisMapping holds, so a table row can mix sources with std::nullopt
// for an axis left out.
std::optional<AxisSource> From(std::size_t controller, unsigned code) {
    return AxisSource{controller, code};
}

struct MappingCase {
    const char* name;
    // The outer index is the controller number that AxisSource refers to; the inner lists hold the
    // ABS_ codes that controller has.
    std::vector<std::vector<unsigned>> axes; // per controller
    AxisMapping expected;                    // X1, Y1, X2, Y2
};

TEST(AxisMapping, FollowsTheTable) {
    // With one controller, X1 and Y1 come from ABS_X and ABS_Y, and X2 and Y2 from the two lowest
    // remaining codes. Listing RX, Y, Z, X therefore gives Z (2) for X2 and RX (3) for Y2. A
    // missing ABS_X leaves X1 empty and doesn't shift the others up. With a second controller, its
    // own ABS_X and ABS_Y fill X2 and Y2, and a missing one isn't replaced by a further axis of
    // either.
    const MappingCase cases[] = {
        {"one pad with Z and RZ",
         {{ABS_X, ABS_Y, ABS_Z, ABS_RZ}},
         {From(0, ABS_X), From(0, ABS_Y), From(0, ABS_Z), From(0, ABS_RZ)}},
        {"one pad with throttle and rudder",
         {{ABS_X, ABS_Y, ABS_THROTTLE, ABS_RUDDER}},
         {From(0, ABS_X), From(0, ABS_Y), From(0, ABS_THROTTLE), From(0, ABS_RUDDER)}},
        {"further axes in code order, not in the order listed",
         {{ABS_RX, ABS_Y, ABS_Z, ABS_X}},
         {From(0, ABS_X), From(0, ABS_Y), From(0, ABS_Z), From(0, ABS_RX)}},
        {"the next two only: a third further axis is not read",
         {{ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_HAT0X}},
         {From(0, ABS_X), From(0, ABS_Y), From(0, ABS_Z), From(0, ABS_RX)}},
        {"X and Y only", {{ABS_X, ABS_Y}}, {From(0, ABS_X), From(0, ABS_Y), std::nullopt, std::nullopt}},
        {"one further axis",
         {{ABS_X, ABS_Y, ABS_RZ}},
         {From(0, ABS_X), From(0, ABS_Y), From(0, ABS_RZ), std::nullopt}},
        {"no ABS_X: X1 left out, the further axes stay",
         {{ABS_Y, ABS_Z, ABS_RZ}},
         {std::nullopt, From(0, ABS_Y), From(0, ABS_Z), From(0, ABS_RZ)}},
        {"no axes", {{}}, {}},
        {"no controller", {}, {}},
        {"second controller: its X and Y are X2 and Y2, the first's Z is not read",
         {{ABS_X, ABS_Y, ABS_Z, ABS_RZ}, {ABS_X, ABS_Y, ABS_Z}},
         {From(0, ABS_X), From(0, ABS_Y), From(1, ABS_X), From(1, ABS_Y)}},
        {"second controller without Y",
         {{ABS_X, ABS_Y}, {ABS_X, ABS_RZ}},
         {From(0, ABS_X), From(0, ABS_Y), From(1, ABS_X), std::nullopt}},
        {"a third controller is not read",
         {{ABS_X, ABS_Y}, {ABS_X, ABS_Y}, {ABS_X, ABS_Y}},
         {From(0, ABS_X), From(0, ABS_Y), From(1, ABS_X), From(1, ABS_Y)}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vemo::MapAxes(c.axes), c.expected) << c.name;
    }
}

input_event Event(unsigned type, unsigned code, int value) {
    return vemo::MakeInputEvent(type, code, value);
}
// Ends a frame: the tracker holds back what it was given for a controller until this arrives.
const input_event SynReport = Event(EV_SYN, SYN_REPORT, 0);

// A first controller with X, Y (0..255), Z and RZ (-512..511), and a second
// one with X and Y (0..1023).
class TrackerTest : public ::testing::Test {
protected:
    // Each axis is its code, minimum, maximum and current raw value, followed by the keys held
    // down at the start. BTN_THUMB is button 2; KEY_B is no numbered button and so belongs in
    // OtherKeys.
    GamepadTracker::Controller First{
        {{ABS_X, 0, 255, 10}, {ABS_Y, 0, 255, 20}, {ABS_Z, -512, 511, 0}, {ABS_RZ, -512, 511, -512}},
        {BTN_THUMB, KEY_B}};
    GamepadTracker::Controller Second{{{ABS_X, 0, 1023, 1023}, {ABS_Y, 0, 1023, 0}}, {BTN_TOP}};
};

TEST_F(TrackerTest, StartsWithTheControllersCurrentValues) {
    // No event is applied here: the state must be complete from construction on, since a
    // controller sends events only for changes. Z at 0 on -512..511 is 512 * 255 / 1023 = 127.62,
    // hence 128.
    GamepadTracker one({First});
    const auto& state = one.State();
    EXPECT_EQ(state[Axis::X1], (vemo::AxisReading{ABS_X, 10, 10}));
    EXPECT_EQ(state[Axis::Y1], (vemo::AxisReading{ABS_Y, 20, 20}));
    EXPECT_EQ(state[Axis::X2], (vemo::AxisReading{ABS_Z, 0, 128}));
    EXPECT_EQ(state[Axis::Y2], (vemo::AxisReading{ABS_RZ, -512, 0}));
    EXPECT_EQ(state.Buttons.Numbers(), std::vector<int>{2});
    EXPECT_EQ(state.OtherKeys, std::vector<unsigned>{KEY_B});

    GamepadTracker two({First, Second});
    EXPECT_EQ(two.State()[Axis::X2], (vemo::AxisReading{ABS_X, 1023, 255}));
    EXPECT_EQ(two.State()[Axis::Y2], (vemo::AxisReading{ABS_Y, 0, 0}));
    EXPECT_EQ(two.State().Buttons.Numbers(), (std::vector<int>{2, 4})); // either controller's (BTN_TOP is 4)
}

TEST_F(TrackerTest, PublishesAtSynReportOnly) {
    GamepadTracker tracker({First});
    // A copy, not a reference, so that it keeps the old state for the comparison after the half
    // frame.
    const vemo::GamepadState before = tracker.State();
    EXPECT_FALSE(tracker.Apply(0, Event(EV_ABS, ABS_X, 200)));
    EXPECT_FALSE(tracker.Apply(0, Event(EV_KEY, BTN_TRIGGER, 1)));
    EXPECT_FALSE(tracker.Apply(0, Event(EV_KEY, KEY_A, 1)));
    EXPECT_EQ(tracker.State(), before);
    EXPECT_TRUE(tracker.Apply(0, SynReport));
    EXPECT_EQ(tracker.State()[Axis::X1]->Raw, 200);
    EXPECT_EQ(tracker.State().Buttons.Numbers(), (std::vector<int>{1, 2}));
    EXPECT_EQ(tracker.State().OtherKeys, (std::vector<unsigned>{KEY_A, KEY_B})); // by code
    // A frame that changes nothing visible publishes nothing new.
    EXPECT_FALSE(tracker.Apply(0, Event(EV_ABS, ABS_HAT0X, 1)));
    // Neither an axis outside the mapping nor an event type other than keys and axes may make the
    // next report count as a change.
    EXPECT_FALSE(tracker.Apply(0, Event(EV_MSC, MSC_SCAN, 0x90001)));
    EXPECT_FALSE(tracker.Apply(0, SynReport));
}

TEST_F(TrackerTest, RepeatKeepsAKeyPressedAndZeroReleasesIt) {
    GamepadTracker tracker({First});
    tracker.Apply(0, Event(EV_KEY, BTN_TRIGGER, 1));
    tracker.Apply(0, SynReport);
    // Value 2 is the kernel's autorepeat: the key is still down, so the frame changes nothing and
    // Apply returns false.
    tracker.Apply(0, Event(EV_KEY, BTN_TRIGGER, 2));
    EXPECT_FALSE(tracker.Apply(0, SynReport));
    EXPECT_TRUE(tracker.State().Buttons.Contains(1));
    tracker.Apply(0, Event(EV_KEY, BTN_TRIGGER, 0));
    tracker.Apply(0, Event(EV_KEY, KEY_B, 0));
    EXPECT_TRUE(tracker.Apply(0, SynReport));
    EXPECT_FALSE(tracker.State().Buttons.Contains(1));
    EXPECT_TRUE(tracker.State().OtherKeys.empty());
}

TEST_F(TrackerTest, AFrameOfOneControllerLeavesTheOthersHalfFrameAlone) {
    GamepadTracker tracker({First, Second});
    tracker.Apply(0, Event(EV_ABS, ABS_X, 99)); // half a frame of the first
    tracker.Apply(1, Event(EV_ABS, ABS_Y, 512));
    tracker.Apply(1, Event(EV_KEY, BTN_TOP, 0));
    // Only controller 1's pending values are published. Its release of BTN_TOP takes button 4 out
    // of the combined set, while button 2, held on controller 0, stays.
    EXPECT_TRUE(tracker.Apply(1, SynReport));
    EXPECT_EQ(tracker.State()[Axis::X1]->Raw, 10);
    EXPECT_EQ(tracker.State()[Axis::Y2], (vemo::AxisReading{ABS_Y, 512, 128}));
    EXPECT_EQ(tracker.State().Buttons.Numbers(), std::vector<int>{2});
    // The first's Z is no axis with a second controller present.
    tracker.Apply(0, Event(EV_ABS, ABS_Z, 300));
    // True because of the X value 99 that has been pending since the start of the test; the Z
    // event alone would publish nothing.
    EXPECT_TRUE(tracker.Apply(0, SynReport));
    EXPECT_EQ(tracker.State()[Axis::X1]->Raw, 99);
    EXPECT_EQ(tracker.State()[Axis::X2]->Code, unsigned{ABS_X});
}

TEST_F(TrackerTest, CommitPublishesWhatWasReadWithoutASynReport) {
    GamepadTracker tracker({First});
    tracker.Apply(0, Event(EV_ABS, ABS_Y, 255));
    // Commit does for one controller what a SYN_REPORT does, and likewise returns whether the
    // published state changed; the second call finds nothing new.
    EXPECT_TRUE(tracker.Commit(0));
    EXPECT_EQ(tracker.State()[Axis::Y1]->Value, 255);
    EXPECT_FALSE(tracker.Commit(0));
    EXPECT_FALSE(tracker.Commit(5)); // no such controller
    EXPECT_FALSE(tracker.Apply(5, SynReport));
}

} // namespace
