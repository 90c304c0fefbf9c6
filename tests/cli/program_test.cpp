// vemoctl program and list against the simulated adapter: the dry run's
// transcript is the window's run for the same models, the firmware choice,
// every exit code.
#include "CliRun.h"
#include "Environment.h"
#include "FirmwareFiles.h"
#include "cli/Dispatch.h"
#include "cli/Output.h"
#include "cli/Parameters.h"
#include "cli/Text.h"

#include "autoload/UdevRule.h"
#include "buttons/Buttonctrl.h"
#include "controller/Ctrlctrl.h"
#include "curves/Axisctrl.h"
#include "hexbuffer/Tovohex.h"
#include "programming/ProgrammedPort.h"
#include "programming/Programming.h"
#include "settings/SettingsFormat.h"
#include "usb/SimAdapter.h"
#include "usb/USB.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <ostream>
#include <sstream>

namespace vemo::test {
namespace {

// The largest single block taken from the heap through operator new on this
// thread while WatchingAllocations is set.
thread_local bool WatchingAllocations = false;
// Kept per thread, like the flag, so allocations on other threads do not disturb the figure. A
// test sets it back to 0 before each run it measures, because operator new only ever raises it.
// Both variables have constant initialisers, so operator new may read them even while other static
// objects are still being built.
thread_local std::size_t LargestAllocation = 0;

} // namespace
} // namespace vemo::test

// Not inlined: a caller sees the pair new and delete, not malloc and free.
__attribute__((noinline)) void* operator new(std::size_t size) {
    // The block is recorded before malloc is tried, so a request that then fails still counts.
    // Only the size of a single request matters here, not the sum: blocks of 100, 4000 and 200
    // bytes leave 4000.
    if (vemo::test::WatchingAllocations && size > vemo::test::LargestAllocation)
        vemo::test::LargestAllocation = size;
    // malloc(0) may return null, which the next step would take for exhausted memory, while
    // operator new must return a usable pointer for size 0. So a request for 0 bytes asks for 1.
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    // The plain form of operator new must not return null; its callers go on to construct in the
    // block without checking.
    throw std::bad_alloc();
}

// Replaced together with operator new, since the block comes from malloc and has to go back
// through free. A null pointer needs no check, as free accepts it.
__attribute__((noinline)) void operator delete(void* block) noexcept {
    std::free(block);
}

// The sized form, which the compiler may call where it knows the object's size. It has to end in
// free as well, or blocks taken from malloc would be released in two different ways depending on
// the call site.
__attribute__((noinline)) void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

namespace vemo::test {
namespace {

using testfiles::DataRecord;
using testfiles::EndRecord;

// A path as a JSON string holds it: Windows's backslashes doubled.
std::string JsonPath(std::string path) {
    // The step of 2 passes both the backslash found and the one just inserted before it. With C:\a
    // the hit is at 2, the text becomes C:\\a and the search goes on at 4. A step of 1 would find
    // the second backslash again and never end.
    for (std::size_t at = 0; (at = path.find('\\', at)) != std::string::npos; at += 2)
        path.insert(at, 1, '\\');
    return path;
}

// One record per firmware file, each at an address of its own, so that the
// stream tells which file went out.
const std::string Sliders =
    DataRecord(0x0100, {0x11, 0x12}) + "\n" + DataRecord(0x0110, {0x13}) + "\n" + EndRecord;
// A single record with one byte, against two records and three bytes in Sliders. The figures that
// the summary tests expect follow from this: one transfer and two bytes fewer than a run with
// Sliders.
const std::string SecondJoystick = DataRecord(0x0200, {0x22}) + "\n" + EndRecord + "\n";
const std::string DefaultFirmware = DataRecord(0x0300, {0x33, 0x34, 0x35}) + "\n" + EndRecord + "\n";

// The transcript of vemo::ProgramAdapter run with these models and this
// firmware choice on a fresh simulated adapter, as the window runs it.
std::string WindowTranscript(const ParameterSet& m, const std::string& choice,
                             const std::filesystem::path& firmwareDir,
                             const std::filesystem::path& firmwareFile = {}, bool verify = false) {
    // The adapter is built anew for each call, so no memory or request from an earlier run shows
    // in the transcript. The recording link wraps the simulated one and must be the link handed to
    // ProgramAdapter, since the transcript is taken from it afterwards.
    SimAdapter adapter;
    SimUsbIo sim(adapter);
    cli::RecordingUsbIo recording(sim);
    ProgrammingOptions options;
    // RecordPauses is given an empty function to call, so the pauses land in the transcript and
    // the test does not spend 70 ms on each of them.
    options.Sleep = recording.RecordPauses({});
    options.Verify = verify;
    TovoHex buffer;
    // A file given by path wins over the choice, which is then not looked at. This is the same
    // precedence the command line is tested for with --firmware-file.
    ProgramAdapter(recording, m, buffer,
                   firmwareFile.empty() ? FirmwareImage::OfChoice(choice, {firmwareDir})
                                        : FirmwareImage::AtPath(firmwareFile),
                   options);
    std::string text;
    cli::AppendTranscript(text, recording);
    return text;
}

// One command line and the state of the window it has to match. Settings and Options build the
// arguments for vemoctl; Expected, Choice, OwnFile and Verify build the reference run. The two
// sides are written out separately, so a mistake in parsing the file or the options shows up as a
// difference in the transcripts.
struct DryRunCase {
    const char* Name;
    const char* Settings; // nullptr: no settings file
    // The text OTHER stands for the path of other.hex. The cases are built before the fixture has
    // made its temporary folder, so the path cannot be written here.
    std::vector<std::string> Options;
    // Changes a ParameterSet in its start state through the models' own setters, without going
    // through the settings text.
    std::function<void(ParameterSet&)> Expected; // the models the window would hold
    const char* Choice;                          // the firmware combo's text it would have
    bool OwnFile = false;                        // --firmware-file other.hex
    // Goes to the reference run as well, so with --verify both transcripts hold the read back and
    // can be compared whole.
    bool Verify = false;                         // --verify
    // The case's name in test listings.
    friend void PrintTo(const DryRunCase& c, std::ostream* os) { *os << c.Name; }
};

// Shared by the parameterised test and by plain TEST_F tests. SetUp must therefore not call
// GetParam, which googletest allows only in a value-parameterised test.
class DryRun : public ::testing::TestWithParam<DryRunCase> {
protected:
    void SetUp() override {
        // The four files write to different addresses (0x0100, 0x0200, 0x0300, 0x0400). A run that
        // picks the wrong file therefore differs in its OUT lines, even where the settings are the
        // same.
        Firmware.Write("vemo2_1.hex", Sliders);
        Firmware.Write("vemo2_2.hex", SecondJoystick);
        Firmware.Write("vemo2.hex", DefaultFirmware);
        Other = Firmware.Write("other.hex", DataRecord(0x0400, {0x44}) + "\n" + EndRecord + "\n");
        Tool.Environment.FirmwareDirs = {Firmware.Path};
        // A dry run touches no USB.
        Tool.Environment.MakeUsbIo = [] {
            // ADD_FAILURE marks the test as failed but does not leave the function, so the lambda
            // still has to return something; it returns an empty pointer.
            ADD_FAILURE() << "a dry run made a USB link";
            return std::unique_ptr<UsbIo>();
        };
    }

