// The recorded adapter of this folder, replayed by umockdev-run: its device
// tree (pad.umockdev), its answers to libevdev's queries (pad.ioctl) and a
// stream of frames (pad.events), found by port and read as an event loop
// does.
#include "input/GameControllers.h"
#include "input/GamepadReader.h"

#include <gtest/gtest.h>

#include <linux/input.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using vemo::Axis;
using vemo::GamepadState;
using vemo::ReadStatus;

class ReplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("UMOCKDEV_DIR"), nullptr)
            << "run under umockdev-run with the records of this folder";
    }
};

TEST_F(ReplayTest, FindsTheAdapterByPortAmongTwoControllers) {
    const auto atPort = vemo::GameControllersAt("1-2.3");
    ASSERT_EQ(atPort.size(), 1U);
    EXPECT_EQ(atPort[0].Node, "/dev/input/event5");
    EXPECT_EQ(atPort[0].Name, "VEMO Adapter");
    EXPECT_EQ(atPort[0].Interface, 0);
    EXPECT_TRUE(vemo::GameControllersAt("1-2").empty()) << "the hub has no controller of its own";
    EXPECT_EQ(vemo::GameControllers().size(), 2U);
    EXPECT_FALSE(vemo::OnlyGameController()) << "two are present";
}

// A state from axis raw values (X and Y on 0..255, Z and RZ on
// -32768..32767) and pressed buttons.
GamepadState State(int x, int y, int z, int rz, std::vector<int> buttons) {
    GamepadState state;
    state.Axes = {vemo::AxisReading{ABS_X, x, x}, vemo::AxisReading{ABS_Y, y, y},
                  vemo::AxisReading{ABS_Z, z, vemo::NormaliseAxis(z, -32768, 32767)},
                  vemo::AxisReading{ABS_RZ, rz, vemo::NormaliseAxis(rz, -32768, 32767)}};
    for (int number : buttons) {
        state.Buttons.Set(number, true);
    }
    return state;
}

TEST_F(ReplayTest, ShowsEveryStreamedFrameInOrder) {
    vemo::GamepadReader reader(vemo::GameControllersAt("1-2.3"));
    EXPECT_EQ(reader.Name(), "VEMO Adapter");
    EXPECT_EQ(reader.AxisCount(), 4);
    EXPECT_EQ(reader.ButtonCount(), 16);
    EXPECT_EQ(reader.State(), State(128, 128, 0, 0, {2})) << "the recorded state";

    // The complete frames of pad.events, each in turn, however many come in
    // one read; a half frame, say X at 200 with Y still at 255, is never
    // shown.
    const std::vector<GamepadState> frames = {
        State(0, 255, 0, 0, {2}),
        State(0, 255, 0, 0, {1, 2}),
        State(200, 100, 0, 0, {1, 2}),
        State(200, 100, -32768, 32767, {2, 16}),
    };
    std::vector<GamepadState> shown;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    pollfd fd{reader.Fds().at(0), POLLIN, 0};
    while (shown.size() < frames.size() && std::chrono::steady_clock::now() < deadline) {
        if (::poll(&fd, 1, 1000) <= 0) {
            continue;
        }
        for (ReadStatus status; (status = reader.ReadAvailable()) != ReadStatus::Idle;) {
            ASSERT_EQ(status, ReadStatus::Frame) << reader.Error();
            shown.push_back(reader.State());
        }
    }
    ASSERT_EQ(shown.size(), frames.size()) << "the stream did not come whole within 10 s";
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(shown[i], frames[i])
            << "frame " << i << ": X1 " << shown[i][Axis::X1]->Raw << " Y1 " << shown[i][Axis::Y1]->Raw;
    }
}

} // namespace
