// vemoctl calibrate on a worn pad emulated by umockdev, the adapter on the
// simulated bus. The steps of the measurement go by the run's clock, which
// the test moves: every wait of the run goes through the environment's poll,
// where the test sends the pad's frames and lets the time pass.
#include "CliRun.h"
#include "EmulatedInput.h"
#include "FirmwareFiles.h"
#include "ProcessHelpers.h"

#include "chip/AdapterMap.h"
#include "curves/Calibration.h"
#include "parameters/ParameterSet.h"
#include "platform/ReadFile.h"
#include "settings/SettingsFormat.h"
#include "usb/SimAdapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <optional>
#include <poll.h>
#include <string>
#include <vector>

namespace vemo::test {
namespace {

const std::string Node = "/dev/input/event5";

// The adapter's pad: four axes on 0..255, X1 resting off centre at 140.
PadDescription WornPad() {
    PadDescription pad;
    pad.Axes = {{ABS_X, 0, 255, 140}, {ABS_Y, 0, 255, 128}, {ABS_Z, 0, 255, 128}, {ABS_RZ, 0, 255, 128}};
    return pad;
}

// What the test does at one wake-up of the run: the clock moves on by
// Seconds, then the pad sends each of Frames (one frame each).
struct Step {
    double Seconds = 0;
    std::vector<std::vector<input_event>> Frames;
};

std::vector<std::vector<input_event>> Frames(unsigned code, const std::vector<int>& values) {
    std::vector<std::vector<input_event>> frames;
    for (int value : values)
        frames.push_back({Abs(code, value), Syn()});
    return frames;
}

// The jitter of the worn X1 at rest, and Y1 a little; then both swept.
const Step Rest{0, [] {
                    auto frames = Frames(ABS_X, {139, 141, 140, 141, 139, 140});
                    for (auto& frame : Frames(ABS_Y, {127, 129, 128}))
                        frames.push_back(frame);
                    return frames;
                }()};
const Step Swept{1, [] {
                     auto frames = Frames(ABS_X, {100, 22, 60, 231, 180, 22, 231, 140});
                     for (auto& frame : Frames(ABS_Y, {0, 255, 128}))
                         frames.push_back(frame);
                     return frames;
                 }()};

// The run's poll and clock: a call takes the next step and polls; with no
// step left and nothing waiting, the time the run waits for passes without a
// wait. A run
// that keeps calling spins: that fails (EBADF) and says so.
struct ClockedPoll {
    EmulatedInput* Input = nullptr;
    std::vector<Step> Steps;
    std::size_t Next = 0;
    std::chrono::steady_clock::time_point Now{};
    int Calls = 0;
    bool Stalled = false;

    int operator()(pollfd* fds, nfds_t count, int timeout) {
        if (++Calls > 200 || (timeout < 0 && Next >= Steps.size())) {
            Stalled = true;
            errno = EBADF;
            return -1;
        }
        if (Next < Steps.size()) {
            const Step& step = Steps[Next++];
            Now += std::chrono::milliseconds(static_cast<long long>(step.Seconds * 1000));
            for (const auto& frame : step.Frames)
                Input->Send(Node, frame);
            return ::poll(fds, count, step.Frames.empty() ? 0 : 1000);
        }
        // Frames still waiting wake the run at once.
        if (const int ready = ::poll(fds, count, 0); ready != 0)
            return ready;
        Now += std::chrono::milliseconds(timeout);
        return 0;
    }
};

// The four tables in RAM each time a run released the 8051.
struct Tables {
    std::array<int, 4> Start = {AdapterMap::AxisX1Table, AdapterMap::AxisY1Table, AdapterMap::AxisX2Table,
                                AdapterMap::AxisY2Table};
    std::vector<std::array<AxisTable, 4>> Runs;