    testfiles::TempDir Firmware;
    // Settings files go to a folder apart from the firmware, so writing one cannot change what the
    // firmware search finds.
    testfiles::TempDir Folder;
    std::filesystem::path Other;
    Cli Tool;
};

// Runs the command line, builds the same state by hand, runs that through WindowTranscript and
// expects the tool's output to begin with exactly that text. What follows the transcript is the
// summary, of which only the first word is checked here.
TEST_P(DryRun, TranscriptIsTheWindowsRunForTheSameSettings) {
    const DryRunCase& c = GetParam();
    std::vector<std::string> arguments{"program", "--dry-run"};
    // Without a settings file no name is passed at all, which is how the start state is asked for.
    if (c.Settings != nullptr)
        arguments.push_back(Folder.Write("s.cfg", c.Settings).string());
    for (const std::string& option : c.Options)
        arguments.push_back(option == "OTHER" ? Other.string() : option);
    const CliResult result = Tool.Run(arguments);
    ASSERT_EQ(result.Code, 0) << result.Err;

    // Begins in the start state, so whatever a case does not set in Expected has to be left alone
    // by the settings file too.
    ParameterSet expected;
    c.Expected(expected);
    const std::string window =
        WindowTranscript(expected, c.Choice, Firmware.Path, c.OwnFile ? Other : "", c.Verify);
    // Must stop the test when it fails: compare below throws std::out_of_range if its position
    // lies beyond the end of the output. An output of exactly the window's length is still a valid
    // position and fails the comparison instead.
    ASSERT_GE(result.Out.size(), window.size());
    EXPECT_EQ(result.Out.substr(0, window.size()), window);
    // Compares the 10 characters right after the transcript with the 10 of the word and its space.
    // It proves that the transcript ends where the window's does, with no further request or pause
    // behind it.
    EXPECT_EQ(result.Out.compare(window.size(), 10, "Simulated "), 0) << result.Out.substr(window.size());
    EXPECT_TRUE(Tool.Slept.empty()) << "a dry run records its pauses, it does not make them";
}

// Each axis has a different mode, and two buttons, both SFX values, the controller and the
// firmware differ from the start state. Par2=200 on Y2 is out of range on purpose: the load clamps
// it to 30, which VariedModels expects. FW=1 selects the 2nd Joystick firmware.
const char* const Varied = "X1 Mode=SQUARE Par1=60 Par2=10\r\nY1 Mode=LOG Par1=50 Par2=10\r\n"
                           "X2 Mode=DIGITAL Par1=10 Par2=0\r\nY2 Mode=LINEAR Par1=30 Par2=200\r\n"
                           "00 But=15\r\n07 But=3\r\nSFX1=2\r\nSFX2=4\r\nCTRL=2\r\nFW=1\r\n";

// The state that loading Varied has to give. The indexes here count from 0, so SFX1=2 becomes
// SetSfx(0, 2), while the button lines already carry the number used by SetButton: 07 But=3 is
// SetButton(7, 3).
void VariedModels(ParameterSet& m) {
    m.X1.SetSquare(60, 10);
    m.Y1.SetLog(50, 10);
    m.X2.SetDigital(10, 0);
    m.Y2.SetLinear(30, 30);
    m.Buttons.SetButton(0, 15);
    m.Buttons.SetButton(7, 3);
    m.Buttons.SetSfx(0, 2);
    m.Buttons.SetSfx(1, 4);
    m.Controller.SetType(2);
}

// The cases cover where the firmware choice comes from. An FW line of 0 gives Sliders and 1 gives
// the 2nd Joystick, -1 and 2 give the default, and a file without the line keeps Sliders. The
// option --firmware wins over the FW line, and --firmware-file wins over that.
INSTANTIATE_TEST_SUITE_P(
    Settings, DryRun,
    ::testing::Values(
        DryRunCase{"StartStateIsSlidersAndLinearAxes", nullptr, {}, [](ParameterSet&) {}, "Sliders"},
        DryRunCase{"VariedFileWithSecondJoystick", Varied, {}, VariedModels, "2nd Joystick"},
        DryRunCase{"FirmwareLineZero", "FW=0\r\n", {}, [](ParameterSet&) {}, "Sliders"},
        DryRunCase{"FirmwareLineOtherIsTheDefault", "FW=-1\r\n", {}, [](ParameterSet&) {}, ""},
        DryRunCase{"FirmwareLineOfTheDefaultEntry", "FW=2\r\n", {}, [](ParameterSet&) {}, ""},
        // The adapter gets a calibrated axis' table read through its calibration.
        DryRunCase{"CalibratedAxes",
                   "X1 Mode=SQUARE Par1=60 Par2=10\r\nX1 Calibration Min=22 Centre=140 Max=231 DeadZone=2\r\n"
                   "Y2 Calibration Min=0 Centre=100 Max=255 DeadZone=0\r\n",
                   {},
                   [](ParameterSet& m) {
                       m.X1.SetSquare(60, 10);
                       // The curve and the calibration are set by separate calls, as the file
                       // gives them on separate lines. The four numbers stand in the order
                       // minimum, centre, maximum, dead zone.
                       m.X1.SetCalibration({22, 140, 231, 2});
                       // Y2 has a calibration line but no Mode line, so its curve stays that of
                       // the start state and only the calibration changes.
                       m.Y2.SetCalibration({0, 100, 255, 0});
                   },
                   "Sliders"},
        DryRunCase{"NoFirmwareLineKeepsSliders",
                   "CTRL=2\r\n",
                   {},
                   [](ParameterSet& m) { m.Controller.SetType(2); },
                   "Sliders"},
        DryRunCase{"FirmwareOptionOverTheFile", Varied, {"--firmware", "Sliders"}, VariedModels, "Sliders"},
        // Any other text is a usage error (usage_test.cpp).
        DryRunCase{"FirmwareOptionDefault", "FW=0\r\n", {"--firmware", "default"}, [](ParameterSet&) {}, ""},
        DryRunCase{"FirmwareOptionSecondJoystick",
                   "FW=0\r\n",
                   {"--firmware", "2nd Joystick"},
                   [](ParameterSet&) {},
                   "2nd Joystick"},
        DryRunCase{"FirmwareFileOverTheChoice",
                   Varied,
                   {"--firmware-file", "OTHER"},
                   VariedModels,
                   "2nd Joystick",
                   true},
        DryRunCase{"VerifyReadsBackBeforeTheRelease",
                   Varied,
                   {"--verify"},
                   VariedModels,
                   "2nd Joystick",
                   false,
                   true}),
    [](const ::testing::TestParamInfo<DryRunCase>& info) { return std::string(info.param.Name); });

// The verify case above compares against a run without read back; a run
// with it must send the same OUT requests and add the IN requests.
TEST_F(DryRun, VerifyAddsReadsAndChangesNoWrite) {
    const auto file = Folder.Write("s.cfg", Varied).string();
    // Both runs read the same file, so --verify is the one thing that differs between them.
    const CliResult plain = Tool.Run({"program", "--dry-run", file});
    const CliResult verified = Tool.Run({"program", "--dry-run", "--verify", file});
    ASSERT_EQ(plain.Code, 0);
    ASSERT_EQ(verified.Code, 0);
    // Picks the lines that begin with the prefix, in the order they were printed. rfind with
    // position 0 can match only at the start of a line, so a prefix that turns up further along
    // does not count.
    auto lines = [](const std::string& text, const char* prefix) {
        std::vector<std::string> found;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line);
        return found;
    };
    // Compares contents and order, so the read back may neither add, drop nor move a write.
    EXPECT_EQ(lines(plain.Out, "OUT "), lines(verified.Out, "OUT "));
    const auto reads = lines(verified.Out, "IN  ");
    // every parameter line (67) and firmware record (1) is read back
    ASSERT_EQ(reads.size(), 68u);
    // The first 46 characters reach just into the word that introduces the data. This pins the
    // request, address and length of the first read, while the bytes themselves are left to other
    // tests.
    EXPECT_EQ(reads.front().substr(0, 46), "IN  C0 A0 wValue=1700 wIndex=0000 wLength=16 d");
    EXPECT_TRUE(lines(plain.Out, "IN  ").empty());
}

// The figures follow from the Varied file and its one-byte firmware. The areas hold 1 + 1042 + 1 =
// 1044 bytes in 68 transfers; the other three transfers bring 3 more bytes, giving 71 and 1047.
// 0x1B11 - 0x1700 + 1 is 1042, and 8 pauses of 70 ms make 560 ms. In the button map, entries 0 and
// 7 hold 0F and 03 and the others keep their own number.
TEST_F(DryRun, SummaryShowsTheRamTheRunLeft) {
    const auto file = Folder.Write("s.cfg", Varied).string();
    const CliResult result = Tool.Run({"program", "--dry-run", file});
    ASSERT_EQ(result.Code, 0) << result.Err;
    for (const char* line :
         {"71 transfers, 1047 bytes, 8 pauses (560 ms)\n", "  written 0x0200-0x0200  1 bytes\n",
          "  written 0x1700-0x1B11  1042 bytes\n", "  written 0x1B20-0x1B20  1 bytes\n",
          "  0x1B00  button map 0F 01 02 03 04 05 06 03 08 09 0A 0B 0C 0D 0E 0F\n",
          "  0x1B10  SFX1 SFX2  02 04\n", "  0x1B20  controller 02\n",
          "  0x7F92  CPUCS      00 (8051 running)\n"}) {
        // Each line is looked for on its own, so the test does not fix the order of the summary,
        // and a failure names the line that is missing.
        EXPECT_NE(result.Out.find(line), std::string::npos) << "missing: " << line << "\nin:\n" << result.Out;
    }
}

TEST_F(DryRun, WaitIsRecordedAndTheSimulatedDeviceReported) {
    // The option takes fractions of a second: 2.5 has to arrive at the link as 2500 ms. The name
    // 3-1.4 belongs to no real adapter, which a dry run does not need.
    const CliResult result = Tool.Run({"program", "--dry-run", "--wait=2.5", "--device", "3-1.4"});
    ASSERT_EQ(result.Code, 0) << result.Err;
    EXPECT_EQ(result.Out.rfind("open 3-1.4\n", 0), 0u) << result.Out.substr(0, 40);
    // Fixes the order at the end of a run: the last pause, then the wait for the firmware's
    // device, then the close. The device is therefore waited for while the link is still open.
    EXPECT_NE(result.Out.find("pause 70 ms\nwait 2500 ms at 3-1.4 -> seen\nclose\n"), std::string::npos);
    EXPECT_NE(result.Out.find("Firmware device at 3-1.4: 0547:2131 \"simulated firmware device\"\n"),
              std::string::npos)
        << result.Out;
}

// The device is parsed once; the transcript names it as it was given.
TEST_F(DryRun, TranscriptOpensTheDeviceByTheNameGiven) {
    // Three ways of naming a device: the bare port, its sysfs folder and its device node. Each has
    // to come back unchanged in the text and in the JSON form, not turned into one of the others.
    for (const char* device : {"3-1.4", "/sys/bus/usb/devices/3-1.4", "/dev/bus/usb/003/007"}) {
        const CliResult result = Tool.Run({"program", "--dry-run", "--device", device});
        ASSERT_EQ(result.Code, 0) << result.Err;
        EXPECT_EQ(result.Out.rfind("open " + std::string(device) + "\n", 0), 0u) << result.Out.substr(0, 40);
        const CliResult json = Tool.Run({"program", "--dry-run", "--json", "--device", device});
        ASSERT_EQ(json.Code, 0) << json.Err;
        EXPECT_NE(json.Out.find("{\"kind\":\"open\",\"device\":\"" + std::string(device) + "\","),
                  std::string::npos)
            << json.Out.substr(0, 200);
    }
}

// A run reads its settings file once and loads the parameter set from that
// text: the load from a text reads no file.
TEST(LoadParameters, FromTheTextReadAlreadyReadsNoFile) {
    // The path does not exist, so any attempt to open it would fail the load. The name is still
    // kept in File, as messages need it.
    const cli::LoadedSettings loaded =
        cli::LoadParameters("/nonexistent/pad.cfg", "CTRL=2\r\nFW=1\r\nX1 Mode=LOG Par1=3\r\n");
    EXPECT_EQ(loaded.File, "/nonexistent/pad.cfg");
    EXPECT_EQ(loaded.Parameters.Controller.GetType(), CtrlCtrl::Potis);
    EXPECT_EQ(loaded.Parameters.FirmwareIndex, 1);
    EXPECT_EQ(loaded.Stop, (SettingsStop{3, StopReason::MissingPar2}));

    const cli::LoadedSettings start = cli::LoadParameters("");
    EXPECT_EQ(start.File, "");
    EXPECT_FALSE(start.Stop);
    // The two sets are compared through the settings text they format to.
    EXPECT_EQ(FormatSettings(start.Parameters), FormatSettings(ParameterSet{}));
}

TEST_F(DryRun, QuietPrintsNothing) {
    const CliResult result = Tool.Run({"program", "--dry-run", "-q"});
    EXPECT_EQ(result.Code, 0);
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(result.Err, "");
}

// ---- Exit codes --------------------------------------------------------------

struct ExitCase {
    // Becomes part of the test's name, where googletest accepts only letters, digits and
    // underscores, and has to differ from case to case.
    const char* Name;
    std::vector<std::string> Arguments; // SETTINGS stands for a settings file, DIR for the firmware folder
    // Runs before the tool does. It can take the adapter away, make a request fail or write other
    // firmware files over the one the fixture put there. It may be left empty.
    std::function<void(SimAdapter&, SimUsbIo&, testfiles::TempDir& firmware)> Setup;
    int Code;
    // Looked for as a part of standard error, so a case may give just the telling words. DIR in it
    // is replaced by the firmware folder before the search.
    std::string Message; // what standard error holds
    // When set, the adapter's request log has to be empty after the run. False leaves the log
    // unchecked; it does not demand that something was sent.
    bool NothingSent = false;
    std::function<void(const SimAdapter&)> Left = nullptr; // checks the state the run left the chip in
    // The case's name in test listings.
    friend void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.Name; }
};

