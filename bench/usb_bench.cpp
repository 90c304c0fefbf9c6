// The firmware reader on a full 64 KiB image, and one whole programming run
// against the simulated adapter with the fixed pauses taken out, so that what
// is measured is the sequence's own work.

#include "buttons/Buttonctrl.h"
#include "controller/Ctrlctrl.h"
#include "curves/Axisctrl.h"
#include "firmware/FirmwareLookup.h"
#include "firmware/IntelHex.h"
#include "hexbuffer/Tovohex.h"
#include "programming/Programming.h"
#include "usb/SimAdapter.h"

#include "Ratio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// An Intel HEX image of bytes data bytes from address 0, recordSize per line.
std::string Image(std::size_t bytes, std::size_t recordSize) {
    std::string text;
    char digits[3];
    for (std::size_t address = 0; address < bytes; address += recordSize) {
        const std::size_t n = std::min(recordSize, bytes - address);
        unsigned sum = static_cast<unsigned>(n + (address >> 8) + (address & 0xFF));
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(n));
        text += ':';
        text += digits;
        char addressDigits[5];
        std::snprintf(addressDigits, sizeof addressDigits, "%04X", static_cast<unsigned>(address));
        text += addressDigits;
        text += "00";
        for (std::size_t k = 0; k < n; ++k) {
            const unsigned b = static_cast<unsigned>((address + k) * 7 & 0xFF);
            sum += b;
            std::snprintf(digits, sizeof digits, "%02X", b);
            text += digits;
        }
        std::snprintf(digits, sizeof digits, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
        text += digits;
        text += "\r\n";
    }
    return text + ":00000001FF\r\n";
}

// A directory with one firmware file, removed at the end.
struct FirmwareDir {
    FirmwareDir(const std::string& name, const std::string& text) {
        std::string pattern = (std::filesystem::temp_directory_path() / "vemo-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        Path = pattern;
        std::ofstream(Path / name, std::ios::binary) << text;
    }
    ~FirmwareDir() {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
    std::filesystem::path Path;
};

void BM_LoadFile64KiB(benchmark::State& state) {
    const std::size_t recordSize = static_cast<std::size_t>(state.range(0));
    const std::string text = Image(65536, recordSize);
    FirmwareDir dir("vemo2.hex", text);
    for (auto _ : state) {
        TIntelHex reader;
        reader.LoadFile("vemo2.hex", {dir.Path});
        benchmark::DoNotOptimize(reader.Records.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["records"] = static_cast<double>(65536 / recordSize);
}
BENCHMARK(BM_LoadFile64KiB)->Arg(16)->Arg(255)->Unit(benchmark::kMicrosecond);

void BM_ProgramAdapter(benchmark::State& state) {
    FirmwareDir dir("vemo2_1.hex", Image(static_cast<std::size_t>(state.range(0)), 16));
    AxisCtrl x1(1), y1(2), x2(3), y2(4);
    ButtonCtrl buttons;
    CtrlCtrl controller;
    const vemo::ParameterSet parameters{x1, y1, x2, y2, buttons, controller};
    TovoHex buffer;
    vemo::SimAdapter adapter;
    vemo::SimUsbIo io(adapter);
    vemo::ProgrammingOptions options;
    options.Sleep = [](int) {};
    options.Verify = state.range(1) != 0; // every line and record read back
    for (auto _ : state) {
        adapter.PowerUp();
        vemo::ProgramAdapter(io, parameters, buffer, vemo::FirmwareImage::OfChoice("Sliders", {dir.Path}),
                             options);
        benchmark::DoNotOptimize(adapter.Memory.data());
    }
    state.counters["requests"] = static_cast<double>(adapter.Log.size());
}
// An 8 KiB image fills the AN2131's internal RAM; without and with verify.
BENCHMARK(BM_ProgramAdapter)->Args({8192, 0})->Args({8192, 1})->Unit(benchmark::kMicrosecond);

// A whole run on the simulated adapter against replaying the very requests
// it sent, straight to the same adapter: what the run costs beyond its
// transfers (goal: ratio at most 2). Arguments: the image's size, verify,
// and whether the run reads the firmware file itself (as the window's run
// does) or is given the image read before (as vemoctl's is).
void BM_RunVsReplay(benchmark::State& state) {
    FirmwareDir dir("vemo2_1.hex", Image(static_cast<std::size_t>(state.range(0)), 16));
    vemo::ParameterSet parameters;
    parameters.X1.SetSquare(20, 5);
    TovoHex buffer;
    TIntelHex image;
    image.LoadFile("vemo2_1.hex", {dir.Path});
    vemo::SimAdapter adapter;
    vemo::SimUsbIo io(adapter);
    vemo::ProgrammingOptions options;
    options.Sleep = [](int) {};
    options.Verify = state.range(1) != 0;
    // The run reads the file itself (the window's), or is given the image
    // read before (vemoctl's).
    auto firmware = [&] {
        return state.range(2) == 0 ? vemo::FirmwareImage(image)
                                   : vemo::FirmwareImage::OfChoice("Sliders", {dir.Path});
    };

    // The requests of one run, with their data.
    adapter.PowerUp();
    vemo::ProgramAdapter(io, parameters, buffer, firmware(), options);
    const vemo::RequestLog requests = adapter.Log;
    std::vector<std::vector<std::uint8_t>> stages; // each request's data stage, copied out once
    for (const vemo::UsbRequest& r : requests)
        stages.push_back(requests.DataOf(r));
    adapter.Log.KeepData = false;
    std::array<std::uint8_t, 256> in{};

    vemo::bench::Ratio(
        state,
        [&] {
            adapter.PowerUp();
            vemo::ProgramAdapter(io, parameters, buffer, firmware(), options);
            benchmark::DoNotOptimize(adapter.Memory.data());
        },
        [&] {
            adapter.PowerUp();
            io.Open(0);
            std::size_t n = 0;
            for (const vemo::UsbRequest& r : requests) {
                if (r.RequestType & 0x80)
                    io.ControlIn(r.RequestType, r.Request, r.Value, r.Index, in.data(), r.Length);
                else
                    io.ControlOut(r.RequestType, r.Request, r.Value, r.Index, stages[n].data(), r.Length);
                ++n;
            }
            io.Close();
            benchmark::DoNotOptimize(adapter.Memory.data());
        },
        4);
    state.counters["requests"] = static_cast<double>(requests.size());
}
BENCHMARK(BM_RunVsReplay)
    ->Name("Ratio/ProgramAdapter_vs_Replay")
    ->ArgNames({"bytes", "verify", "file"})
    ->Args({1024, 0, 0})
    ->Args({1024, 0, 1})
    ->Args({8192, 0, 0})
    ->Args({8192, 1, 0})
    ->Unit(benchmark::kMicrosecond);

} // namespace
