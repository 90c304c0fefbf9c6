// Costs of the parameter-set core: one curve operation per scroll-bar change,
// the packs and clears of a programming run, and reading a 64 KiB hex file.
#include "buttons/Buttonctrl.h"
#include "controller/Ctrlctrl.h"
#include "curves/Axisctrl.h"
#include "hexbuffer/Tovohex.h"

#include "Ratio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

// Op is a template argument, so one body measures every curve operation and the call's target is
// fixed at compile time. Each registration must give two arguments, par1 and then par2, because
// both ranges are read.
template <void (AxisCtrl::*Op)(int, int)> void BM_Curve(benchmark::State& state) {
    AxisCtrl axis(1);
    const int par1 = static_cast<int>(state.range(0));
    const int par2 = static_cast<int>(state.range(1));
    for (auto _ : state) {
        (axis.*Op)(par1, par2);
        // Nothing reads the table afterwards. Passing its address out and then clobbering memory
        // makes the compiler treat the stores as seen, so it cannot drop the work being timed.
        benchmark::DoNotOptimize(axis.Table.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_Curve<&AxisCtrl::SetDigital>)->Name("SetDigital")->Args({0, 0})->Args({10, 0})->Args({100, 30});
BENCHMARK(BM_Curve<&AxisCtrl::SetLinear>)
    ->Name("SetLinear")
    ->Args({0, 0})
    ->Args({20, 10})
    ->Args({90, 30})
    ->Args({100, 30});
BENCHMARK(BM_Curve<&AxisCtrl::SetSquare>)
    ->Name("SetSquare")
    ->Args({0, 0})
    ->Args({11, 0}) // the most pow calls: every entry below 255 differs from 128
    ->Args({15, 10})
    ->Args({20, 0})
    ->Args({55, 20})
    ->Args({100, 30});
// LINEAR straight from its definition, entry by entry: D lowered where the
// ramp has no room, q computed for every entry, the value truncated; then
// the mirror and the clamp. The yardstick of SetLinear.
void PlainLinear(std::array<std::int32_t, AxisCtrl::TableSize>& table, int par1, int par2) {
    long long d = par1;
    const long long s = par2;
    for (int i = 0; i < 128; ++i) {
        // Entries below par1 stay at the centre value. This test comes before the lowering of d,
        // so the flat part keeps its full par1 length even when the ramp has no room.
        if (i < d) {
            table[static_cast<std::size_t>(128 + i)] = 128;
            continue;
        }
        // Keeps the divisor below at 1 or more. With par1 100 and par2 30, d becomes 97 at i = 100
        // and q is 127, so that entry is 3 * 127 + 128 = 509 and the curve jumps from 128 to the
        // clamped 255.
        if (d + s > 127)
            d = 127 - s;
        const double q = 127.0 / static_cast<double>(128 - d - s);
        // With par1 20 and par2 10, q is 127 / 98: the ramp starts at 128 for i = 20 and gets to
        // 255 at i = 118, which is 128 - par2. Later entries overshoot until the clamp.
        table[static_cast<std::size_t>(128 + i)] =
            static_cast<std::int32_t>(q * static_cast<double>(i - d) + 128.0);
    }
    // Reads only the upper half, which is complete by now. Entry 127 mirrors entry 128 and becomes
    // 255 - 128 = 127; an overshoot of 509 becomes -254, which the clamp raises to 0.
    for (std::size_t i = 0; i < 128; ++i)
        table[i] = 255 - table[255 - i];
    for (auto& v : table)
        v = std::min(std::max(v, 0), 255);
}

// SetLinear against the plain evaluation (goal: ratio at most 1.0).
void BM_LinearVsPlain(benchmark::State& state) {
    const int par1 = static_cast<int>(state.range(0));
    const int par2 = static_cast<int>(state.range(1));
    AxisCtrl axis(1);
    std::array<std::int32_t, AxisCtrl::TableSize> plain{};
    PlainLinear(plain, par1, par2);
    axis.SetLinear(par1, par2);
    // A ratio means something only if both sides compute the same table, so a difference ends the
    // benchmark before anything is timed.
    if (plain != axis.Table) {
        state.SkipWithError("SetLinear and the plain evaluation differ");
        return;
    }
    vemo::bench::Ratio(
        state,
        [&] {
            axis.SetLinear(par1, par2);
            benchmark::DoNotOptimize(axis.Table.data());
            benchmark::ClobberMemory();
        },
        [&] {
            PlainLinear(plain, par1, par2);
            benchmark::DoNotOptimize(plain.data());
            benchmark::ClobberMemory();
        });
}
BENCHMARK(BM_LinearVsPlain)
    ->Name("Ratio/SetLinear_vs_PlainLinear")
    ->Args({0, 0})
    ->Args({20, 10})
    ->Args({90, 30})
    ->Args({100, 30});

BENCHMARK(BM_Curve<&AxisCtrl::SetLog>)->Name("SetLog")->Args({0, 0})->Args({50, 10})->Args({0, 30});
BENCHMARK(BM_Curve<&AxisCtrl::SetLogLinear>)->Name("SetLogLinear")->Args({5, 5});

void BM_PackAxis(benchmark::State& state) {
    AxisCtrl axis(1);
    axis.SetSquare(20, 0);
    auto buffer = std::make_unique<TovoHex>();
    for (auto _ : state) {
        axis.Pack(0x1700, *buffer);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PackAxis)->Name("Pack/AxisCtrl");

void BM_PackButtons(benchmark::State& state) {
    ButtonCtrl map;
    auto buffer = std::make_unique<TovoHex>();
    for (auto _ : state) {
        map.Pack(0x1B00, *buffer);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PackButtons)->Name("Pack/ButtonCtrl");

void BM_PackController(benchmark::State& state) {
    CtrlCtrl type;
    auto buffer = std::make_unique<TovoHex>();
    for (auto _ : state) {
        type.Pack(0x1B20, *buffer);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PackController)->Name("Pack/CtrlCtrl");

// A clear after what a run packs before each clear (one axis table), and
// after a hex text load that filled every line.
void BM_Clear(benchmark::State& state) {
    auto buffer = std::make_unique<TovoHex>();
    AxisCtrl axis(1);
    for (auto _ : state) {
        // With argument 0 the pack is timed together with the clear; Pack/AxisCtrl gives a figure
        // for a pack alone.
        if (state.range(0) == 0) {
            axis.Pack(0x1700, *buffer);
        } else {
            // Refilling the lines is kept out of the measured time, and is repeated because each
            // iteration ends in a clear.
            state.PauseTiming();
            for (std::size_t i = 0; i < TovoHex::LineCount; ++i)
                buffer->Write(i).ByteCount = 1;
            state.ResumeTiming();
        }
        buffer->Clear();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Clear)->Name("TovoHex::Clear")->ArgName("full")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A 64 KiB image: 4096 data lines of 16 bytes each, then the end record.
void BM_LoadHexFile(benchmark::State& state) {
    // The process id keeps two benchmark processes running at once from writing the same file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vemo_bench_" + std::to_string(::getpid()) + ".hex");
    {
        // The enclosing block closes the stream, which flushes the text to disk before the first
        // load reads it.
        std::ofstream out(path, std::ios::binary);
        char line[64];
        for (unsigned r = 0; r < 4096; ++r) {
            const unsigned address = (r * 16) & 0xFFFF;
            // The checksum covers the byte count, both address bytes, the record type (0, so it
            // adds nothing) and the data.
            unsigned sum = 16 + (address >> 8) + (address & 0xFF);
            int n = std::snprintf(line, sizeof line, ":10%04X00", address);
            for (unsigned k = 0; k < 16; ++k) {
                const unsigned b = (r * 7 + k * 13) & 0xFF;
                sum += b;
                n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "%02X", b);
            }
            // The two's complement of the sum's low byte. For r = 1 the sum is 32 + 1672 = 1704,
            // low byte A8, so the line ends in 58. The outer mask turns 0x100 into 00 when the low
            // byte is 0.
            std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "%02X\n",
                          (0x100 - (sum & 0xFF)) & 0xFF);
            out << line;
        }
        out << ":00000001FF\n";
    }
    auto buffer = std::make_unique<TovoHex>();
    for (auto _ : state) {
        const int records = buffer->LoadHexFile(path.string());
        // The expected count leaves out the end record. The break goes on to the removal below, so
        // the file is deleted after a failed load too.
        if (records != 4096) {
            state.SkipWithError("the image did not load as 4096 records");
            break;
        }
        benchmark::DoNotOptimize(records);
    }
    // Counts the 65536 data bytes of each load, not the longer hex text.
    state.SetBytesProcessed(state.iterations() * 4096 * 16);
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadHexFile)->Name("TovoHex::LoadHexFile/64KiB")->Unit(benchmark::kMicrosecond);

} // namespace
