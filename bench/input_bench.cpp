// Cost of one game controller frame through the state update: the events of
// a frame that moves all four axes and changes a button, up to the published
// GamepadState; and the marker positions of the four curve previews for it.
#include "curves/Axisctrl.h"
#include "input/CurveMarker.h"
#include "input/GamepadState.h"

#include <benchmark/benchmark.h>

#include <linux/input.h>

#include <array>
#include <vector>

namespace {

using vemo::GamepadTracker;

input_event Event(unsigned type, unsigned code, int value) {
    return vemo::MakeInputEvent(type, code, value);
}

GamepadTracker::Controller Pad() {
    return {
        {{ABS_X, 0, 255, 128}, {ABS_Y, 0, 255, 128}, {ABS_Z, -32768, 32767, 0}, {ABS_RZ, -32768, 32767, 0}},
        {}};
}

// Two frames that undo each other, so that every frame changes the state.
std::array<std::vector<input_event>, 2> Frames(unsigned button) {
    std::array<std::vector<input_event>, 2> frames;
    for (int i = 0; i < 2; ++i) {
        const int v = i == 0 ? 1 : 0;
        frames[static_cast<std::size_t>(i)] = {Event(EV_ABS, ABS_X, 10 + 200 * v),
                                               Event(EV_ABS, ABS_Y, 240 - 200 * v),
                                               Event(EV_ABS, ABS_Z, -30000 + 60000 * v),
                                               Event(EV_ABS, ABS_RZ, 30000 - 60000 * v),
                                               Event(EV_MSC, MSC_SCAN, 0x90001),
                                               Event(EV_KEY, button, v),
                                               Event(EV_SYN, SYN_REPORT, 0)};
    }
    return frames;
}

// range(0): the key the frame changes, a numbered button or another key.
void BM_FrameThroughTracker(benchmark::State& state) {
    GamepadTracker tracker({Pad()});
    const auto frames = Frames(static_cast<unsigned>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        bool changed = false;
        for (const input_event& event : frames[i++ & 1]) {
            changed = tracker.Apply(0, event);
        }
        if (!changed) {
            state.SkipWithError("the frame did not change the state");
            break;
        }
        benchmark::DoNotOptimize(tracker.State());
    }
}
BENCHMARK(BM_FrameThroughTracker)->Name("GamepadTracker/Frame")->Arg(BTN_TRIGGER)->Arg(BTN_SOUTH);

// The same with a second controller at the port, whose frame moves X2 and Y2.
void BM_FrameOfSecondController(benchmark::State& state) {
    GamepadTracker tracker({Pad(), Pad()});
    const auto frames = Frames(BTN_THUMB);
    std::size_t i = 0;
    for (auto _ : state) {
        bool changed = false;
        for (const input_event& event : frames[i++ & 1]) {
            changed = tracker.Apply(1, event);
        }
        if (!changed) {
            state.SkipWithError("the frame did not change the state");
            break;
        }
        benchmark::DoNotOptimize(tracker.State());
    }
}
BENCHMARK(BM_FrameOfSecondController)->Name("GamepadTracker/FrameOfSecond");

// Where the four live values sit on four curves: DIGITAL, whose flat runs
// give the longest position lists, and the default LINEAR.
void BM_MarkersOfFourAxes(benchmark::State& state) {
    AxisCtrl digital(1);
    digital.SetDigital(10, 0);
    const AxisCtrl linear(2);
    const std::array<const AxisCtrl*, 4> axes = {&digital, &linear, &digital, &linear};
    int value = 0;
    for (auto _ : state) {
        for (const AxisCtrl* axis : axes) {
            auto positions = vemo::MarkerPositions(axis->Table, value);
            benchmark::DoNotOptimize(positions.data());
        }
        value = (value + 37) & 0xFF;
    }
}
BENCHMARK(BM_MarkersOfFourAxes)->Name("MarkerPositions/FourAxes");

} // namespace
