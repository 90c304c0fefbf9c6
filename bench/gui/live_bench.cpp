// The live view's cost of one input frame: the frame's events taken by the
// frame logic, then the windows updated from the new state (the curve
// previews whose axis moved, the pad picture, the button window's fields),
// up to the updated preview image. Runs in vemo_gui_bench, with the windows
// it starts.
#include "app/Globals.h"
#include "app/LiveView.h"
#include "app/MainForm.h"
#include "app/TImage.h"
#include "input/GamepadState.h"

#include <linux/input.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

input_event Event(unsigned short type, unsigned short code, int value) {
    input_event event{};
    event.type = type;
    event.code = code;
    event.value = value;
    return event;
}

// Frames that alternate between two states: with all set, all four axes and
// button 1 change in every frame, else only X1 does.
void LiveFrame(benchmark::State& state, bool all) {
    vemo::GamepadTracker tracker(
        {{{{ABS_X, 0, 255, 128}, {ABS_Y, 0, 255, 128}, {ABS_Z, 0, 255, 128}, {ABS_RZ, 0, 255, 128}}, {}}});
    std::vector<input_event> frames[2];
    for (int f = 0; f < 2; ++f) {
        const int value = f == 0 ? 40 : 200;
        frames[f].push_back(Event(EV_ABS, ABS_X, value));
        if (all) {
            for (const unsigned code : {ABS_Y, ABS_Z, ABS_RZ}) {
                frames[f].push_back(Event(EV_ABS, static_cast<unsigned short>(code), 255 - value));
            }
            frames[f].push_back(Event(EV_KEY, BTN_TRIGGER, f));
        }
        frames[f].push_back(Event(EV_SYN, SYN_REPORT, 0));
    }
    vemo::LiveView& live = *Form1->Live;
    const TImage* const preview = dynamic_cast<TImage*>(Form1->findChild<QWidget*>(QStringLiteral("imgX1")));
    int f = 0;
    for (auto _ : state) {
        bool changed = false;
        for (const input_event& event : frames[f]) {
            changed = tracker.Apply(0, event) || changed;
        }
        if (changed) {
            live.Show(tracker.State());
        }
        benchmark::DoNotOptimize(preview->Picture().constBits());
        f = 1 - f;
    }
    if (!live.Shown() || live.Shown()->Axes[0]->Value != (f == 0 ? 200 : 40)) {
        state.SkipWithError("the frame did not reach the view");
    }
    live.Clear();
}

BENCHMARK_CAPTURE(LiveFrame, X1, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LiveFrame, AllAxesAndAButton, true)->Unit(benchmark::kMicrosecond);

} // namespace
