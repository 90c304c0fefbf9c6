// vemoctl's usage errors: their prefix, their JSON document, what they
// suggest, and the values --firmware takes.
#include "CliRun.h"
#include "FirmwareFiles.h"
#include "usb/LibUsbIo.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>

namespace vemo::test {
namespace {

// The one JSON document of a failure with exit code 1 and message.
std::string UsageDocument(const std::string& message) {
    // The message goes in as it stands, so the caller passes it already JSON-escaped. The object
    // and its newline are compared as the whole of standard output, so anything else printed there
    // fails the test.
    return "{\"ok\":false,\"exitCode\":1,\"error\":\"" + message + "\"}\n";
}

struct UsageCase {
    const char* Name;
    std::vector<std::string> Arguments;
    std::string Message; // the whole message after "vemoctl: ", JSON-escaped
    // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
    // bytes of the struct.
    friend void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.Name; }
};

// Every case below runs through both TEST_P bodies, each time with a fresh Cli. The fixture and
// the plain TESTs further down cannot share a fixture class, but the plain ones need no Tool
// member and make their own.
class UsageError : public ::testing::TestWithParam<UsageCase> {
protected:
    Cli Tool;
};

// Without --json: the message on standard error, nothing on standard output.
TEST_P(UsageError, StartsWithTheProgramsName) {
    const UsageCase& c = GetParam();
    const CliResult result = Tool.Run(c.Arguments);
    EXPECT_EQ(result.Code, 1);
    EXPECT_EQ(result.Out, "");
    std::string message = c.Message;
    // Turns the JSON form back into the plain one: the backslash is erased, the quote moves into
    // its place, and ++at steps over it. In unknown option \"-x\" the first backslash is at 15, so
    // the search goes on from 16. Only escaped quotes are undone; a message with another JSON
    // escape would need more here.
    for (std::size_t at = 0; (at = message.find("\\\"", at)) != std::string::npos; ++at)
        message.erase(at, 1);
    // rfind with position 0 is a starts-with test. What follows the first line is left open here;
    // AMissingVerbListsTheVerbs compares the whole of standard error.
    EXPECT_EQ(result.Err.rfind("vemoctl: " + message + "\n", 0), 0u) << result.Err;
}

// With --json, anywhere on the line: the failure document as well.
TEST_P(UsageError, UnderJsonIsTheFailureDocument) {
    const UsageCase& c = GetParam();
    std::vector<std::string> arguments = c.Arguments;
    // The option goes last, so a case must not contain "--": behind that, --json would be a file
    // name, as NotAfterTheEndOfOptions shows. Nor may a case end in an option still waiting for
    // its value.
    arguments.push_back("--json");
    const CliResult result = Tool.Run(arguments);
    EXPECT_EQ(result.Code, 1);
    EXPECT_EQ(result.Out, UsageDocument(c.Message)) << result.Err;
    // The message goes to standard error under --json too. Its prefix is enough here, as the test
    // above compares the text.
    EXPECT_EQ(result.Err.rfind("vemoctl: ", 0), 0u) << result.Err;
}

// Messages are written in JSON form: \\\" in the source is a backslash and a quote in the string,
// which UsageDocument takes directly and the plain test strips. Case names become test names, so
// they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageError,
    ::testing::Values(
        // Two edits of "--wait" but half its letters: no slip.
        UsageCase{"UnknownOption", {"program", "--fast"}, "unknown option \\\"--fast\\\""},
        UsageCase{"UnknownOptionSuggestsTheNearest",
                  {"list", "--jsn"},
                  "unknown option \\\"--jsn\\\"; did you mean \\\"--json\\\"?"},
        UsageCase{"StartOfAnOption",
                  {"program", "--dev", "1-1"},
                  "unknown option \\\"--dev\\\"; did you mean \\\"--device\\\"?"},
        UsageCase{"UnknownShortOption", {"list", "-x"}, "unknown option \\\"-x\\\""},
        UsageCase{"UnknownLetterAmongShortFlags", {"program", "-qx"}, "unknown option \\\"-x\\\""},
        UsageCase{"UnknownOptionBeforeTheVerb", {"-x"}, "unknown option \\\"-x\\\""},
        UsageCase{"UnknownOptionOfAVerbOfAVerb",
                  {"autoload", "enable", "--nwo"}, // two letters swapped
                  "unknown option \\\"--nwo\\\"; did you mean \\\"--now\\\"?"},
        UsageCase{"UnknownOptionBeforeAMissingArgument",
                  {"show", "--strcit"},
                  "unknown option \\\"--strcit\\\"; did you mean \\\"--strict\\\"?"},
        UsageCase{"VerbOfAVerbMistyped",
                  {"autoload", "enabel"},
                  "unknown autoload verb \\\"enabel\\\"; did you mean \\\"enable\\\"?"},
        UsageCase{"FirmwareVerbMistyped",
                  {"firmware", "lst"},
                  "unknown firmware verb \\\"lst\\\"; did you mean \\\"list\\\"?"},
        UsageCase{"VerbOfAVerbNothingNear",
                  {"autoload", "xyzzy"},
                  "unknown autoload verb \\\"xyzzy\\\"; the autoload verbs are \\\"enable\\\", "
                  "\\\"disable\\\" and \\\"status\\\""},
        UsageCase{"TimeoutOutOfRange",
                  {"monitor", "--timeout", "3601"},
                  "--timeout: not a number of seconds from 0 to 3600: 3601"},
        UsageCase{"RestNoNumber",
                  {"calibrate", "--rest", "x", "-o", "out.cfg"},
                  "--rest: not a number of seconds from 0 to 3600: x"},
        UsageCase{"CountNoWholeNumber",
                  {"monitor", "--count", "1.5"},
                  "--count: not a whole number from 1 to "
                  "1073741824: 1.5"},
        UsageCase{
            "UnknownVerbSuggestsTheNearest", {"lst"}, "unknown verb \\\"lst\\\"; did you mean \\\"list\\\"?"},
        UsageCase{
            "SwappedLetters", {"porgram"}, "unknown verb \\\"porgram\\\"; did you mean \\\"program\\\"?"},
        UsageCase{"StartOfAVerb", {"mon"}, "unknown verb \\\"mon\\\"; did you mean \\\"monitor\\\"?"},
        UsageCase{"NothingNearListsTheVerbs",
                  {"xyzzy"},
                  "unknown verb \\\"xyzzy\\\"; the verbs are \\\"list\\\", \\\"program\\\", \\\"show\\\", "
                  "\\\"autoload\\\", \\\"monitor\\\", \\\"calibrate\\\" and \\\"firmware\\\""},
        UsageCase{"VerbInOtherCase",
                  {"LIST"},
                  "unknown verb \\\"LIST\\\"; the verbs are \\\"list\\\", "
                  "\\\"program\\\", \\\"show\\\", \\\"autoload\\\", \\\"monitor\\\", \\\"calibrate\\\" and "
                  "\\\"firmware\\\""},
        UsageCase{"ShowWithoutFile", {"show"}, "SETTINGS is required"},
        UsageCase{
            "FirmwareInLowerCase",
            {"program", "--firmware", "sliders"},
            "--firmware: not a firmware: \\\"sliders\\\"; give \\\"Sliders\\\", \\\"2nd Joystick\\\" or "
            "\\\"default\\\""},
        UsageCase{"WaitSecondsAsSettingsFile",
                  {"program", "--dry-run", "--wait", "3"},
                  "no settings file \\\"3\\\"; to wait 3 seconds, write --wait=3"}),
    // Each case named by its name, so that a filter can name it.
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.Name); });

