// A programming run against the simulated adapter, then the RAM it left runs
// on ucsim's 8051: the digest firmware (digest.c) reads every parameter block
// at the address the adapter's firmware uses and writes a digest of what it
// found to 0x1C00. The test computes the same digest from the models.

#include "buttons/Buttonctrl.h"
#include "chip/AdapterMap.h"
#include "controller/Ctrlctrl.h"
#include "curves/Axisctrl.h"
#include "hexbuffer/Tovohex.h"
#include "programming/Programming.h"
#include "usb/SimAdapter.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The EZ-USB's on-chip RAM: code and data, parameter area included.
constexpr std::size_t RamSize = 0x2000;
using RamImage = std::array<std::uint8_t, RamSize>;

// Where the firmware leaves its digest, and the marker it writes last.
constexpr int ResultBlock = 0x1C00;
constexpr int ResultSize = 0x20;
constexpr int DoneOffset = 0x1F;
constexpr std::uint8_t DoneMarker = 0xD0;

struct Digest {
    std::array<std::uint16_t, 5> BlockCrcs{}; // X1, Y1, Y2, X2, button map
    std::uint8_t Sfx1 = 0;
    std::uint8_t Sfx2 = 0;
    std::uint8_t Controller = 0;
    std::uint16_t Crc = 0;     // over every parameter byte in memory order
    std::uint16_t CodeCrc = 0; // X1 read through the code space