// Real runs, on the simulated adapter at 1-1 as the link to the adapters,
// with the Sliders firmware in the firmware folder.
class OnTheSimulatedAdapter {
protected:
    // A plain class without a googletest base, so that parameterised and ordinary test classes can
    // both inherit it next to their own base. That is why the work is done in the constructor and
    // not in SetUp.
    OnTheSimulatedAdapter() {
        Firmware.Write("vemo2_1.hex", Sliders);
        Tool.Environment.FirmwareDirs = {Firmware.Path};
        Tool.Environment.MakeUsbIo = Borrow(Io);
    }
    testfiles::TempDir Firmware;
    testfiles::TempDir Folder;
    SimAdapter Adapter;
    // Declared after Adapter, to which it is bound, and before Tool, whose environment refers to
    // it. Members are destroyed in reverse order, so the tool goes first and the adapter last.
    // Tests read Io and Adapter after a run to see what reached the link.
    SimUsbIo Io{Adapter};
    Cli Tool;
};

class ExitCodes : public ::testing::TestWithParam<ExitCase>, protected OnTheSimulatedAdapter {};

// Replaces the placeholders in the arguments and the message, runs the tool and checks the exit
// code and the text on standard error. The request log and the chip's state are checked where the
// case asks for it.
TEST_P(ExitCodes, EachFailureHasItsOwn) {
    const ExitCase& c = GetParam();
    if (c.Setup)
        c.Setup(Adapter, Io, Firmware);
    std::vector<std::string> arguments;
    for (const std::string& argument : c.Arguments) {
        if (argument == "SETTINGS")
            arguments.push_back(Folder.Write("s.cfg", "CTRL=2\r\nX1 Mode=LINEAR Par1=4\r\n").string());
        else if (argument == "DIR")
            arguments.push_back(Firmware.Path.string());
        else if (argument.rfind("DIR/", 0) == 0)
            arguments.push_back((Firmware.Path / argument.substr(4)).string());
        else
            arguments.push_back(argument);
    }
    const CliResult result = Tool.Run(arguments);
    EXPECT_EQ(result.Code, c.Code) << result.Err;
    std::string message = c.Message;
    // "DIR/name" as the argument above is made, with the system's separator.
    if (const auto at = message.find("DIR/"); at != std::string::npos)
        message.replace(at, 4, (Firmware.Path / "").string());
    // Comes after the search for DIR with a slash, because plain DIR would match there too and
    // leave the slash as written, which is wrong where the system's separator is another. Each of
    // the two searches replaces one place, so a message can hold at most one of each form.
    if (const auto at = message.find("DIR"); at != std::string::npos)
        message.replace(at, 3, Firmware.Path.string());
    EXPECT_NE(result.Err.find(message), std::string::npos) << result.Err;
    if (c.NothingSent) {
        EXPECT_TRUE(Adapter.Log.empty()) << Adapter.Log.size() << " requests";
    }
    if (c.Left)
        c.Left(Adapter);
}