// A verb missing where one is needed: which there are. (A --json there
// would be an option that the place does not take.)
TEST(UsageError, AMissingVerbListsTheVerbs) {
    // The quotes are plain here, since only standard error is compared. The first entry has an
    // empty argument list, a call of the bare program.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{},
         "no verb given; the verbs are \"list\", \"program\", \"show\", \"autoload\", \"monitor\", "
         "\"calibrate\" and \"firmware\""},
        {{"autoload"},
         "no autoload verb given; the autoload verbs are \"enable\", \"disable\" and \"status\""},
        {{"firmware"}, "no firmware verb given; the firmware verbs are \"add\", \"list\" and \"remove\""},
        {{"firmware", "--json"}, "unknown option \"--json\""}};
    for (const auto& [arguments, message] : cases) {
        Cli tool;
        const CliResult result = tool.Run(arguments);
        EXPECT_EQ(result.Code, 1);
        // An exact comparison: one message line, then the hint at --help, and nothing more.
        EXPECT_EQ(result.Err, "vemoctl: " + message + "\nRun with --help for more information.\n");
    }
}

// An option at the end of the line without its value.
TEST(UsageError, AnOptionWithoutItsValueSaysWhatItTakes) {
    // The vector's type is spelled out because nested braces alone give the loop nothing to deduce
    // from. The temporary lives until the loop ends. Each argument list stops right after the
    // option, so there is nothing that could be taken for its value.
    for (const auto& [arguments, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"program", "--device"}, "--device needs a value (PORT)"},
             {{"program", "--dry-run", "--firmware-file"}, "--firmware-file needs a value (PATH)"},
             {{"monitor", "--count"}, "--count needs a value (N)"}}) {
        Cli tool;
        const CliResult result = tool.Run(arguments);
        EXPECT_EQ(result.Code, 1);
        EXPECT_EQ(result.Err, "vemoctl: " + message + "\nRun with --help for more information.\n");
    }
}