    bool operator==(const Digest&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Digest& d) {
    char text[160];
    std::snprintf(
        text, sizeof text,
        "CRCs X1 %04X Y1 %04X Y2 %04X X2 %04X buttons %04X, SFX1 %u SFX2 %u controller %u, all %04X, "
        "X1 as code %04X",
        d.BlockCrcs[0], d.BlockCrcs[1], d.BlockCrcs[2], d.BlockCrcs[3], d.BlockCrcs[4], d.Sfx1, d.Sfx2,
        d.Controller, d.Crc, d.CodeCrc);
    return out << text;
}

// CRC-16, polynomial 0x1021, MSB first, as digest.c computes it.
std::uint16_t CrcUpdate(std::uint16_t crc, std::uint8_t b) {
    crc ^= static_cast<std::uint16_t>(b << 8);
    for (int bit = 0; bit < 8; ++bit) {
        crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                             : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

// The parameter bytes in the order the firmware reads them.
struct Blocks {
    std::span<const std::uint8_t> X1, Y1, Y2, X2, Buttons, Modes, Controller;
};

Digest ComputeDigest(const Blocks& b) {
    Digest d;
    std::uint16_t all = 0xFFFF;
    const std::array<std::span<const std::uint8_t>, 7> blocks{b.X1,      b.Y1,    b.Y2,        b.X2,
                                                              b.Buttons, b.Modes, b.Controller};
    for (std::size_t n = 0; n < blocks.size(); ++n) {
        std::uint16_t crc = 0xFFFF;
        for (std::uint8_t byte : blocks[n]) {
            crc = CrcUpdate(crc, byte);
            all = CrcUpdate(all, byte);
        }
        if (n < d.BlockCrcs.size()) {
            d.BlockCrcs[n] = crc;
        }
    }
    d.Crc = all;
    d.Sfx1 = b.Modes[0];
    d.Sfx2 = b.Modes[1];
    d.Controller = b.Controller[0];
    d.CodeCrc = 0xFFFF;
    for (std::uint8_t byte : b.X1) {
        d.CodeCrc = CrcUpdate(d.CodeCrc, byte);
    }
    return d;
}

// What the blocks hold according to the models: the low byte of each table
// entry, map entry and setting.
Digest DigestOfModels(const vemo::ParameterSet& p) {
    auto table = [](const AxisCtrl& axis) {
        std::vector<std::uint8_t> bytes;
        for (std::int32_t v : axis.Table) {
            bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
        }
        return bytes;
    };
    const auto x1 = table(p.X1), y1 = table(p.Y1), y2 = table(p.Y2), x2 = table(p.X2);
    std::vector<std::uint8_t> buttons;
    for (std::int32_t v : p.Buttons.Map) {
        buttons.push_back(static_cast<std::uint8_t>(v & 0xFF));
    }
    const std::array<std::uint8_t, 2> modes{static_cast<std::uint8_t>(p.Buttons.SFX1 & 0xFF),
                                            static_cast<std::uint8_t>(p.Buttons.SFX2 & 0xFF)};
    const std::array<std::uint8_t, 1> controller{static_cast<std::uint8_t>(p.Controller.Type & 0xFF)};
    return ComputeDigest({x1, y1, y2, x2, buttons, modes, controller});
}

// What the blocks hold in a RAM image, read at the adapter's addresses.
Digest DigestOfImage(const RamImage& ram) {
    auto at = [&](int address, std::size_t size) {
        return std::span<const std::uint8_t>(&ram[address], size);
    };
    return ComputeDigest({at(AdapterMap::AxisX1Table, 256), at(AdapterMap::AxisY1Table, 256),
                          at(AdapterMap::AxisY2Table, 256), at(AdapterMap::AxisX2Table, 256),
                          at(AdapterMap::ButtonMap, 16), at(AdapterMap::ButtonModes, 2),
                          at(AdapterMap::ControllerType, 1)});
}

void WriteIntelHex(const fs::path& path, const RamImage& ram) {
    std::ofstream out(path);
    for (std::size_t address = 0; address < ram.size(); address += 16) {
        std::uint8_t sum = static_cast<std::uint8_t>(16 + (address >> 8) + (address & 0xFF));
        char head[16];
        std::snprintf(head, sizeof head, ":10%04X00", static_cast<unsigned>(address));
        out << head;
        for (std::size_t i = 0; i < 16; ++i) {
            char byte[3];
            std::snprintf(byte, sizeof byte, "%02X", ram[address + i]);
            out << byte;
            sum = static_cast<std::uint8_t>(sum + ram[address + i]);
        }
        char check[4];
        std::snprintf(check, sizeof check, "%02X", static_cast<std::uint8_t>(-sum));
        out << check << '\n';
    }
    out << ":00000001FF\n";
}

struct SimulationResult {
    std::optional<Digest> Found; // empty when the done marker is missing
    std::string Output;          // everything s51 printed
    double HostSeconds = 0;      // wall time of the whole s51 process
    std::string SimulatedTime;   // s51's own "Simulated ... ticks (... sec)" line
};

// Runs the image on s51 until the firmware writes its done marker (or the step
// budget runs out) and reads the result block back from s51's xram dump.
SimulationResult RunOn8051(const fs::path& dir, const RamImage& ram, const std::string& name) {
    const fs::path image = dir / (name + ".hex");
    const fs::path commands = dir / (name + ".cmd");
    const fs::path output = dir / (name + ".out");
    // Only the firmware may put the marker there.
    EXPECT_NE(ram[ResultBlock + DoneOffset], DoneMarker)
        << name << ": the image already holds the done marker";
    WriteIntelHex(image, ram);
    {
        std::ofstream cmd(commands);
        // One chip behind both the code and the xram address space, as the
        // EZ-USB's RAM is.
        cmd << "memory create addressdecoder xram 0x0000 0x1fff rom_chip 0x0000\n";
        cmd << "file \"" << image.string() << "\"\n";
        cmd << "break xram w 0x" << std::hex << (ResultBlock + DoneOffset) << "\n";
        cmd << "step 20000000\n";
        cmd << "dump /i xram 0x" << ResultBlock << " 0x" << (ResultBlock + ResultSize - 1) << std::dec
            << "\n";
        cmd << "quit\n";
    }
    const std::string command = std::string("'") + VEMO_TIMEOUT + "' 60 '" + VEMO_S51 + "' -b -R 1 -C '" +
                                commands.string() + "' </dev/null >'" + output.string() + "' 2>&1";
    SimulationResult result;
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    result.HostSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    result.Output = text.str();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "s51 ended with " << status << "\n"
                                                               << result.Output;

    std::array<std::uint8_t, ResultSize> block{};
    std::array<bool, ResultSize> seen{};
    std::istringstream lines(result.Output);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("Simulated ") == 0) {
            result.SimulatedTime = line;
        }
        if (line.size() < 11 || line[0] != ':') {
            continue;
        }
        const int count = std::stoi(line.substr(1, 2), nullptr, 16);
        const int address = std::stoi(line.substr(3, 4), nullptr, 16);
        const int type = std::stoi(line.substr(7, 2), nullptr, 16);
        if (type != 0 || line.size() < static_cast<std::size_t>(9 + 2 * count)) {
            continue;
        }
        for (int i = 0; i < count; ++i) {
            const int offset = address + i - ResultBlock;
            if (offset >= 0 && offset < ResultSize) {
                block[offset] = static_cast<std::uint8_t>(std::stoi(line.substr(9 + 2 * i, 2), nullptr, 16));
                seen[offset] = true;
            }
        }
    }
    if (!std::all_of(seen.begin(), seen.end(), [](bool s) { return s; }) || block[DoneOffset] != DoneMarker) {
        return result;
    }
    auto word = [&](int offset) {
        return static_cast<std::uint16_t>(block[offset] | (block[offset + 1] << 8));
    };
    Digest d;
    for (std::size_t n = 0; n < d.BlockCrcs.size(); ++n) {
        d.BlockCrcs[n] = word(static_cast<int>(2 * n));
    }
    d.Sfx1 = block[0x0A];
    d.Sfx2 = block[0x0B];
    d.Controller = block[0x0C];
    d.Crc = word(0x0E);
    d.CodeCrc = word(0x10);
    result.Found = d;
    return result;
}

class Sim51Digest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Dir = fs::temp_directory_path() / ("vemo-sim51-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override { fs::remove_all(Dir); }
    fs::path Dir;
};

TEST_F(Sim51Digest, FirmwareFindsEveryParameterWhereTheModelsPutIt) {
    // A parameter set far from the defaults: four different curves, a shuffled
    // button map, SFX and controller values other than 1.
    AxisCtrl x1(1), y1(2), x2(3), y2(4);
    x1.SetSquare(20, 5);
    y1.SetLog(0, 10);
    x2.SetDigital(30, 0);
    y2.SetLinear(15, 20);
    ButtonCtrl buttons;
    for (int i = 0; i < ButtonCtrl::ButtonCount; ++i) {
        buttons.SetButton(i, (7 * i + 3) % 16);
    }
    buttons.SetSfx(0, 3);
    buttons.SetSfx(1, 2);
    CtrlCtrl controller;
    controller.SetType(CtrlCtrl::Potis);
    const vemo::ParameterSet parameters{x1, y1, x2, y2, buttons, controller};
    const Digest expected = DigestOfModels(parameters);
    // Every table must tell itself apart from the others, or a swap of two
    // blocks could go unnoticed.
    for (std::size_t a = 0; a < 4; ++a) {
        for (std::size_t b = a + 1; b < 4; ++b) {
            ASSERT_NE(expected.BlockCrcs[a], expected.BlockCrcs[b]) << "tables " << a << " and " << b;
        }
    }

    fs::copy_file(VEMO_SIM51_FIRMWARE, Dir / "vemo2.hex");
    vemo::SimAdapter adapter;
    std::optional<RamImage> atStart; // the RAM as the 8051 finds it when the reset goes
    adapter.OnCpuStart = [&](vemo::SimAdapter& a) {
        RamImage ram;
        std::copy_n(a.Memory.begin(), ram.size(), ram.begin());
        atStart = ram;
    };
    vemo::SimUsbIo io(adapter);
    TovoHex buffer;
    vemo::ProgrammingOptions options;
    options.Sleep = [](int) {};
    vemo::ProgramAdapter(io, parameters, buffer, vemo::FirmwareImage::OfChoice("", {Dir}), options);

    EXPECT_EQ(adapter.CpuStarts, 1);
    EXPECT_FALSE(adapter.CpuHeld());
    ASSERT_TRUE(atStart.has_value()) << "the reset was never released";

    const SimulationResult run = RunOn8051(Dir, *atStart, "programmed");
    ASSERT_TRUE(run.Found.has_value()) << "the firmware did not finish\n" << run.Output;
    EXPECT_EQ(*run.Found, expected);
    std::cout << "digest from the 8051: " << *run.Found << "\n"
              << "s51: " << run.SimulatedTime << ", host " << run.HostSeconds << " s\n";
    RecordProperty("digest_crc", run.Found->Crc);
    RecordProperty("s51_host_ms", static_cast<int>(run.HostSeconds * 1000));

    // Negative controls: the parameter area moved up by one byte, and the Y2
    // and X2 tables trading places. The firmware must see the change, and
    // still agree with the digest of what the image really holds.
    RamImage shifted = *atStart;
    std::copy_backward(atStart->begin() + AdapterMap::AxisX1Table,
                       atStart->begin() + AdapterMap::ControllerType + 1,
                       shifted.begin() + AdapterMap::ControllerType + 2);
    RamImage swapped = *atStart;
    std::swap_ranges(swapped.begin() + AdapterMap::AxisY2Table,
                     swapped.begin() + AdapterMap::AxisY2Table + 256,
                     swapped.begin() + AdapterMap::AxisX2Table);
    for (const auto& [name, ram] : {std::pair{"shifted", &shifted}, std::pair{"swapped", &swapped}}) {
        const SimulationResult bad = RunOn8051(Dir, *ram, name);
        ASSERT_TRUE(bad.Found.has_value()) << name << ": the firmware did not finish\n" << bad.Output;
        EXPECT_NE(*bad.Found, expected) << name;
        EXPECT_NE(bad.Found->Crc, expected.Crc) << name;
        EXPECT_EQ(*bad.Found, DigestOfImage(*ram)) << name;
    }
}

} // namespace