// A line the load changes: named on standard error; the run goes on without
// --strict and sends nothing with it.
class Strict : public ::testing::Test, protected OnTheSimulatedAdapter {};

TEST_F(Strict, StrictRefusesAChangedLineBeforeAnythingIsSent) {
    const std::string file = Folder.Write("c.cfg", "CTRL=2\r\nY1 Mode=LOG Par1=5 Par2=50\r\n").string();
    const std::string note = "vemoctl: Settings file \"" + file + "\", line 2: Y1 Par2 50 clamped to 30\n";
    struct Case {
        std::vector<std::string> Arguments;
        int Code;
        std::string Err;
        bool Sent;
    };
    // With --strict the note about the line is followed by the refusal and exit code 2. With -q
    // the note is dropped but the adapter is programmed. A dry run prints the note, and its
    // requests go to a simulated adapter of its own, so the fixture's log stays empty.
    const Case cases[] = {
        {{"program", file, "--strict"},
         2,
         note + "vemoctl: Settings file \"" + file + "\": 1 line skipped or changed (--strict)\n",
         false},
        {{"program", file, "-q"}, 0, "", true}, // -q prints nothing but failures
        {{"program", file, "--dry-run"}, 0, note, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments.back());
        // Gives each case a fresh chip with an empty log. Without it, the dry run would find the
        // requests of the -q run before it and fail.
        Adapter.PowerUp();
        const CliResult result = Tool.Run(c.Arguments);
        EXPECT_EQ(result.Code, c.Code) << result.Err;
        EXPECT_EQ(result.Err, c.Err);
        EXPECT_EQ(Adapter.Log.empty(), !c.Sent) << Adapter.Log.size() << " requests";
    }
}

// A file that sets nothing (a firmware image, other text, only comments) is
// taken for no settings file: refused as autoload refuses it, exit 2, its
// lines not listed one by one, nothing sent, not even by a dry run.
class NoSettings : public ::testing::TestWithParam<std::pair<const char*, std::string>>,
                   protected OnTheSimulatedAdapter {};

TEST_P(NoSettings, IsRefusedBeforeAnythingIsSent) {
    const std::string file = Folder.Write("f.cfg", GetParam().second).string();
    const std::string message =
        "Settings file \"" + file +
        "\" holds no settings (no axis, button, SFX, CTRL or FW line); nothing is sent";
    // The refusal must not depend on the mode: neither a dry run nor --strict may change the
    // message or the exit code. Standard error is compared whole, so a note about any single line
    // of the file would fail the test.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"program", file},
                                                      {"program", "--dry-run", file},
                                                      {"program", "--strict", file}}) {
        SCOPED_TRACE(arguments[1]);
        const CliResult result = Tool.Run(arguments);
        EXPECT_EQ(result.Code, 2);
        EXPECT_EQ(result.Err, "vemoctl: " + message + "\n");
        EXPECT_EQ(result.Out, "");
        EXPECT_TRUE(Adapter.Log.empty()) << Adapter.Log.size() << " requests";
    }
    // In JSON form the failure goes to standard output as a document. The quotes around the file's
    // name are escaped there, and JsonPath doubles the backslashes a Windows path would bring.
    const CliResult json = Tool.Run({"program", "--json", "--dry-run", file});
    EXPECT_EQ(json.Code, 2);
    EXPECT_EQ(json.Out,
              "{\"ok\":false,\"exitCode\":2,\"error\":\"Settings file \\\"" + JsonPath(file) +
                  "\\\" holds no settings (no axis, button, SFX, CTRL or FW line); nothing is sent\"}\n");
}

INSTANTIATE_TEST_SUITE_P(Files, NoSettings,
                         ::testing::Values(std::pair<const char*, std::string>{"FirmwareImage",
                                                                               Sliders + "\n"},
                                           std::pair<const char*, std::string>{
                                               "OtherText", "Dear user,\r\nthis is no settings file.\r\n"},
                                           std::pair<const char*, std::string>{"Empty", ""},
                                           std::pair<const char*, std::string>{
                                               "CommentsOnly", ";\r\n; VEMO2 configuration file\r\n;\r\n"}),
                         [](const auto& info) { return std::string(info.param.first); });