TEST(UsageJson, DetectedBeforeTheVerbToo) {
    Cli tool;
    // No known verb is ever reached on this line, so the JSON form must be settled independently
    // of the verb's own options.
    const CliResult result = tool.Run({"--json", "lst"});
    EXPECT_EQ(result.Code, 1);
    EXPECT_EQ(result.Out, UsageDocument("unknown verb \\\"lst\\\"; did you mean \\\"list\\\"?"));
}

TEST(UsageJson, NotAfterTheEndOfOptions) {
    // "--" ends the options: a --json behind it is a file name.
    Cli tool;
    // The file name --json is looked up in the working folder, where none is expected. Exit code 2
    // instead of 1 shows that the line itself was accepted and that reading the file failed; the
    // empty output shows that JSON was not switched on.
    const CliResult result = tool.Run({"show", "--", "--json"});
    EXPECT_EQ(result.Code, 2) << result.Err;
    EXPECT_EQ(result.Out, "");
}

TEST(WaitSuggestion, AFileThatIsThereIsTheSettingsFile) {
    testfiles::TempDir folder;
    folder.Write("3", "CTRL=2\r\n");
    testfiles::TempDir firmware;
    // One data record and the end record. The data record holds one byte, 00, at address 0; its
    // bytes 01 00 00 00 00 add up to 01, so the checksum is FF.
    firmware.Write("vemo2_1.hex", ":0100000000FF\n:00000001FF\n");
    Cli tool;
    tool.Environment.FirmwareDirs = {firmware.Path};
    // The bare name "3" is looked up in the working folder.
    struct WorkingFolder {
        // The member initializer runs before the constructor's body, so Before holds the old
        // folder when the switch is made. The working folder belongs to the whole process and must
        // be put back for later tests. As working is declared last it is destroyed first, so the
        // process has left the folder before its TempDir goes.
        std::filesystem::path Before = std::filesystem::current_path();
        explicit WorkingFolder(const std::filesystem::path& path) { std::filesystem::current_path(path); }
        ~WorkingFolder() { std::filesystem::current_path(Before); }
    } working(folder.Path);
    // The arguments of the case WaitSecondsAsSettingsFile with -q added. There no file 3 exists
    // and the run ends with 1; here the file makes the same words valid.
    const CliResult result = tool.Run({"program", "--dry-run", "--wait", "3", "-q"});
    EXPECT_EQ(result.Code, 0) << result.Err;
}