    void Take(const SimAdapter& adapter) {
        std::array<AxisTable, 4> tables{};
        for (std::size_t axis = 0; axis < 4; ++axis)
            for (std::size_t k = 0; k < 256; ++k)
                tables[axis][k] = adapter.Memory[static_cast<std::size_t>(Start[axis]) + k];
        Runs.push_back(tables);
    }
};

AxisTable Identity() {
    AxisTable table{};
    for (std::size_t k = 0; k < table.size(); ++k)
        table[k] = static_cast<std::int32_t>(k);
    return table;
}

// The packed tables of a set, X1, Y1, X2, Y2.
std::array<AxisTable, 4> PackedTables(const ParameterSet& parameters) {
    std::array<AxisTable, 4> tables{};
    const auto axes = AxesOf(parameters);
    for (std::size_t i = 0; i < axes.size(); ++i)
        tables[i] = axes[i]->PackedTable();
    return tables;
}

class CalibrateTest : public ::testing::Test {
protected:
    void SetUp() override {
        input.emplace();
        ASSERT_TRUE(EmulatedInput::Available()) << "run under LD_PRELOAD=libumockdev-preload.so.0";
        input->Plug("1-2", 0, 5, WornPad());
        sim.Info.Port = "1-2";
        adapter.OnCpuStart = [this](SimAdapter& a) { tables.Take(a); };
        tool.Environment.MakeUsbIo = Borrow(sim);
        tool.Environment.FirmwareDirs = {firmware.Path};
        firmware.Write("vemo2_1.hex", testfiles::OneByteImage);
        // A SQUARE curve on X1, so the tables show what is programmed.
        ParameterSet parameters;
        parameters.X1.SetSquare(40, 7);
        settings = folder.Write("pad.cfg", FormatSettings(parameters)).string();
        output = (folder.Path / "out.cfg").string();
    }

    CliResult Run(const std::vector<std::string>& arguments, std::vector<Step> steps = {}) {
        Poll = ClockedPoll{};
        Poll.Input = &*input;
        Poll.Steps = std::move(steps);
        tool.Environment.Poll = std::ref(Poll);
        tool.Environment.Now = [this] { return Poll.Now; };
        CliResult result = tool.Run(arguments);
        EXPECT_FALSE(Poll.Stalled) << "the run waited for ever or spun, no step left";
        return result;
    }

    // The set of pad.cfg with these calibrations.
    static ParameterSet Calibrated(const std::vector<std::pair<std::size_t, AxisCalibration>>& calibrations) {
        ParameterSet parameters;
        parameters.X1.SetSquare(40, 7);
        for (const auto& [axis, calibration] : calibrations)
            EXPECT_TRUE(AxesOf(parameters)[axis]->SetCalibration(calibration));
        return parameters;
    }