// One line that sets something is a settings file.
TEST_F(Strict, OneSettingLineIsASettingsFile) {
    // The first line is ordinary text, the same as in the refused file above. The CTRL line alone
    // makes the difference, and -q keeps the remark about the other line out of the output.
    const std::string file = Folder.Write("one.cfg", "Dear user,\r\nCTRL=2\r\n").string();
    const CliResult result = Tool.Run({"program", "-q", file});
    EXPECT_EQ(result.Code, 0) << result.Err;
    EXPECT_FALSE(Adapter.Log.empty());
}

const auto Absent = [](SimAdapter& a, SimUsbIo&, testfiles::TempDir&) { a.Present = false; };

// What follows the message of a run that found no adapter: the system's step
// to take, where it has one (on Windows binding WinUSB with Zadig).
std::string NoAdapterAdvised() {
    const std::string advice = vemo::NoAdapterAdvice();
    // The colon belongs to the advice, so on a system without any the message ends right after its
    // own text.
    return advice.empty() ? "" : ": " + advice;
}

// The cases are ordered by exit code: 1 for usage, 2 for settings, 3 for the adapter, 4 for
// firmware files, 5 for a failed upload, 6 for a failed verify, 7 for a device not seen. Up to
// code 4 the failures set NothingSent, because everything is checked before the first request. The
// long error codes are libusb's negative numbers printed as 32 bits: -9, a pipe error, becomes
// 0xFFFFFFF7.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExitCodes,
    ::testing::Values(
        ExitCase{"Success", {"program"}, {}, 0, ""},
        ExitCase{"UnknownOption", {"program", "--fast"}, {}, 1, "--fast", true},
        ExitCase{"NoVerb", {}, {}, 1, "no verb given; the verbs are \"list\", \"program\"", true},
        ExitCase{"FirmwareTwice",
                 {"program", "--firmware", "Sliders", "--firmware-file", "y"},
                 {},
                 1,
                 "excludes",
                 true},
        ExitCase{"BadDevice",
                 {"program", "--device", "usb-stick"},
                 {},
                 1,
                 "--device: not an adapter's path: usb-stick",
                 true},
        // What a script passes for an unset variable names no adapter (and
        // no settings file): never the first adapter (or the start state).
        ExitCase{"EmptyDevice",
                 {"program", "--device", ""},
                 {},
                 1,
                 "--device: an empty name names no adapter",
                 true},
        ExitCase{"BlankDevice", {"program", "--device", " \t "}, {}, 1, "--device: an empty name", true},
        ExitCase{"EmptyDeviceOfAutoload",
                 {"autoload", "enable", "--device", "", "--now"},
                 {},
                 1,
                 "--device: an empty name",
                 true},
        ExitCase{"EmptySettingsName", {"program", ""}, {}, 1, "SETTINGS: an empty file name", true},
        ExitCase{"NegativeWait", {"program", "--wait=-1"}, {}, 1, "not a number of seconds", true},
        ExitCase{"ShowWithoutFile", {"show"}, {}, 1, "SETTINGS is required", true},
        ExitCase{"MissingSettings", {"program", "/nonexistent.cfg"}, {}, 2, "/nonexistent.cfg", true},
        ExitCase{"StoppingSettingsSendsNothing",
                 {"program", "SETTINGS"},
                 {},
                 2,
                 "line 2: an axis line without \"Par2=\"",
                 true},
        ExitCase{"NoAdapter",
                 {"program"},
                 Absent,
                 3,
                 "vemoctl: No VEMO-Adapter connected!" + NoAdapterAdvised() + "\n",
                 true},
        ExitCase{"NoAdapterAtTheDevice",
                 {"program", "--device", "/sys/bus/usb/devices/2-7"},
                 {},
                 3,
                 "vemoctl: No VEMO-Adapter connected! (device /sys/bus/usb/devices/2-7)" +
                     NoAdapterAdvised() + "\n",
                 true},
        ExitCase{"AccessDenied",
                 {"program"},
                 [](SimAdapter&, SimUsbIo& io, testfiles::TempDir&) { io.OpenStatus = UsbStatus::Access; },
                 3,
                 std::string(TUsb::AccessDeniedMessage) +
                     " (adapter 1-1, 0547:2131): " + vemo::AccessDeniedAdvice() + "\n",
                 true},
        ExitCase{"Busy",
                 {"program"},
                 [](SimAdapter&, SimUsbIo& io, testfiles::TempDir&) { io.OpenStatus = UsbStatus::Busy; },
                 3,
                 "(adapter busy)",
                 true},
        ExitCase{"FirmwareMissing",
                 {"program", "--firmware", "2nd Joystick"},
                 {},
                 4,
                 "vemoctl: Firmware file not found: vemo2_2.hex (looked in DIR)\n",
                 true},
        ExitCase{"FirmwareFileMissing",
                 {"program", "--firmware-file", "DIR/none.hex"},
                 {},
                 4,
                 "vemoctl: Firmware file not found: DIR/none.hex\n",
                 true},
        ExitCase{
            "FirmwareMalformed",
            {"program"},
            [](SimAdapter&, SimUsbIo&, testfiles::TempDir& f) { f.Write("vemo2_1.hex", ":0001\n"); },
            4,
            "vemoctl: Firmware file has no valid structure: DIR/vemo2_1.hex: line 1: 5 characters, too short "
            "for a record (at least 11)\n",
            true},
        ExitCase{
            "FirmwareFolder", {"program", "--firmware-file", "DIR"}, {}, 4, "Can't open firmware file", true},
        // An image that writes nothing: the run would start the 8051 over
        // whatever its memory holds.
        ExitCase{
            "FirmwareOfOnlyTheEndRecord",
            {"program"},
            [](SimAdapter&, SimUsbIo&, testfiles::TempDir& f) { f.Write("vemo2_1.hex", EndRecord + "\n"); },
            4,
            "vemoctl: Firmware file has no valid structure: DIR/vemo2_1.hex: no data record\n",
            true},
        ExitCase{"FirmwareFileEmpty",
                 {"program", "--firmware-file", "DIR/empty.hex"},
                 [](SimAdapter&, SimUsbIo&, testfiles::TempDir& f) { f.Write("empty.hex", ""); },
                 4,
                 "vemoctl: Firmware file has no valid structure: DIR/empty.hex: no data record\n",
                 true},
        ExitCase{"FirmwareOfNoDataRecordDryRun",
                 {"program", "--dry-run"},
                 [](SimAdapter&, SimUsbIo&, testfiles::TempDir& f) {
                     // Type 4 is the Intel HEX record for the upper half of an address. The file
                     // is valid and not empty, but the record puts no byte into memory, so the
                     // image counts as one without data.
                     f.Write("vemo2_1.hex", testfiles::HexRecord(4, 0, {0, 0}) + "\n" + EndRecord + "\n");
                 },
                 4,
                 "vemoctl: Firmware file has no valid structure: DIR/vemo2_1.hex: no data record\n",
                 true},
        ExitCase{"ParameterWriteRefused",
                 {"program"},
                 [](SimAdapter& a, SimUsbIo&, testfiles::TempDir&) { a.FailRequest(5, UsbStatus::Pipe); },
                 5,
                 "vemoctl: Parameter set upload failed... Error code 0xFFFFFFF7: Pipe error (adapter 1-1, "
                 "0547:2131): the adapter stopped answering: unplug it, plug it in and run again\n"},
        ExitCase{"FirmwareWriteRefused",
                 {"program"},
                 [](SimAdapter& a, SimUsbIo&, testfiles::TempDir&) { a.FailRequest(70, UsbStatus::Io); },
                 5,
                 "vemoctl: Firmware upload failed. Error code 0xFFFFFFFF: Input/Output Error"},
        // The release of the reset, after the two firmware records: the chip
        // stalls it and stays on the bus.
        ExitCase{"ResetReleaseRefused",
                 {"program"},
                 [](SimAdapter& a, SimUsbIo&, testfiles::TempDir&) { a.FailRequest(71, UsbStatus::Pipe); },
                 5,
                 "vemoctl: Reset request failed. Error code 0xFFFFFFF7: Pipe error (adapter 1-1, 0547:2131): "
                 "the adapter "
                 "stopped answering: unplug it, plug it in and run again\n"},
        // The chip left with the release, and no firmware's device came in
        // its place: it went before its 8051 was started.
        ExitCase{
            "ReleaseLeftBeforeTheStart",
            {"program"},
            [](SimAdapter& a, SimUsbIo&, testfiles::TempDir&) { a.DropOffAtCpuStart(UsbStatus::NoDevice); },
            5,
            "vemoctl: Reset request failed. Error code 0xFFFFFFFC: No such device (it may hav (adapter 1-1, "
            "0547:2131): the adapter left the bus before its 8051 was started: plug it in and run again\n"},
        ExitCase{"ReleaseLeftAndTheFirmwareCame",
                 {"program"},
                 [](SimAdapter& a, SimUsbIo& io, testfiles::TempDir&) {
                     // The release of the reset reports that the device is gone, as in the case
                     // before. Here the firmware's own device then shows up, which proves that the
                     // 8051 did start, so the same failed request ends in exit code 0.
                     a.DropOffAtCpuStart(UsbStatus::NoDevice);
                     io.AfterCpuStart = DeviceSeen{0x0547, 0x1002, "VEMO Joystick", ""};
                 },
                 0,
                 ""},
        ExitCase{
            "VerifyMismatch",
            {"program", "--verify"},
            [](SimAdapter& a, SimUsbIo&, testfiles::TempDir&) { a.CorruptReadAt(0x1A3F, 0x00); },
            6,
            "vemoctl: Verify failed at 0x1A3F: wrote 0x40, read 0x00 (adapter 1-1, 0547:2131; the 8051 is "
            "still held in reset)\n",
            false,
            [](const SimAdapter& a) {
                // The comparison comes before the release, so after a mismatch the 8051 must still
                // be held and must not have run the doubtful firmware even once.
                EXPECT_TRUE(a.CpuHeld());
                EXPECT_EQ(a.CpuStarts, 0);
            }},
        ExitCase{"NotSeen",
                 {"program", "--wait=1"},
                 {},
                 7,
                 "but the adapter never left the bus within 1 s: the firmware did not start (adapter 1-1, "
                 "0547:2131)"},
        ExitCase{"NotSeenAfterLeaving",
                 {"program", "--wait=1"},
                 [](SimAdapter& a, SimUsbIo&, testfiles::TempDir&) {
                     // The chip leaves the bus when its 8051 starts, but no device is set to
                     // follow it. This separates the message from the one of the case before,
                     // where the adapter stays on the bus for the whole wait.
                     a.OnCpuStart = [](SimAdapter& chip) { chip.Present = false; };
                 },
                 7,
                 "but its device did not appear within 1 s (adapter 1-1, 0547:2131)"}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.Name); });

