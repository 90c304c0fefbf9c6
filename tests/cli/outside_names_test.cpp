// What vemoctl prints of a name from outside - a file name, a path given as
// --device, a value on the command line - stays on its line: a line end in
// it is escaped, on standard output and on standard error alike, and JSON
// keeps it as JSON escapes it. A value of thousands of characters is shown
// by its start and "...".
#include "CliRun.h"
#include "FirmwareFiles.h"
#include "ProcessHelpers.h"
#include "TextLines.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace vemo::test {
namespace {

using testfiles::DataRecord;
using testfiles::EndRecord;

// Every occurrence of from in text replaced by to.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A name part that holds line ends and a tab, and one of the same place
// without them; and how each output shows the first.
const std::string Plain = "Q_z";
const std::string Broken = "Q\r\n\tz";
const std::string OnTerminal = "Q\\r\\n\\tz";
const std::string InJson = "Q\\r\\n\\tz";

const std::string Settings = "X1 Mode=SQUARE Par1=60 Par2=10\r\nY1 Mode=CUBIC Par1=1 Par2=1\r\n";
const std::string Firmware = DataRecord(0x0000, {2, 1, 0}) + "\n" + EndRecord + "\n";
// Writes into the parameter area: the run warns, naming the file.
const std::string Overlapping =
    DataRecord(0x0000, {2}) + "\n" + DataRecord(0x1B20, {1}) + "\n" + EndRecord + "\n";

struct NameCase {
    const char* Name;
    // "@" in an argument stands for the test's folder, "#" for the name part.
    std::vector<std::string> Arguments;
    // Files made in the folder before the run: name (with "#"), text.
    std::vector<std::pair<std::string, std::string>> Files;
    int Code;
    bool Json = false;
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.Name; }
};

class NameWithLineEnds : public ::testing::TestWithParam<NameCase> {
protected:
    void SetUp() override {
        Firmware.Write("vemo2_1.hex", testfiles::OneByteImage);
        Tool.Environment.FirmwareDirs = {Firmware.Path};
        Tool.Environment.MakeUsbIo = [] {
            ADD_FAILURE() << "a dry run made a USB link";
            return std::unique_ptr<UsbIo>();
        };
    }

    // The case's run with part for "#".
    CliResult Run(const std::string& part) {
        const NameCase& c = GetParam();
        for (const auto& [name, text] : c.Files)
            testfiles::Write(Folder.Path / Replaced(name, "#", part), text);
        std::vector<std::string> arguments;
        for (const std::string& argument : c.Arguments)
            arguments.push_back(Replaced(Replaced(argument, "@", Folder.Path.string()), "#", part));
        return Tool.Run(arguments);
    }

    testfiles::TempDir Folder;
    testfiles::TempDir Firmware;
    testfiles::TempDir DataHome;
    testutil::ScopedEnv DataHomeVariable{"XDG_DATA_HOME", DataHome.Path.string()};
    Cli Tool;
};

// The run with the broken name prints what the run with the plain one
// prints, line for line, the name escaped where the plain one stands.
TEST_P(NameWithLineEnds, StaysOnItsLine) {
    const NameCase& c = GetParam();
    const CliResult plain = Run(Plain);
    const CliResult broken = Run(Broken);
    ASSERT_NE((plain.Out + plain.Err).find(Plain), std::string::npos) << "the run shows no name:\n"
                                                                      << plain.Out << plain.Err;
    EXPECT_EQ(plain.Code, c.Code) << plain.Err;
    EXPECT_EQ(broken.Code, c.Code) << broken.Err;
    EXPECT_EQ(broken.Out, Replaced(plain.Out, Plain, c.Json ? InJson : OnTerminal));
    EXPECT_EQ(broken.Err, Replaced(plain.Err, Plain, OnTerminal));
    EXPECT_EQ(Lines(broken.Out).size(), Lines(plain.Out).size());
    EXPECT_EQ(Lines(broken.Err).size(), Lines(plain.Err).size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NameWithLineEnds,
    ::testing::Values(
        NameCase{"MissingSettingsFile", {"show", "@/#.cfg"}, {}, 2},
        NameCase{"MissingSettingsFileJson", {"show", "--json", "@/#.cfg"}, {}, 2, true},
        NameCase{"SettingsFileShownWithItsNote", {"show", "@/#.cfg"}, {{"#.cfg", Settings}}, 0},
        NameCase{"SettingsFileShownJson", {"show", "--json", "@/#.cfg"}, {{"#.cfg", Settings}}, 0, true},
        NameCase{"StrictRefusal", {"show", "--strict", "@/#.cfg"}, {{"#.cfg", Settings}}, 2},
        NameCase{"DryRunSummary", {"program", "--dry-run", "@/#.cfg"}, {{"#.cfg", Settings}}, 0},
        NameCase{"DryRunTranscriptOfASysfsPath",
                 {"program", "--dry-run", "--device", "/sys/bus/usb/devices/#/1-1"},
                 {},
                 0},
        NameCase{"DryRunOfASysfsPathJson",
                 {"program", "--dry-run", "--json", "--device", "/sys/bus/usb/devices/#/1-1"},
                 {},
                 0,
                 true},
        NameCase{"FirmwareFileWarningAndSummary",
                 {"program", "--dry-run", "--firmware-file", "@/#.hex"},
                 {{"#.hex", Overlapping}},
                 0},
        NameCase{"MissingFirmwareFile", {"program", "--dry-run", "--firmware-file", "@/#.hex"}, {}, 4},
        NameCase{
            "FirmwareAdded", {"firmware", "add", "--as", "Sliders", "@/#.hex"}, {{"#.hex", Firmware}}, 0},
        NameCase{"FirmwareOfNoChoice", {"firmware", "add", "@/#.hex"}, {{"#.hex", Firmware}}, 1},
        NameCase{"NotAPort", {"monitor", "--device", "#"}, {}, 1}, NameCase{"UnknownVerb", {"#"}, {}, 1},
        NameCase{"ParserMessage", {"show", "@/s.cfg", "#"}, {}, 1}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.Name); });