struct FirmwareValueCase {
    const char* Name;
    const char* Value;
    const char* File; // the image the run loads; nullptr: a usage error
    friend void PrintTo(const FirmwareValueCase& c, std::ostream* os) { *os << c.Name; }
};

class FirmwareValue : public ::testing::TestWithParam<FirmwareValueCase> {
protected:
    void SetUp() override {
        // All three images are there in every case, so a wrong choice loads another file instead
        // of failing. Their contents are the same; only the path in the output tells them apart.
        for (const char* name : {"vemo2.hex", "vemo2_1.hex", "vemo2_2.hex"})
            Firmware.Write(name, ":0100000000FF\n:00000001FF\n");
        // The search list is replaced, not extended, so the outcome does not hang on images
        // installed on the machine.
        Tool.Environment.FirmwareDirs = {Firmware.Path};
    }
    testfiles::TempDir Firmware;
    Cli Tool;
};

TEST_P(FirmwareValue, OnlyTheEntriesAsWrittenOrDefault) {
    const FirmwareValueCase& c = GetParam();
    const CliResult result = Tool.Run({"program", "--dry-run", "--firmware", c.Value});
    if (c.File == nullptr) {
        EXPECT_EQ(result.Code, 1);
        // Only the hint is compared, so one check serves every refused value, the empty one
        // included.
        EXPECT_NE(result.Err.find("give \"Sliders\", \"2nd Joystick\" or \"default\""), std::string::npos)
            << result.Err;
        return;
    }
    ASSERT_EQ(result.Code, 0) << result.Err;
    // The word before the path and the blank after it pin the whole path, so a longer file name
    // that merely starts the same would not match.
    EXPECT_NE(result.Out.find("firmware " + (Firmware.Path / c.File).string() + " "), std::string::npos)
        << result.Out;
}

// Case and blanks count: "Sliders " with a blank and "Default" with a capital are refused. An
// empty value is refused as well and does not fall back to the default. Without a name generator
// the tests are numbered, and PrintTo supplies the readable name.
INSTANTIATE_TEST_SUITE_P(Values, FirmwareValue,
                         ::testing::Values(FirmwareValueCase{"Sliders", "Sliders", "vemo2_1.hex"},
                                           FirmwareValueCase{"SecondJoystick", "2nd Joystick", "vemo2_2.hex"},
                                           FirmwareValueCase{"Default", "default", "vemo2.hex"},
                                           FirmwareValueCase{"LowerCase", "sliders", nullptr},
                                           FirmwareValueCase{"TrailingBlank", "Sliders ", nullptr},
                                           FirmwareValueCase{"DefaultInCapitals", "Default", nullptr},
                                           FirmwareValueCase{"Empty", "", nullptr},
                                           FirmwareValueCase{"OtherText", "Joystick", nullptr}));

TEST(Version, NamesTheProgramItsVersionAndLibusbs) {
    Cli tool;
    const CliResult result = tool.Run({"--version"});
    EXPECT_EQ(result.Code, 0);
    EXPECT_EQ(result.Out.rfind("vemoctl ", 0), 0u) << result.Out;
    // The expected version is asked of the library in use, so the test holds with any libusb.
    EXPECT_NE(result.Out.find(" (libusb " + UsbBackendVersion() + ")"), std::string::npos) << result.Out;
    // Guards the check above: with an empty version text it would be content with empty brackets
    // after the name.
    EXPECT_NE(UsbBackendVersion().find('.'), std::string::npos);
}

} // namespace
} // namespace vemo::test