TEST_F(ExitCodes, JsonFailureIsADocumentToo) {
    Adapter.Present = false;
    const CliResult result = Tool.Run({"program", "--json"});
    EXPECT_EQ(result.Code, 3);
    // The whole output is compared, so nothing may be printed before or after the document.
    EXPECT_EQ(result.Out, "{\"ok\":false,\"exitCode\":3,\"error\":\"No VEMO-Adapter connected!" +
                              NoAdapterAdvised() + "\"}\n");
}

TEST(ExitCodeHelp, HelpListsTheExitCodes) {
    Cli Tool;
    const CliResult result = Tool.Run({"--help"});
    EXPECT_EQ(result.Code, 0);
    EXPECT_NE(result.Out.find(cli::ExitCodeHelp), std::string::npos) << result.Out;
    // One line is also spelled out, since the check above compares the help with the tool's own
    // constant and would follow any change made to it.
    EXPECT_NE(result.Out.find("7  firmware started but its device not seen (--wait)"), std::string::npos);
}

// ---- A real run, here on the simulated adapter --------------------------------

class RealRun : public ::testing::Test, protected OnTheSimulatedAdapter {};

TEST_F(RealRun, RealRunMakesItsPausesAndReportsTheFirmwaresDevice) {
    // The device the simulated link reports once the 8051 has been started; without it, the wait
    // would end in exit code 7.
    Io.AfterCpuStart = DeviceSeen{0x16c0, 0x05dc, "VEMO2 Joystick", ""};
    const CliResult result = Tool.Run({"program", "--wait", "--verify"});
    ASSERT_EQ(result.Code, 0) << result.Err;
    // The pauses of a real run go through the environment's sleep function, which the test tool
    // records: 8 of 70 ms, the same as in a dry run.
    EXPECT_EQ(Tool.Slept, std::vector<int>(8, 70));
    ASSERT_EQ(Io.Waits.size(), 1u);
    EXPECT_EQ(Io.Waits[0].Port, "1-1");
    // --wait without a number stands for 5 seconds.
    EXPECT_EQ(Io.Waits[0].Timeout, std::chrono::milliseconds(5000));
    // Sliders has one record and two bytes more than the firmware of the summary test above, hence
    // 72 transfers and 1049 bytes. The read back of --verify is not part of these figures. The
    // missing game controller is reported but does not make the run fail.
    EXPECT_EQ(result.Out, "Adapter 1-1, 0547:2131 programmed: settings (start state), firmware " +
                              (Firmware.Path / "vemo2_1.hex").string() +
                              " (2 records, 3 bytes), verified\n"
                              "72 transfers, 1049 bytes, 8 pauses (560 ms)\n"
                              "Firmware device at 1-1: 16C0:05DC \"VEMO2 Joystick\"\n"
                              "No game controller appeared at 1-1 within 1 s\n");
    EXPECT_FALSE(Adapter.CpuHeld());
}

TEST_F(RealRun, VerbosePrintsTheTranscriptOfARealRun) {
    const CliResult result = Tool.Run({"program", "-v"});
    // The transcript begins with the write of 01 to CPUCS at 0x7F92, which holds the 8051 in reset
    // before anything else is written. With no device named, the adapter is opened by its index.
    ASSERT_EQ(result.Code, 0) << result.Err;
    EXPECT_EQ(result.Out.rfind("open adapter 0\nOUT 40 A0 wValue=7F92 wIndex=0000 wLength=1 data=01\n", 0),
              0u);
}

