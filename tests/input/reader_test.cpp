// Reading an adapter's game controller(s) with libevdev, on controllers
// emulated by umockdev: frames, SYN_DROPPED, the two-controller mapping and a
// controller that goes away.
#include "EmulatedInput.h"

#include "ProcessHelpers.h"
#include "ThrowsReason.h"
#include "input/GameControllers.h"
#include "input/GamepadReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <poll.h>
#include <string>
#include <vector>

namespace {

using ::testing::_;
using ::testing::AllOf;
using ::testing::Field;
using ::testing::HasSubstr;
using testutil::ThrowsReason;
using vemo::Axis;
using vemo::AxisSource;
using vemo::GamepadReader;
using vemo::ReadStatus;
using vemo::test::Abs;
using vemo::test::Button;
using vemo::test::EmulatedInput;
using vemo::test::Key;
using vemo::test::PadDescription;
using vemo::test::Syn;

// A pad with X and Y on 0..255 at the centre, Z and RZ on -32768..32767 at
// 0, buttons 1..16 and three keys that are no numbered button.
PadDescription Pad() {
    PadDescription pad;
    pad.Axes = {
        {ABS_X, 0, 255, 128}, {ABS_Y, 0, 255, 128}, {ABS_Z, -32768, 32767, 0}, {ABS_RZ, -32768, 32767, 0}};
    // These are appended, so the numbered buttons a description starts with stay. They stand out
    // of code order on purpose of the key-name case: KEY_VOLUMEUP has the lowest code of the
    // three, then BTN_SOUTH, then BTN_MODE.
    pad.Keys.insert(pad.Keys.end(), {BTN_SOUTH, BTN_MODE, KEY_VOLUMEUP});
    return pad;
}

// Raw value and value 0..255 of an axis; empty when it is left out.
using Reading = std::optional<std::pair<int, int>>;
Reading R(int raw, int value) {
    return std::pair{raw, value};
}
// An axis the reader has no source for, as opposed to one that reads 0.
const Reading None;

// Filled by position in the cases: the four axes in the order X1, Y1, X2, Y2, then the buttons,
// then the other keys. Swapping fields would silently change what the cases mean.
struct Expected {
    Reading X1, Y1, X2, Y2;
    std::vector<int> Buttons;
    std::vector<std::string> OtherKeys;
};

::testing::AssertionResult Shows(const vemo::GamepadState& state, const Expected& expected) {
    // Differences are gathered instead of returning at the first one, so a failing frame tells
    // about all its axes and keys at once. An empty text means a match.
    std::string diff;
    for (Axis axis : vemo::AllAxes) {
        const auto& got = state[axis];
        const Reading reading = got ? Reading{{got->Raw, got->Value}} : std::nullopt;
        // Indexed by the numeric value of Axis below, so the order here has to follow that of the
        // enumerators.
        const Reading want[] = {expected.X1, expected.Y1, expected.X2, expected.Y2};
        const Reading& wanted = want[static_cast<std::size_t>(axis)];
        if (reading != wanted) {
            auto text = [](const Reading& r) {
                return r ? std::to_string(r->first) + "/" + std::to_string(r->second) : std::string("none");
            };
            diff += std::string(" ") + vemo::AxisName(axis) + " " + text(reading) + " (want " + text(wanted) +
                    ")";
        }
    }
    if (state.Buttons.Numbers() != expected.Buttons) {
        diff += " buttons differ";
    }
    // Both are vectors, so the order of the names counts as well as the names themselves.
    if (state.OtherKeyNames() != expected.OtherKeys) {
        diff += " other keys differ";
    }
    if (diff.empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << diff;
}

// The pad at rest: every axis centred.
const Reading Centre8 = R(128, 128);
// The range has 65536 raw values for 256 results, 257 raw steps to each: raw 0 lies 32768 above
// the minimum, and 32768 / 257 = 127.502 rounds to 128. Raw -1 gives 127.498 and so 127, which is
// what the rounding case relies on.
const Reading Centre16 = R(0, 128);
// Built from the two constants above, so it has to stay below them: objects at namespace scope in
// one source file are initialised in the order they are defined.
const Expected AtRest{Centre8, Centre8, Centre16, Centre16, {}, {}};

// Waits until one of the reader's descriptors is readable, as an event loop does.
void WaitReadable(const GamepadReader& reader) {
    // With two controllers there are two descriptors, and poll returns as soon as one of them has
    // something. Readable means that events have arrived, not that they make up a complete frame.
    std::vector<pollfd> fds;
    for (int fd : reader.Fds()) {
        fds.push_back({fd, POLLIN, 0});
    }
    // Both a timeout (0) and an error (-1) fail here. The assertion leaves this helper alone; the
    // test that called it goes on to its next statement.
    ASSERT_GT(::poll(fds.data(), fds.size(), 5000), 0) << "the events did not arrive";
}

class ReaderTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so without the preload library a
    // test ends with this hint and not with puzzling follow-up errors.
    void SetUp() override {
        ASSERT_TRUE(EmulatedInput::Available()) << "run under LD_PRELOAD=libumockdev-preload.so.0";
    }

    // The reader of the controller(s) at port.
    GamepadReader ReaderAt(const std::string& port) { return GamepadReader(vemo::GameControllersAt(port)); }

    // googletest builds a new fixture object for each test, so ports and event numbers can be used
    // again from one test to the next.
    EmulatedInput input;
};

// The frames ReadAvailable hands out until it says Idle.
std::vector<vemo::GamepadState> FramesRead(GamepadReader& reader) {
    std::vector<vemo::GamepadState> frames;
    // The state is copied after each Frame and before the next call, since that call moves the
    // reader on to the following frame.
    for (ReadStatus status; (status = reader.ReadAvailable()) != ReadStatus::Idle;) {
        // This has to be an EXPECT, because a fatal assertion cannot be used in a function that
        // returns a value. The break below does the leaving.
        EXPECT_EQ(status, ReadStatus::Frame) << reader.Error();
        // Gone is returned again on each further call, so waiting for Idle would loop for ever.
        // The size limit does the same for a reader that never runs out of frames: with 101
        // collected, the next one ends the loop.
        if (status != ReadStatus::Frame || frames.size() > 100) {
            break;
        }
        frames.push_back(reader.State());
    }
    return frames;
}

::testing::AssertionResult ShowEach(const std::vector<vemo::GamepadState>& frames,
                                    const std::vector<Expected>& expected) {
    // The counts are compared first, because the loop below uses one index for both vectors.
    if (frames.size() != expected.size()) {
        return ::testing::AssertionFailure() << frames.size() << " frames, not " << expected.size();
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (auto shown = Shows(frames[i], expected[i]); !shown) {
            return shown << " at frame " << i;
        }
    }
    return ::testing::AssertionSuccess();
}

// A case lists what goes in and what must come out. An empty list of frames means that the events
// are consumed but nothing is handed out.
struct StreamCase {
    const char* name;
    std::vector<input_event> events; // sent in one burst
    std::vector<Expected> frames;    // handed out one by one, in order
};

TEST_F(ReaderTest, StreamsGiveEveryCompleteFrameInOrder) {
    // Two rules run through the cases. Events after the last Syn are held back, so X at 99 without
    // a report is not seen. And a report that changes nothing yields no frame: X 1, Syn, X 1, Syn,
    // Syn, X 2, Syn gives two frames, not four. Raw values outside the range are kept as they came
    // while the value is clamped: 300 on 0..255 reads 300/255, and -3 reads -3/0.
    const StreamCase cases[] = {
        {"X and Y",
         {Abs(ABS_X, 10), Abs(ABS_Y, 250), Syn()},
         {{R(10, 10), R(250, 250), Centre16, Centre16, {}, {}}}},
        {"Z and RZ at their ends",
         {Abs(ABS_Z, -32768), Abs(ABS_RZ, 32767), Syn()},
         {{Centre8, Centre8, R(-32768, 0), R(32767, 255), {}, {}}}},
        {"rounded to the nearest",
         {Abs(ABS_Z, -1), Abs(ABS_RZ, 1), Syn()},
         {{Centre8, Centre8, R(-1, 127), R(1, 128), {}, {}}}},
        {"beyond the range",
         {Abs(ABS_X, 300), Abs(ABS_Y, -3), Syn()},
         {{R(300, 255), R(-3, 0), Centre16, Centre16, {}, {}}}},
        {"buttons 1 and 16",
         {Button(1, true), Button(16, true), Syn()},
         {{Centre8, Centre8, Centre16, Centre16, {1, 16}, {}}}},
        {"other keys by name, in code order",
         {Key(KEY_VOLUMEUP, 1), Key(BTN_MODE, 1), Key(BTN_SOUTH, 1), Syn()},
         {{Centre8, Centre8, Centre16, Centre16, {}, {"KEY_VOLUMEUP", "BTN_SOUTH", "BTN_MODE"}}}},
        {"a held key repeats, which changes nothing",
         {Button(3, true), Syn(), Key(BTN_TRIGGER + 2, 2), Syn()},
         {{Centre8, Centre8, Centre16, Centre16, {3}, {}}}},
        {"half a frame is not shown", {Abs(ABS_X, 99)}, {}},
        {"a frame and half of the next",
         {Abs(ABS_X, 10), Syn(), Abs(ABS_X, 99), Button(2, true)},
         {{R(10, 10), Centre8, Centre16, Centre16, {}, {}}}},
        {"each of several frames",
         {Abs(ABS_X, 1), Syn(), Abs(ABS_X, 2), Button(4, true), Syn(), Abs(ABS_Y, 3), Syn()},
         {{R(1, 1), Centre8, Centre16, Centre16, {}, {}},
          {R(2, 2), Centre8, Centre16, Centre16, {4}, {}},
          {R(2, 2), R(3, 3), Centre16, Centre16, {4}, {}}}},
        {"a press and its release",
         {Button(5, true), Syn(), Button(5, false), Syn()},
         {{Centre8, Centre8, Centre16, Centre16, {5}, {}}, AtRest}},
        {"three moves",
         {Abs(ABS_X, 100), Syn(), Abs(ABS_X, 101), Syn(), Abs(ABS_X, 102), Syn()},
         {{R(100, 100), Centre8, Centre16, Centre16, {}, {}},
          {R(101, 101), Centre8, Centre16, Centre16, {}, {}},
          {R(102, 102), Centre8, Centre16, Centre16, {}, {}}}},
        {"a frame without changes", {Syn()}, {}},
        {"frames without changes between two",
         {Abs(ABS_X, 1), Syn(), Abs(ABS_X, 1), Syn(), Syn(), Abs(ABS_X, 2), Syn()},
         {{R(1, 1), Centre8, Centre16, Centre16, {}, {}}, {R(2, 2), Centre8, Centre16, Centre16, {}, {}}}},
        {"a move there and back",
         {Abs(ABS_X, 0), Syn(), Abs(ABS_X, 128), Syn()},
         {{R(0, 0), Centre8, Centre16, Centre16, {}, {}}, AtRest}},
        {"a code the pad lacks", {Abs(ABS_HAT0X, 1), Key(BTN_TL2, 1), Syn()}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatedInput bed; // a fresh pad for each case
        bed.Plug("1-2", 0, 5, Pad());
        // Declared after the emulated devices and therefore destroyed before them, which closes
        // the reader while its controller still exists.
        GamepadReader reader = GamepadReader(vemo::GameControllersAt("1-2"));
        ASSERT_TRUE(Shows(reader.State(), AtRest));
        bed.Send("/dev/input/event5", c.events);
        // The cases without frames wait too, since their events also make the descriptor readable.
        // Without the wait, Idle could simply mean that nothing had arrived yet.
        WaitReadable(reader);
        EXPECT_TRUE(ShowEach(FramesRead(reader), c.frames));
        // The state stays at the last frame handed out. In the case of a frame and half of the
        // next it still shows X at 10, although 99 and button 2 have been read.
        EXPECT_TRUE(Shows(reader.State(), c.frames.empty() ? AtRest : c.frames.back()));
        EXPECT_EQ(reader.ReadAvailable(), ReadStatus::Idle) << "everything was read";
    }
}

TEST_F(ReaderTest, StartsWithTheDevicesStateAndDescribesIt) {
    PadDescription pad;
    pad.Name = "VEMO 2nd Joystick";
    pad.Axes = {{ABS_X, 0, 1023, 1023}, {ABS_Y, 0, 1023, 0}};
    // Assigned this time, which replaces the description's own keys. BTN_SOUTH makes it thirteen
    // keys, but it has no number, so the button count expected below is 12.
    pad.Keys = PadDescription::Buttons(12);
    pad.Keys.push_back(BTN_SOUTH);
    // Numbering starts with BTN_TRIGGER as button 1, so BTN_TRIGGER + 11 is button 12. Both keys
    // are down before the reader opens the node: they have to come from the device's state, as no
    // event tells of them.
    pad.Pressed = {BTN_TRIGGER + 11, BTN_SOUTH};
    input.Plug("1-2", 0, 5, pad);
    GamepadReader reader = ReaderAt("1-2");
    // No event has been sent and nothing read so far. Z and RZ are missing from the description,
    // hence no reading for X2 and Y2 instead of a zero.
    EXPECT_TRUE(Shows(reader.State(), {R(1023, 255), R(0, 0), None, None, {12}, {"BTN_SOUTH"}}));
    EXPECT_EQ(reader.Name(), "VEMO 2nd Joystick");
    EXPECT_EQ(reader.AxisCount(), 2);
    EXPECT_EQ(reader.ButtonCount(), 12);
    EXPECT_EQ(reader.Fds().size(), 1U);
    ASSERT_EQ(reader.Controllers().size(), 1U);
    EXPECT_EQ(reader.Controllers()[0].Node, "/dev/input/event5");
    EXPECT_EQ(reader.Error(), 0);
    {
        // The inner block ends the deadline right after the one call it is meant for.
        testutil::Deadline deadline(5);
        EXPECT_EQ(reader.ReadAvailable(), ReadStatus::Idle) << "nothing waiting, and no wait for it";
    }
}

TEST_F(ReaderTest, AfterSynDroppedTheStateIsTheDevicesAndReadingGoesOn) {
    input.Plug("1-2", 0, 5, Pad());
    GamepadReader reader = ReaderAt("1-2");
    // Button 1 goes down here so that its release can be among the lost events: a reader that
    // missed the release would go on showing it pressed.
    input.Send("/dev/input/event5", {Abs(ABS_X, 10), Button(1, true), Syn()});
    WaitReadable(reader);
    ASSERT_EQ(reader.ReadAvailable(), ReadStatus::Frame);

    // Lost: X moved, button 1 went up, button 2 down; what came after the
    // drop is dropped by libevdev too, but the device's state has it.
    // All of the resynchronisation is one frame.
    input.Overflow("/dev/input/event5", {Abs(ABS_X, 50), Syn(), Button(1, false), Button(2, true), Syn()},
                   {Abs(ABS_Y, 77), Syn(), Abs(ABS_Y, 78), Syn()});
    WaitReadable(reader);
    // Y is 78, the latest value, and not 77, and the intermediate steps do not appear as frames of
    // their own. Button 1 is gone although its release was never delivered.
    EXPECT_TRUE(ShowEach(FramesRead(reader), {{R(50, 50), R(78, 78), Centre16, Centre16, {2}, {}}}));

    input.Send("/dev/input/event5", {Abs(ABS_X, 60), Syn()});
    WaitReadable(reader);
    EXPECT_EQ(reader.ReadAvailable(), ReadStatus::Frame);
    // Ordinary events build on the resynchronised state: X moves, while Y at 78 and button 2 stay
    // as the resynchronisation left them.
    EXPECT_TRUE(Shows(reader.State(), {R(60, 60), R(78, 78), Centre16, Centre16, {2}, {}}));
}

TEST_F(ReaderTest, AfterSynDroppedAHalfFrameWhoseReportWasLostIsTheState) {
    // libevdev has X at 20 from the half frame already, so its sync finds
    // nothing to tell: the state must still become the device's.
    input.Plug("1-2", 0, 5, Pad());
    GamepadReader reader = ReaderAt("1-2");
    // X reaches 20 without a report, so the frame handed out next still has 10.
    input.Send("/dev/input/event5", {Abs(ABS_X, 10), Syn(), Abs(ABS_X, 20)});
    WaitReadable(reader);
    ASSERT_EQ(reader.ReadAvailable(), ReadStatus::Frame);
    ASSERT_TRUE(Shows(reader.State(), {R(10, 10), Centre8, Centre16, Centre16, {}, {}}));
    // The one thing lost is the report that would have completed the half frame, and nothing
    // follows it.
    input.Overflow("/dev/input/event5", {Syn()}, {});
    WaitReadable(reader);
    EXPECT_TRUE(ShowEach(FramesRead(reader), {{R(20, 20), Centre8, Centre16, Centre16, {}, {}}}));
}

TEST_F(ReaderTest, AControllerAtAnotherPortIsNotRead) {
    input.Plug("1-2", 0, 5, Pad());
    input.Plug("1-4", 0, 6, Pad());
    GamepadReader reader = ReaderAt("1-2");
    ASSERT_EQ(reader.Fds().size(), 1U);
    EXPECT_EQ(reader.Controllers()[0].Node, "/dev/input/event5");
    // Sent ahead of the other pad's frame and with different changes. If this port were read as
    // well, X at 1 or button 1 would show up in the state checked below.
    input.Send("/dev/input/event6", {Abs(ABS_X, 1), Button(1, true), Syn()});
    input.Send("/dev/input/event5", {Abs(ABS_Y, 2), Syn()});
    WaitReadable(reader);
    EXPECT_EQ(reader.ReadAvailable(), ReadStatus::Frame);
    EXPECT_TRUE(Shows(reader.State(), {Centre8, R(2, 2), Centre16, Centre16, {}, {}}));
}

TEST_F(ReaderTest, ASecondControllerAtThePortGivesX2AndY2) {
    input.Plug("1-2", 0, 5, Pad());
    PadDescription second;
    // Its Z has no place in the mapping expected below. The range 0..1023 shows that each axis is
    // scaled by the range of its own controller: 512 * 255 / 1023 = 127.6, which gives 128.
    second.Axes = {{ABS_X, 0, 1023, 512}, {ABS_Y, 0, 1023, 512}, {ABS_Z, 0, 255, 0}};
    second.Keys = PadDescription::Buttons(4);
    input.Plug("1-2", 1, 6, second);
    input.Plug("1-2", 2, 7, Pad()); // a third is not read
    GamepadReader reader = ReaderAt("1-2");
    // A source is the index of the controller and an event code. With a second controller X2 and
    // Y2 move from the first one's Z and RZ to the second one's X and Y.
    EXPECT_EQ(reader.Mapping(), (vemo::AxisMapping{AxisSource{0, ABS_X}, AxisSource{0, ABS_Y},
                                                   AxisSource{1, ABS_X}, AxisSource{1, ABS_Y}}));
    EXPECT_EQ(reader.Fds().size(), 2U);
    EXPECT_EQ(reader.AxisCount(), 4);
    // Sixteen and not twenty: the two controllers share the button numbers, so button 4 of the
    // second is shown below as plain 4.
    EXPECT_EQ(reader.ButtonCount(), 16);
    EXPECT_TRUE(Shows(reader.State(), {Centre8, Centre8, R(512, 128), R(512, 128), {}, {}}));

    input.Send("/dev/input/event6", {Abs(ABS_X, 1023), Button(4, true), Syn()});
    WaitReadable(reader);
    EXPECT_EQ(reader.ReadAvailable(), ReadStatus::Frame);
    EXPECT_TRUE(Shows(reader.State(), {Centre8, Centre8, R(1023, 255), R(512, 128), {4}, {}}));

    // The first's Z is no axis now; the second's half frame stays unseen
    // while the first completes one.
    input.Send("/dev/input/event5", {Abs(ABS_Z, 5), Syn()});
    input.Send("/dev/input/event6", {Abs(ABS_Y, 0)});
    WaitReadable(reader);
    // Both descriptors had something to read, yet no frame results: one report touches no mapped
    // axis, and the other controller has sent no report.
    EXPECT_EQ(reader.ReadAvailable(), ReadStatus::Idle);
    input.Send("/dev/input/event5", {Abs(ABS_X, 0), Syn()});
    WaitReadable(reader);
    EXPECT_EQ(reader.ReadAvailable(), ReadStatus::Frame);
    // Y2 still reads 512, though the second controller's move to 0 has already been sent. A report
    // completes the frame of its own controller and not that of the other.
    EXPECT_TRUE(Shows(reader.State(), {R(0, 0), Centre8, R(1023, 255), R(512, 128), {4}, {}}));
    // A bare report is enough to release the held Y2 from above.
    input.Send("/dev/input/event6", {Syn()});
    WaitReadable(reader);
    EXPECT_EQ(reader.ReadAvailable(), ReadStatus::Frame);
    EXPECT_TRUE(Shows(reader.State(), {R(0, 0), Centre8, R(1023, 255), R(0, 0), {4}, {}}));
}

TEST_F(ReaderTest, AControllerThatGoesAwayMidStreamIsReportedNotThrown) {
    input.Plug("1-2", 0, 5, Pad());
    // Set up before the plug is pulled, because a watcher counts what is present when it starts
    // and then tells what changed.
    vemo::GameControllerWatcher watcher("1-2");
    GamepadReader reader = ReaderAt("1-2");
    input.Send("/dev/input/event5", {Abs(ABS_X, 10), Syn()});
    WaitReadable(reader);
    ASSERT_EQ(reader.ReadAvailable(), ReadStatus::Frame);
    input.Send("/dev/input/event5", {Abs(ABS_X, 20)}); // half a frame, then the plug is pulled
    WaitReadable(reader);
    input.Unplug("1-2");

    EXPECT_EQ(reader.ReadAvailable(), ReadStatus::Gone);
    EXPECT_EQ(reader.Error(), ENODEV);
    // The last complete frame survives the loss: X stays at 10, and the 20 of the half frame is
    // dropped with the device.
    EXPECT_TRUE(Shows(reader.State(), {R(10, 10), Centre8, Centre16, Centre16, {}, {}}));
    EXPECT_EQ(reader.ReadAvailable(), ReadStatus::Gone);

    // The watcher has a descriptor of its own, so the removal can be read there even after the
    // reader has reported Gone.
    pollfd fd{watcher.Fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&fd, 1, 5000), 1);
    const auto changes = watcher.ReadChanges();
    ASSERT_EQ(changes.size(), 1U);
    EXPECT_EQ(changes[0].Action, vemo::ControllerChange::Kind::Removed);
    EXPECT_EQ(changes[0].Controller.Node, "/dev/input/event5");
}

// The two controllers' frames are handed out as they came, not one
// controller's before the other's.
TEST_F(ReaderTest, TheFramesOfTwoControllersInterleaveAsTheyCame) {
    input.Plug("1-2", 0, 5, Pad());
    PadDescription second;
    second.Axes = {{ABS_X, 0, 1023, 512}, {ABS_Y, 0, 1023, 512}};
    input.Plug("1-2", 1, 6, second);
    GamepadReader reader = ReaderAt("1-2");
    input.Send("/dev/input/event6", {Abs(ABS_X, 1023), Syn()});
    // Two frames in one burst, between two bursts of the other controller. Reading one descriptor
    // empty before turning to the other would get the order below wrong.
    input.Send("/dev/input/event5", {Abs(ABS_X, 0), Syn(), Button(2, true), Syn()});
    input.Send("/dev/input/event6", {Button(4, true), Syn()});
    input.Send("/dev/input/event5", {Abs(ABS_Y, 0), Syn()});
    input.Send("/dev/input/event6", {Abs(ABS_Y, 0)}); // half a frame
    WaitReadable(reader);
    // Each state joins the latest of both controllers, so the first frame already pairs X2 at its
    // end with X1 at rest. Button 2 comes from the first controller and button 4 from the second,
    // and the list {2, 4} is the union of the two. The trailing half frame adds no sixth entry.
    EXPECT_TRUE(ShowEach(FramesRead(reader), {
                                                 {Centre8, Centre8, R(1023, 255), R(512, 128), {}, {}},
                                                 {R(0, 0), Centre8, R(1023, 255), R(512, 128), {}, {}},
                                                 {R(0, 0), Centre8, R(1023, 255), R(512, 128), {2}, {}},
                                                 {R(0, 0), Centre8, R(1023, 255), R(512, 128), {2, 4}, {}},
                                                 {R(0, 0), R(0, 0), R(1023, 255), R(512, 128), {2, 4}, {}},
                                             }));
    input.Send("/dev/input/event6", {Syn()});
    WaitReadable(reader);
    EXPECT_TRUE(ShowEach(FramesRead(reader), {{R(0, 0), R(0, 0), R(1023, 255), R(0, 0), {2, 4}, {}}}));
}

TEST_F(ReaderTest, ASecondControllerThatGoesAwayEndsReadingToo) {
    // The second alone; a frame of the first that came before is still
    // handed out.
    input.Plug("1-2", 0, 5, Pad());
    input.Plug("1-2", 1, 6, Pad());
    GamepadReader reader = ReaderAt("1-2");
    input.Send("/dev/input/event5", {Abs(ABS_X, 10), Syn()});
    WaitReadable(reader);
    // Takes away this one node; the first controller stays plugged in, yet reading is expected to
    // end for both.
    input.Remove("/dev/input/event6");
    EXPECT_EQ(reader.ReadAvailable(), ReadStatus::Frame);
    // X2 and Y2 rest at 128/128 and not at 0/128, because they come from the second pad's X and Y
    // on 0..255.
    EXPECT_TRUE(Shows(reader.State(), {R(10, 10), Centre8, Centre8, Centre8, {}, {}}));
    EXPECT_EQ(reader.ReadAvailable(), ReadStatus::Gone);
    EXPECT_EQ(reader.Error(), ENODEV);
    EXPECT_EQ(reader.Failed().Node, "/dev/input/event6");
    EXPECT_EQ(reader.ReadAvailable(), ReadStatus::Gone) << "and from then on";

    // Both, with the port's device.
    input.Plug("1-4", 0, 7, Pad());
    input.Plug("1-4", 1, 8, Pad());
    GamepadReader both = ReaderAt("1-4");
    input.Unplug("1-4");
    EXPECT_EQ(both.ReadAvailable(), ReadStatus::Gone);
    EXPECT_EQ(both.Error(), ENODEV);
    // With both gone, the failure names the first of the two controllers.
    EXPECT_EQ(both.Failed().Node, "/dev/input/event7");
}

TEST_F(ReaderTest, ANodeWeMayNotOpenRaisesEInputWithEacces) {
    const std::string node = input.Plug("1-2", 0, 5, Pad());
    input.DenyAccess(node);
    // Permission bits do not hold back root, so the node is opened as an ordinary user; otherwise
    // the test could not get EACCES when run as root.
    testutil::AsUnprivilegedUser([&] {
        EXPECT_THAT(
            [&] { vemo::EvdevNode opened(node); },
            ThrowsReason<vemo::EInput>(Reason::Input, _, Field("Error", &vemo::EInput::Error, EACCES)));
    });
}

TEST_F(ReaderTest, NodesThatCannotBeReadRaiseEInputWithTheErrno) {
    // An empty list, as a port without controllers gives, raises the same error number as a device
    // that has left.
    EXPECT_THAT([] { GamepadReader reader({}); },
                ThrowsReason<vemo::EInput>(Reason::Input, _, Field("Error", &vemo::EInput::Error, ENODEV)));
    // Filled by hand with nothing but the node, which is the field the error has to carry back.
    vemo::GameController missing;
    missing.Node = "/dev/input/event99";
    EXPECT_THAT([&] { GamepadReader reader({missing}); },
                ThrowsReason<vemo::EInput>(Reason::Input, HasSubstr("/dev/input/event99"),
                                           Field("Error", &vemo::EInput::Error, ENOENT),
                                           Field("Node", &vemo::EInput::Node, "/dev/input/event99")));
    // Listed by udev, but the device has left already.
    input.Plug("1-2", 0, 5, Pad());
    input.Plug("1-2", 1, 6, Pad());
    // Listed while the device is still there, so the reader starts from an entry that has become
    // stale. The expected error is ENODEV, and it names the first controller of the list.
    const auto listed = vemo::GameControllersAt("1-2");
    input.Disconnect("1-2");
    EXPECT_THAT([&] { GamepadReader reader(listed); },
                ThrowsReason<vemo::EInput>(Reason::Input,
                                           "Cannot read the description of /dev/input/event5: No such device",
                                           Field("Error", &vemo::EInput::Error, ENODEV),
                                           Field("Node", &vemo::EInput::Node, "/dev/input/event5")));
}

} // namespace