    std::optional<EmulatedInput> input;
    testfiles::TempDir runtime;
    testutil::ScopedEnv runtimeVariable{"XDG_RUNTIME_DIR", runtime.Path.string()};
    testfiles::TempDir folder;
    testfiles::TempDir firmware;
    SimAdapter adapter;
    SimUsbIo sim{adapter};
    Tables tables;
    Cli tool;
    ClockedPoll Poll;
    std::string settings;
    std::string output;
};

const AxisCalibration WornX1{22, 140, 231, 2};
const AxisCalibration SweptY1{0, 128, 255, 2};

// Every frame gives each axis asked a value, as does the state at the start
// of each step: 1 + 9 at rest and 1 + 11 swept, 22 in all.
TEST_F(CalibrateTest, NoProgramMeasuresTheWornStickAsItRuns) {
    const CliResult result = Run({"calibrate", settings, "--no-program", "--device", "1-2", "--rest", "1",
                                  "--sweep", "1", "--axes", "X1,Y1,X2", "-o", output},
                                 {Rest, Swept});
    ASSERT_EQ(result.Code, 0) << result.Err;
    EXPECT_EQ(result.Out, "Leave the sticks at rest (1 s)\n"
                          "Move each stick to its ends, several times (1 s)\n"
                          "X1 Calibration Min=22 Centre=140 Max=231 DeadZone=2 (22 values)\n"
                          "Y1 Calibration Min=0 Centre=128 Max=255 DeadZone=2 (22 values)\n"
                          "Calibration written to " +
                              output + "\n");
    EXPECT_EQ(result.Err,
              "vemoctl: warning: X2 did not move out of its rest band both ways: no calibration for it\n");
    EXPECT_EQ(ReadRegularFile(output), FormatSettings(Calibrated({{0, WornX1}, {1, SweptY1}})));
    EXPECT_NE(ReadRegularFile(output).find("\r\nX1 Calibration Min=22 Centre=140 Max=231 DeadZone=2\r\n"),
              std::string::npos);
    EXPECT_EQ(ReadRegularFile(settings), FormatSettings(Calibrated({}))) << "SETTINGS itself stays";
    EXPECT_TRUE(adapter.Log.Requests.empty()) << "nothing programmed";
    EXPECT_TRUE(tables.Runs.empty());

    // The same as JSON: only the axes asked, null for the one that did not move.
    const CliResult json = Run({"calibrate", settings, "--no-program", "--device", "1-2", "--rest", "1",
                                "--sweep", "1", "--axes", "X1,Y1,X2", "-o", output, "--json"},
                               {Rest, Swept});
    ASSERT_EQ(json.Code, 0) << json.Err;
    EXPECT_EQ(json.Out, "{\"ok\":true,\"axes\":{\"X1\":{\"min\":22,\"centre\":140,\"max\":231,\"deadZone\":2,"
                        "\"samples\":22},\"Y1\":{\"min\":0,\"centre\":128,\"max\":255,\"deadZone\":2,"
                        "\"samples\":22},\"X2\":null},\"file\":\"" +
                            output + "\",\"programmed\":false}\n");
    EXPECT_EQ(json.Err, "vemoctl: Leave the sticks at rest (1 s)\n"
                        "vemoctl: Move each stick to its ends, several times (1 s)\n"
                        "vemoctl: warning: X2 did not move out of its rest band both ways: no calibration "
                        "for it\n");
}

// The whole run: the file's set with raw tables on the axes asked, the
// measurement, then the calibrated set; the file holds it.
TEST_F(CalibrateTest, ProgramsTheRawSetMeasuresThenProgramsTheCalibratedSet) {
    const CliResult result =
        Run({"calibrate", settings, "--axes", "X1", "--rest", "1", "--sweep", "1", "-o", settings},
            {Rest, Swept});
    ASSERT_EQ(result.Code, 0) << result.Err;
    EXPECT_EQ(result.Err, "");
    EXPECT_NE(result.Out.find("Calibration written to " + settings + "; the adapter is programmed with it\n"),
              std::string::npos)
        << result.Out;
    const ParameterSet calibrated = Calibrated({{0, WornX1}});
    EXPECT_EQ(ReadRegularFile(settings), FormatSettings(calibrated));

    ASSERT_EQ(tables.Runs.size(), 2u);
    std::array<AxisTable, 4> raw = PackedTables(Calibrated({}));
    raw[0] = Identity(); // X1 only
    EXPECT_EQ(tables.Runs[0], raw);
    EXPECT_EQ(tables.Runs[1], PackedTables(calibrated));
    EXPECT_EQ(tables.Runs[1][0], CalibratedTable(calibrated.X1.Table, WornX1));
}

TEST_F(CalibrateTest, NoAxisThatMovedWritesNothingAndProgramsTheFileSetAgain) {
    const CliResult result =
        Run({"calibrate", settings, "--axes", "X2,Y2", "--rest", "1", "--sweep", "1", "-o", output},
            {Rest, Swept});
    EXPECT_EQ(result.Code, 7);
    EXPECT_NE(
        result.Err.find("vemoctl: warning: X2 did not move out of its rest band both ways: no calibration "
                        "for it\nvemoctl: warning: Y2 did not move"),
        std::string::npos)
        << result.Err;
    EXPECT_NE(
        result.Err.find("vemoctl: None of the axes measured (X2, Y2) moved out of its rest band both ways: "
                        "nothing written\n"),
        std::string::npos)
        << result.Err;
    EXPECT_FALSE(std::filesystem::exists(output));
    ASSERT_EQ(tables.Runs.size(), 2u);
    std::array<AxisTable, 4> raw = PackedTables(Calibrated({}));
    raw[2] = raw[3] = Identity();
    EXPECT_EQ(tables.Runs[0], raw);
    EXPECT_EQ(tables.Runs[1], PackedTables(Calibrated({})));
}

TEST_F(CalibrateTest, NoGameControllerIsExitCode7) {
    input->Unplug("1-2");
    const CliResult result =
        Run({"calibrate", settings, "--no-program", "--device", "1-2", "--timeout", "0", "-o", output});
    EXPECT_EQ(result.Code, 7);
    EXPECT_EQ(result.Err, "vemoctl: No game controller appeared at port 1-2 within 0 s\n");
    EXPECT_FALSE(std::filesystem::exists(output));
}

// In a terminal: the question before SETTINGS is written, and a live line of
// the values and extents.
TEST_F(CalibrateTest, InATerminalItAsksAndShowsALiveLine) {
    tool.Environment.InputIsTerminal = true;
    tool.Environment.OutputIsTerminal = true;
    for (const char* answer : {"n", "Y"}) {
        SCOPED_TRACE(answer);
        tool.Environment.ReadLine = [answer] { return std::optional<std::string>(answer); };
        const CliResult result = Run({"calibrate", settings, "--no-program", "--device", "1-2", "--axes",
                                      "X1", "--rest", "1", "--sweep", "1"},
                                     {Rest, Swept});
        ASSERT_EQ(result.Code, 0) << result.Err;
        EXPECT_EQ(result.Err, "Write the calibration to " + settings + "? [y/N] ");
        EXPECT_NE(result.Out.find("\rX1 139 (139..140)   \rX1 141 (139..141)   "), std::string::npos)
            << result.Out;
        EXPECT_NE(result.Out.find("\rX1 231 (22..231)   "), std::string::npos) << result.Out;
        const bool yes = std::string(answer) == "Y";
        EXPECT_NE(result.Out.find(yes ? "Calibration written to " + settings + "\n" : "Nothing written\n"),
                  std::string::npos)
            << result.Out;
        EXPECT_EQ(
            ReadRegularFile(settings),
            FormatSettings(Calibrated(yes ? std::vector<std::pair<std::size_t, AxisCalibration>>{{0, WornX1}}
                                          : std::vector<std::pair<std::size_t, AxisCalibration>>{})));
    }
}

// Decided before anything is sent or measured.
TEST_F(CalibrateTest, WithoutATerminalTheFileToWriteMustBeNamed) {
    struct Case {
        std::vector<std::string> Arguments;
        std::string Message;
    };
    const Case cases[] = {
        {{"calibrate", settings},
         "vemoctl: standard input is no terminal to ask before " + settings +
             " is written: name the file to write with -o FILE (SETTINGS itself too)\n"},
        {{"calibrate", "--no-program"},
         "vemoctl: without SETTINGS, name the settings file to write with -o FILE\n"},
        {{"calibrate", "--clear"}, "vemoctl: --clear needs the SETTINGS file whose calibration it removes\n"},
        {{"calibrate", settings, "--device", "/dev/bus/usb/001/002", "-o", output},
         "vemoctl: --device: not a port: /dev/bus/usb/001/002 (a port such as 1-2.3, or its sysfs path)\n"},
    };
    for (const Case& c : cases) {
        const CliResult result = Run(c.Arguments);
        EXPECT_EQ(result.Code, 1);
        EXPECT_EQ(result.Err, c.Message);
    }
    EXPECT_TRUE(adapter.Log.Requests.empty());
    EXPECT_EQ(Poll.Calls, 0);
}

TEST_F(CalibrateTest, ClearRemovesEveryCalibration) {
    const ParameterSet calibrated = Calibrated({{0, WornX1}, {3, SweptY1}});
    folder.Write("pad.cfg", FormatSettings(calibrated));

    CliResult result = Run({"calibrate", "--clear", settings, "-o", output, "--json"});
    ASSERT_EQ(result.Code, 0) << result.Err;
    EXPECT_EQ(result.Out, "{\"ok\":true,\"file\":\"" + output + "\",\"cleared\":[\"X1\",\"Y2\"]}\n");
    EXPECT_EQ(ReadRegularFile(output), FormatSettings(Calibrated({})));
    EXPECT_EQ(ReadRegularFile(settings), FormatSettings(calibrated)) << "-o leaves SETTINGS";

    result = Run({"calibrate", "--clear", settings});
    ASSERT_EQ(result.Code, 0) << result.Err;
    EXPECT_EQ(result.Out, "Removed the calibration of X1, Y2; written to " + settings + "\n");
    EXPECT_EQ(ReadRegularFile(settings), FormatSettings(Calibrated({})));
    result = Run({"calibrate", "--clear", settings});
    EXPECT_EQ(result.Out, "No axis had a calibration; written to " + settings + "\n");
    EXPECT_TRUE(adapter.Log.Requests.empty());
}

} // namespace
} // namespace vemo::test