// A real run programs the adapter through the environment's link and builds
// no simulated adapter: the largest block it takes from the heap is smaller
// than one, which a dry run takes whole (its 64 KiB memory and its log).
TEST_F(RealRun, ARealRunBuildsNoSimulatedAdapter) {
    Io.AfterCpuStart = DeviceSeen{0x16c0, 0x05dc, "VEMO2 Joystick", ""};
    for (const bool dryRun : {false, true}) {
        SCOPED_TRACE(dryRun ? "--dry-run" : "real");
        std::vector<std::string> arguments{"program", "--wait", "--verify", "--json"};
        if (dryRun)
            arguments.push_back("--dry-run");
        // Reset and switched on right before the run and switched off right after it, so that what
        // the test itself allocates is not counted. The run has to do its work on this thread, as
        // the figures are kept per thread.
        LargestAllocation = 0;
        WatchingAllocations = true;
        const CliResult result = Tool.Run(arguments);
        WatchingAllocations = false;
        ASSERT_EQ(result.Code, 0) << result.Err;
        // The dry run is the control for the real one: it shows that the measurement does catch a
        // simulated adapter. Without it, the check of the real run would also pass if nothing were
        // recorded at all.
        if (dryRun)
            EXPECT_GE(LargestAllocation, sizeof(SimAdapter));
        else
            EXPECT_LT(LargestAllocation, sizeof(SimAdapter));
    }
    // Counted over both runs, so it also says that the dry run did not open the fixture's link.
    EXPECT_EQ(Io.Opens, 1) << "the real run opened the adapter";
}

// With --verbose the transcript of a failed run goes out before its failure
// is reported; where standard output is lost, the run's own failure and exit
// code come first, the output's failure after it.
TEST_F(RealRun, AFailedVerboseRunWithItsOutputLostEndsWithItsOwnFailure) {
    Adapter.FailRequest(5, UsbStatus::Pipe);
    // A descriptor on which writing fails for lack of space, so the transcript of the failed run
    // is lost while standard error still works.
    const int full = testfiles::OpenFullDevice();
    ASSERT_GE(full, 0);
    cli::FdOutput output(full);
    std::ostream out(&output);
    std::ostringstream err;
    // The streams are set and cli::Run is called directly, because standard output has to be the
    // failing descriptor here and not a string that can be read afterwards.
    Tool.Environment.Out = &out;
    Tool.Environment.Err = &err;
    const char* const argv[] = {"vemoctl", "program", "-v"};
    EXPECT_EQ(cli::Run(3, argv, Tool.Environment), 5);
    ::close(full);
    EXPECT_EQ(err.str(),
              "vemoctl: Parameter set upload failed... Error code 0xFFFFFFF7: Pipe error (adapter 1-1, "
              "0547:2131): the adapter stopped answering: unplug it, plug it in and run again\n"
              "vemoctl: Cannot write to standard output: No space left on device\n");
}

// ---- The firmware image of a run ----------------------------------------------

class FirmwareOfTheRun : public ::testing::Test, protected OnTheSimulatedAdapter {};

TEST_F(FirmwareOfTheRun, FirmwareOverTheParameterAreaOrCpucsIsWarnedOf) {
    // Record 1 starts below the parameter area but its 16 bytes reach from 0x16F8 to 0x1707, so it
    // has to be caught by its end, not its start. Record 2 lies elsewhere and must not be named.
    // Record 3 hits the last address of the area. Record 4 writes 1 to CPUCS, which keeps the 8051
    // held, so the run can finish.
    Firmware.Write("vemo2_1.hex", DataRecord(0x16F8, testfiles::Bytes(16)) + "\n" + DataRecord(0x0000, {1}) +
                                      "\n" + DataRecord(0x1B20, {7}) + "\n" + DataRecord(0x7F92, {1}) + "\n" +
                                      EndRecord + "\n");
    const std::string file = (Firmware.Path / "vemo2_1.hex").string();
    const std::string warnings =
        "vemoctl: warning: " + file +
        " writes into the parameter area 0x1700-0x1B20 (record 1 at 0x16F8, record 3 at 0x1B20)\n"
        "vemoctl: warning: " +
        file +
        " writes CPUCS 0x7F92, which holds the 8051 in reset while the firmware is written (record 4)\n";
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"program"}, {"program", "--dry-run"}, {"program", "--json"}}) {
        SCOPED_TRACE(arguments.back());
        Adapter.PowerUp();
        const CliResult result = Tool.Run(arguments);
        EXPECT_EQ(result.Code, 0) << result.Err;
        EXPECT_EQ(result.Err, warnings);
    }
    // The parameter area is written first and the firmware after it, so the image's 7 replaces the
    // controller value the settings had put there. The warning does not hold the record back.
    EXPECT_EQ(Adapter.Memory[0x1B20], 7) << "the firmware still goes out as it is";
    const CliResult json = Tool.Run({"program", "--json"});
    EXPECT_NE(json.Out.find("\"overlapsParameters\":true,\"writesCpucs\":true"), std::string::npos)
        << json.Out;
    const CliResult quiet = Tool.Run({"program", "-q"});
    EXPECT_EQ(quiet.Code, 0);
    EXPECT_EQ(quiet.Err, "") << "-q prints nothing but failures";
}

// The image itself lets the 8051 run, and the chip goes for that firmware
// before the run is through: the failure says the image did it.
TEST_F(FirmwareOfTheRun, AFailureRightAfterTheImageStartedThe8051SaysSo) {
    // Record 2 writes 00 to CPUCS and so starts the 8051 in the middle of the upload. The chip
    // then leaves the bus, and the write of record 3 is the one that fails. Without a third
    // record, the failure would come up at the release instead.
    Firmware.Write("vemo2_1.hex", DataRecord(0x0100, {0x11}) + "\n" + DataRecord(0x7F92, {0x00}) + "\n" +
                                      DataRecord(0x0110, {0x13}) + "\n" + EndRecord + "\n");
    Adapter.OnCpuStart = [](SimAdapter& chip) { chip.Present = false; };
    const CliResult result = Tool.Run({"program"});
    EXPECT_EQ(result.Code, 5);
    const std::string file = (Firmware.Path / "vemo2_1.hex").string();
    EXPECT_EQ(
        result.Err,
        "vemoctl: warning: " + file +
            " writes CPUCS 0x7F92, which holds the 8051 in reset while the firmware is written (record 2)\n"
            "vemoctl: Firmware upload failed. Error code 0xFFFFFFFC: No such device (it may hav (adapter "
            "1-1, 0547:2131): the firmware image writes CPUCS 0x7F92 at line 2 and started the 8051 itself: "
            "take that record out of the image, then unplug the adapter, plug it in and run again\n");
    // The single start is the one made by the image; the run broke off before its own release.
    EXPECT_EQ(Adapter.CpuStarts, 1);
}