// A value of thousands of characters: the message shows its first 200 and
// "...", and the run ends as it would with a short one.
const std::string Long(3000, '7');
const std::string Cut = std::string(200, '7') + "...";

struct LongCase {
    const char* Name;
    std::vector<std::string> Arguments; // "#" stands for the long value
    int Code;
    std::string Err;      // standard error, whole
    std::string Out = ""; // standard output, whole
    friend void PrintTo(const LongCase& c, std::ostream* os) { *os << c.Name; }
};

class LongValue : public ::testing::TestWithParam<LongCase> {};

TEST_P(LongValue, IsCutInTheMessage) {
    const LongCase& c = GetParam();
    std::vector<std::string> arguments;
    for (const std::string& argument : c.Arguments)
        arguments.push_back(Replaced(argument, "#", Long));
    Cli tool;
    const CliResult result = tool.Run(arguments);
    EXPECT_EQ(result.Code, c.Code);
    EXPECT_EQ(result.Err, c.Err);
    EXPECT_EQ(result.Out, c.Out);
}

const std::string PointerToHelp = "Run with --help for more information.\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, LongValue,
    ::testing::Values(
        LongCase{"ProgramDevice",
                 {"program", "--dry-run", "--device", "#"},
                 1,
                 "vemoctl: --device: not an adapter's path: " + Cut +
                     " (a port such as 1-1.4, its sysfs path, or its /dev/bus/usb node)\n"},
        LongCase{"ProgramDeviceJson",
                 {"program", "--dry-run", "--json", "--device", "#"},
                 1,
                 "vemoctl: --device: not an adapter's path: " + Cut +
                     " (a port such as 1-1.4, its sysfs path, or its /dev/bus/usb node)\n",
                 R"({"ok":false,"exitCode":1,"error":"--device: not an adapter's path: )" + Cut +
                     " (a port such as 1-1.4, its sysfs path, or its /dev/bus/usb node)\"}\n"},
        LongCase{"MonitorDevice",
                 {"monitor", "--device", "#"},
                 1,
                 "vemoctl: --device: not a port: " + Cut + " (a port such as 1-2.3, or its sysfs path)\n"},
        LongCase{"FirmwareChoice",
                 {"program", "--firmware", "#"},
                 1,
                 "vemoctl: --firmware: not a firmware: \"" + Cut +
                     "\"; give \"Sliders\", \"2nd Joystick\" or \"default\"\n" + PointerToHelp},
        LongCase{"WaitSeconds",
                 {"program", "--wait=#"},
                 1,
                 "vemoctl: --wait: not a number of seconds from 0 to 3600: " + Cut + "\n" + PointerToHelp},
        LongCase{"TimeoutSeconds",
                 {"monitor", "--timeout", "#"},
                 1,
                 "vemoctl: --timeout: not a number of seconds from 0 to 3600: " + Cut + "\n" + PointerToHelp},
        LongCase{"UnknownOption",
                 {"list", "--#"},
                 1,
                 "vemoctl: unknown option \"--" + std::string(198, '7') + "...\"\n" + PointerToHelp},
        LongCase{"UnknownVerbOfAVerb",
                 {"firmware", "#"},
                 1,
                 "vemoctl: unknown firmware verb \"" + Cut +
                     "\"; the firmware verbs are \"add\", \"list\" and \"remove\"\n" + PointerToHelp},
        LongCase{"UnknownVerb",
                 {"#"},
                 1,
                 "vemoctl: unknown verb \"" + Cut +
                     "\"; the verbs are \"list\", \"program\", \"show\", \"autoload\", \"monitor\", "
                     "\"calibrate\" and \"firmware\"\n" +
                     PointerToHelp},
        LongCase{"WordTheParserDidNotExpect",
                 {"list", "#"},
                 1,
                 "vemoctl: The following argument was not expected: " + Cut + "\n" + PointerToHelp}),
    [](const ::testing::TestParamInfo<LongCase>& info) { return std::string(info.param.Name); });

// A file name near the system's limit of 255 bytes, in a message.
TEST(LongFileName, IsCutInTheMessage) {
    const testfiles::TempDir folder;
    const std::string path = (folder.Path / (std::string(240, 'n') + ".cfg")).string();
    ASSERT_GT(path.size(), 200u);
    Cli tool;
    const CliResult result = tool.Run({"show", path});
    EXPECT_EQ(result.Code, 2);
    EXPECT_EQ(result.Err, "vemoctl: Cannot read settings file \"" + path.substr(0, 200) +
                              "...\": No such file or directory\n");
}

} // namespace
} // namespace vemo::test
