// Costs of the parameter-set core: one curve operation per scroll-bar change,
// the packs and clears of a programming run, and reading a 64 KiB hex file.
#include "buttons/Buttonctrl.h"
#include "controller/Ctrlctrl.h"
#include "curves/Axisctrl.h"
#include "hexbuffer/Tovohex.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

template <void (AxisCtrl::*Op)(int, int)> void BM_Curve(benchmark::State& state) {
    AxisCtrl axis(1);
    const int par1 = static_cast<int>(state.range(0));
    const int par2 = static_cast<int>(state.range(1));
    for (auto _ : state) {
        (axis.*Op)(par1, par2);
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

void BM_Clear(benchmark::State& state) {
    auto buffer = std::make_unique<TovoHex>();
    for (auto _ : state) {
        buffer->Clear();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(TovoHex::LineCount * sizeof(HexLine)));
}
BENCHMARK(BM_Clear)->Name("TovoHex::Clear")->Unit(benchmark::kMicrosecond);

// A 64 KiB image: 4096 data lines of 16 bytes each, then the end record.
void BM_LoadHexFile(benchmark::State& state) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vemo_bench_" + std::to_string(::getpid()) + ".hex");
    {
        std::ofstream out(path, std::ios::binary);
        char line[64];
        for (unsigned r = 0; r < 4096; ++r) {
            const unsigned address = (r * 16) & 0xFFFF;
            unsigned sum = 16 + (address >> 8) + (address & 0xFF);
            int n = std::snprintf(line, sizeof line, ":10%04X00", address);
            for (unsigned k = 0; k < 16; ++k) {
                const unsigned b = (r * 7 + k * 13) & 0xFF;
                sum += b;
                n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "%02X", b);
            }
            std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "%02X\n",
                          (0x100 - (sum & 0xFF)) & 0xFF);
            out << line;
        }
        out << ":00000001FF\n";
    }
    auto buffer = std::make_unique<TovoHex>();
    for (auto _ : state) {
        const int records = buffer->LoadHexFile(path.string());
        if (records != 4096) {
            state.SkipWithError("the image did not load as 4096 records");
            break;
        }
        benchmark::DoNotOptimize(records);
    }
    state.SetBytesProcessed(state.iterations() * 4096 * 16);
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadHexFile)->Name("TovoHex::LoadHexFile/64KiB")->Unit(benchmark::kMicrosecond);

} // namespace