// A dry run of an image without data shows no transcript: nothing was run.
TEST_F(FirmwareOfTheRun, ADryRunOfAnImageWithoutDataRunsNothing) {
    Firmware.Write("vemo2_1.hex", EndRecord + "\n");
    for (const char* format : {"--verbose", "--json"}) {
        // With --verbose the output stays empty, since the failure goes to standard error; with
        // --json it is the error document alone. Neither may hold an opening line or a request.
        const CliResult result = Tool.Run({"program", "--dry-run", format});
        EXPECT_EQ(result.Code, 4);
        EXPECT_EQ(result.Out, std::string(format) == "--json"
                                  ? "{\"ok\":false,\"exitCode\":4,\"error\":\"Firmware file has no valid "
                                    "structure: " +
                                        JsonPath((Firmware.Path / "vemo2_1.hex").string()) +
                                        ": no data record\"}\n"
                                  : "");
    }
    EXPECT_EQ(Io.Opens, 0);
}

// A runtime folder others may write: the run programs, keeps no record there,
// and says so once; --quiet says nothing, a dry run records nothing and has
// nothing to say.
TEST_F(RealRun, APortThatCannotBeRecordedIsWarnedOf) {
    testfiles::TempDir runtime;
    std::filesystem::permissions(runtime.Path, std::filesystem::perms::all);
    // Points the tool at the folder for the length of this test. Declared after the folder, it is
    // destroyed first, so the variable does not outlive the folder it names.
    const testutil::ScopedEnv variable("XDG_RUNTIME_DIR", runtime.Path.string());
    const std::string warning =
        "vemoctl: warning: not recording the programmed port: " + runtime.Path.string() +
        " is open to other users\n";
    struct Case {
        std::vector<std::string> Arguments;
        std::string Err;
    };
    const Case cases[] = {
        {{"program"}, warning},
        {{"program", "--json"}, warning},
        {{"program", "--quiet"}, ""},
        {{"program", "--dry-run"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments.back());
        const CliResult result = Tool.Run(c.Arguments);
        EXPECT_EQ(result.Code, 0) << result.Err;
        EXPECT_EQ(result.Err, c.Err);
        // Checked after every case: not even a part of a record may be left behind, whether the
        // tool warned or kept quiet.
        EXPECT_TRUE(std::filesystem::is_empty(runtime.Path));
    }
    // Where it can be kept, it is, without a word.
    std::filesystem::permissions(runtime.Path, std::filesystem::perms::owner_all);
    // The same folder, now open to its owner alone. The port is then recorded without a message,
    // and ProgrammedPort reads it back, which shows that the earlier runs failed to record only
    // because of the permissions.
    const CliResult result = Tool.Run({"program"});
    EXPECT_EQ(result.Code, 0) << result.Err;
    EXPECT_EQ(result.Err, "");
    EXPECT_EQ(ProgrammedPort(), "1-1");
}

// ---- list --------------------------------------------------------------------

class ListVerb : public ::testing::Test, protected OnTheSimulatedAdapter {};

TEST_F(ListVerb, ListShowsAdaptersAndWhetherTheyMayBeOpened) {
    // Replaces what the simulated link says about its adapter: another port, bus 2, and an open
    // that is denied. The list must show the adapter all the same and put the reason beside it.
    Io.Info = AdapterInfo{2, "2-1.4", 0x0547, 0x2131, UsbStatus::Access, 9};
    // The records are not in address order. The list has to give the lowest and highest address,
    // 0x0040-0x7F92, and not those of the first and last record, while the warnings number the
    // records as they stand in the file.
    Firmware.Write("vemo2.hex", DataRecord(0x1A00, {1, 2}) + "\n" + DataRecord(0x0040, {3}) + "\n" +
                                    DataRecord(0x7F92, {0}) + "\n" + EndRecord);
    // An end record with a wrong checksum. The bytes 00 00 00 01 add up to 1, and the checksum is
    // what brings the sum to 0 modulo 256, so FF is right and FE is refused.
    Firmware.Write("vemo2_2.hex", ":00000001FE\n");
    const CliResult result = Tool.Run({"list"});
    EXPECT_EQ(result.Code, 0) << result.Err;
    const std::string dir = Firmware.Path.string();
    const std::string image = (Firmware.Path / "vemo2.hex").string();
    EXPECT_EQ(
        result.Out,
        "Adapters:\n"
        "  2-1.4  bus 2  0547:2131  access denied: " +
            vemo::AccessDeniedAdvice() +
            "  (default)\n"
            "Firmware:\n"
            "  \"Sliders\": vemo2_1.hex in " +
            dir +
            ": 2 records, 3 bytes, 0x0100-0x0110\n"
            "  \"2nd Joystick\": vemo2_2.hex in " +
            dir +
            ": Firmware file has no valid structure: line 1: checksum 0xFE, expected 0xFF\n"
            "  default: vemo2.hex in " +
            dir + ": 3 records, 4 bytes, 0x0040-0x7F92\n    warning: " + image +
            " writes into the parameter area 0x1700-0x1B20 (record 1 at 0x1A00)\n    warning: " + image +
            " writes CPUCS 0x7F92, which holds the 8051 in reset while the firmware is written "
            "(record 3)\n");
}

// An image without data is shown refused where list reads it, with why.
TEST_F(ListVerb, ListShowsAnImageWithoutDataAsRefused) {
    Firmware.Write("vemo2_2.hex", EndRecord + "\n");
    Firmware.Write("vemo2.hex", "");
    const std::string dir = Firmware.Path.string();
    // Both verbs show the same firmware lines, so one expected text serves for list and for
    // firmware list. A refused image is part of the listing and leaves the exit code at 0.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"list"}, std::vector<std::string>{"firmware", "list"}}) {
        SCOPED_TRACE(arguments.front());
        const CliResult result = Tool.Run(arguments);
        EXPECT_EQ(result.Code, 0) << result.Err;
        EXPECT_NE(result.Out.find("  \"2nd Joystick\": vemo2_2.hex in " + dir +
                                  ": Firmware file has no valid structure: no data record\n"
                                  "  default: vemo2.hex in " +
                                  dir + ": Firmware file has no valid structure: no data record\n"),
                  std::string::npos)
            << result.Out;
        std::vector<std::string> json = arguments;
        json.push_back("--json");
        const CliResult document = Tool.Run(json);
        EXPECT_EQ(document.Code, 0) << document.Err;
        EXPECT_NE(document.Out.find("\"ok\":false,\"error\":\"Firmware file has no valid structure\","
                                    "\"explanation\":\"no data record\",\"records\":0"),
                  std::string::npos)
            << document.Out;
    }
}

TEST_F(ListVerb, ListWithoutAdapterSaysSo) {
    // For program a missing adapter is a failure with exit code 3. For list it is an answer, so
    // the code stays 0 and the firmware files are still listed after it.
    Adapter.Present = false;
    const CliResult result = Tool.Run({"list"});
    EXPECT_EQ(result.Code, 0);
    EXPECT_EQ(result.Out.rfind("Adapters:\n  none (No VEMO-Adapter connected!)\nFirmware:\n", 0), 0u)
        << result.Out;
    EXPECT_NE(result.Out.find("\"2nd Joystick\": vemo2_2.hex not found (looked in " + Firmware.Path.string() +
                              ")\n"),
              std::string::npos);
}

} // namespace
} // namespace vemo::test
