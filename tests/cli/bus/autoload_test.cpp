// vemoctl autoload in a temporary configuration folder, and the autoload
// unit's command line, taken from the generated unit file, run the way the
// user's service manager runs it after a plug-in: against adapters on a bus
// emulated by umockdev (the whole executable runs under its preload library).

#include "EmulatedBus.h"
#include "FirmwareFiles.h"
#include "ProcessHelpers.h"
#include "autoload/Autoload.h"
#include "chip/AdapterMap.h"
#include "cli/Command.h"
#include "cli/Dispatch.h"
#include "usb/SimAdapter.h"
#include "usb/UsbIo.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace vemo {
namespace {

namespace fs = std::filesystem;

using testfiles::Read;
using testfiles::Write;

// Runs the vemoctl command line inside the test process and checks its exit code, its output and
// what it leaves behind. The base fixture builds a temporary folder, points XDG_CONFIG_HOME at it
// and hands cli::Run an environment with captured streams and a USB factory that fails the test.
// The bus fixture derives from it, swaps in the libusb backend and plugs two simulated adapters
// into an emulated bus. There a test first turns autoload on, then plays the service manager,
// which reads the unit file, fills in its specifiers and runs the resulting words, and at the end
// looks at the adapters' logs and memory.
struct Result {
    // Starts at -1, a code that no test here expects, so a result that was never filled in cannot
    // pass for a finished run.
    int Code = -1;
    std::string Out, Err;
};

// A user with a configuration folder of their own, firmware files, and rule
// and unit folders in which the tests put what they need.
class AutoloadCli : public ::testing::Test {
public:
    // Stays the first member: the paths below are built from dir.Path in their initializers, and
    // members are initialized in the order of their declaration.
    testfiles::TempDir dir;
    // SetUp exports this path but does not create it, so a test can put a plain file in its place.
    fs::path config = dir.Path / "config";
    fs::path autoload = config / "vemo" / "autoload.cfg";
    fs::path firmware = dir.Path / "firmware";
    // One rule folder and one unit folder, both without content at first. Until a test writes into
    // them, the rule and the unit count as missing.
    AutoloadSearchDirs search{{dir.Path / "rules"}, {dir.Path / "units"}};
    std::string oldConfigHome;
    // Kept apart from the saved text because a variable set to an empty string and an unset one
    // must be restored differently.
    bool hadConfigHome = false;

    void SetUp() override {
        // The value is copied into a string at once: the pointer from getenv may no longer hold
        // the old text after the setenv below.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
            hadConfigHome = true;
            oldConfigHome = old;
        }
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        // The one firmware file in the folder: a single three-byte data record and the end record.
        // It is the file of the choice "Sliders", which FW=0 in pad.cfg selects, so a test that
        // removes it makes programming fail.
        Write(firmware / "vemo2_1.hex",
              testfiles::DataRecord(0x0000, {0x02, 0x01, 0x00}) + "\n" + testfiles::EndRecord + "\n");
        // CTRL=2 is the value that Programmed later looks for in the adapter's memory.
        Write(dir.Path / "pad.cfg", "X1 Mode=SQUARE Par1=40 Par2=7\r\nCTRL=2\r\nFW=0\r\n");
    }
    // The environment belongs to the whole process, so a value left behind would reach the tests
    // that run after this one.
    void TearDown() override {
        if (hadConfigHome)
            ::setenv("XDG_CONFIG_HOME", oldConfigHome.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }

    // Copies the built rule and the unit into the searched folders. A test that compares the error
    // output exactly needs both in place, since enable otherwise adds a warning to it.
    void InstallRuleAndUnit() {
        Write(search.UdevRules[0] / UdevRuleName, Read(VEMO_BUILT_UDEV_RULE));
        Write(search.UserUnits[0] / AutoloadUnitName, Read(VEMO_AUTOLOAD_UNIT));
    }

    // Reached through the factory in Vemoctl. ADD_FAILURE records the failure without ending the
    // test, hence the null return; a fixture whose runs do use USB overrides this.
    virtual std::unique_ptr<UsbIo> MakeUsbIo() {
        ADD_FAILURE() << "this run must not touch USB";
        return nullptr;
    }

    // Takes the words after the program name. They come by value because the name is put in front
    // of them here.
    Result Vemoctl(std::vector<std::string> args) {
        args.insert(args.begin(), "vemoctl");
        // Holds pointers into the strings of args, so args must not be changed from here until Run
        // has returned.
        std::vector<const char*> argv;
        for (const std::string& arg : args)
            argv.push_back(arg.c_str());
        std::ostringstream out, err;
        cli::Environment environment;
        environment.Out = &out;
        environment.Err = &err;
        environment.MakeUsbIo = [this] { return MakeUsbIo(); };
        environment.FirmwareDirs = {firmware};
        // Pauses that go through this function take no time in the tests.
        environment.Sleep = [](int) {};
        environment.AutoloadSearch = search;
        Result result;
        result.Code = cli::Run(static_cast<int>(argv.size()), argv.data(), environment);
        result.Out = out.str();
        result.Err = err.str();
        return result;
    }
};

// The steps build on each other: status reads what enable wrote, and the second disable needs the
// first to have removed the file.
TEST_F(AutoloadCli, EnableStatusDisableInTheUsersConfigurationFolder) {
    InstallRuleAndUnit();
    const Result enable = Vemoctl({"autoload", "enable", (dir.Path / "pad.cfg").string(), "--device", "1-2"});
    EXPECT_EQ(enable.Code, 0) << enable.Err;
    EXPECT_EQ(enable.Out, "Autoload on: the adapter plugged into USB port 1-2 is programmed with " +
                              autoload.string() + "\n");
    EXPECT_EQ(enable.Err, "") << "everything is in place: no warning";
    // Reads the port back out of the written file, so the check does not rest on the message
    // alone.
    EXPECT_EQ(AutoloadDeviceOf(Read(autoload)), "1-2");

    const Result status = Vemoctl({"autoload", "status"});
    EXPECT_EQ(status.Code, 0);
    // A braced list in a range-for needs elements of one type. That is why the plain literals are
    // wrapped in std::string: the others already are strings through the concatenation.
    for (const std::string& line :
         {"Autoload: on (" + autoload.string() + ")", std::string("Port: 1-2"),
          "Firmware: \"Sliders\", vemo2_1.hex in " + (firmware / "vemo2_1.hex").string(),
          "udev rule: installed " + (search.UdevRules[0] / UdevRuleName).string(),
          "User unit: installed " + (search.UserUnits[0] / AutoloadUnitName).string(),
          std::string("On the next plug-in the adapter at USB port 1-2 is programmed with")})
        EXPECT_NE(status.Out.find(line), std::string::npos) << "no \"" << line << "\" in\n" << status.Out;

    const Result json = Vemoctl({"autoload", "status", "--json"});
    EXPECT_EQ(json.Code, 0);
    for (const std::string& field :
         {std::string("{\"ok\":true,\"enabled\":true,"), std::string("\"device\":\"1-2\""),
          std::string("\"choice\":\"Sliders\",\"file\":\"vemo2_1.hex\""),
          std::string("\"rule\":{\"state\":\"installed\""), std::string("\"startsUnit\":true"),
          std::string("\"unit\":{\"state\":\"installed\""), std::string("\"ready\":true")})
        EXPECT_NE(json.Out.find(field), std::string::npos) << "no " << field << " in\n" << json.Out;
    EXPECT_EQ(std::count(json.Out.begin(), json.Out.end(), '\n'), 1) << "one document, one line";

    const Result disable = Vemoctl({"autoload", "disable"});
    EXPECT_EQ(disable.Code, 0);
    EXPECT_EQ(disable.Out, "Autoload off: removed " + autoload.string() + "\n");
    EXPECT_FALSE(fs::exists(autoload));
    // Turning autoload off twice is no error; the second call just words it differently.
    EXPECT_EQ(Vemoctl({"autoload", "disable"}).Out,
              "Autoload was off: there is no " + autoload.string() + "\n");
    EXPECT_NE(
        Vemoctl({"autoload", "status"}).Out.find("Nothing happens on the next plug-in: autoload is off"),
        std::string::npos);
}

// Neither the rule nor the unit is installed here. enable still writes the file and returns 0, and
// the obstacle is reported as a warning on the error stream.
TEST_F(AutoloadCli, EnableWithoutTheRuleWarnsThatNothingWillHappen) {
    const Result enable = Vemoctl({"autoload", "enable", (dir.Path / "pad.cfg").string()});
    EXPECT_EQ(enable.Code, 0);
    EXPECT_TRUE(fs::exists(autoload));
    EXPECT_NE(enable.Err.find("vemoctl: warning: Nothing happens on the next plug-in: the udev rule"),
              std::string::npos)
        << enable.Err;
    EXPECT_NE(
        Vemoctl({"autoload", "status", "--json"}).Out.find("\"rule\":{\"state\":\"missing\",\"path\":null"),
        std::string::npos);
}

// The warning says how the rule, or the unit, gets installed.
TEST_F(AutoloadCli, TheWarningOfAMissingRuleOrUnitNamesTheInstall) {
    // Begins with a blank because it is appended to the sentence that lists the searched folders.
    const std::string install =
        " Install it with the vemo package, or from the sources with 'sudo cmake --install "
        "build' followed by 'sudo udevadm control --reload'; then plug the adapter in "
        "again.\n";
    // Rule and unit are both missing at this point, and the warning speaks of the rule.
    const Result noRule = Vemoctl({"autoload", "enable", (dir.Path / "pad.cfg").string()});
    EXPECT_EQ(noRule.Code, 0);
    EXPECT_NE(
        noRule.Err.find(" is not installed (looked in " + (dir.Path / "rules").string() + ")." + install),
        std::string::npos)
        << noRule.Err;
    // With the rule in place the unit is what is still missing, so the next warning moves on to
    // it.
    Write(search.UdevRules[0] / UdevRuleName, Read(VEMO_BUILT_UDEV_RULE));
    const Result noUnit = Vemoctl({"autoload", "enable", (dir.Path / "pad.cfg").string()});
    EXPECT_NE(noUnit.Err.find("the user unit vemo-autoload@.service is not installed (looked in " +
                              (dir.Path / "units").string() + ")." + install),
              std::string::npos)
        << noUnit.Err;
    // A masked rule is no missing one: unmasking it is the user's own call.
    Write(search.UdevRules[0] / UdevRuleName, "");
    // The rule file now exists but is empty, which is reported as masked, a state of its own
    // beside missing and installed.
    const Result masked = Vemoctl({"autoload", "enable", (dir.Path / "pad.cfg").string()});
    EXPECT_NE(masked.Err.find("the udev rule is masked by"), std::string::npos) << masked.Err;
    EXPECT_EQ(masked.Err.find("Install it"), std::string::npos) << masked.Err;
}

// enable names the lines of the file it takes that the load skips or
// changes as show names them: by the user's file and its own line numbers,
// not by the autoload file's, whose heading (and port line) come first.
TEST_F(AutoloadCli, EnableNamesTheLinesItSkipsOrChangesByTheUsersFile) {
    // Needed for the comparison below: a warning about a missing rule would make enable's error
    // output differ from show's.
    InstallRuleAndUnit();
    const fs::path file = dir.Path / "notes.cfg";
    Write(file, "junk\r\n; c\r\nX1 Mode=LIN Par1=5 Par2=3\r\nY1 Mode=LOG Par1=500 Par2=3\r\n");
    const Result shown = Vemoctl({"show", file.string()});
    ASSERT_EQ(shown.Code, 0);
    EXPECT_EQ(shown.Err, "vemoctl: Settings file \"" + file.string() +
                             "\", line 1: no key on the line; skipped\n"
                             "vemoctl: Settings file \"" +
                             file.string() +
                             "\", line 3: unknown mode \"LIN\": X1 keeps its curve (the modes are DIGITAL, "
                             "LINEAR, SQUARE, LOG and LOG LINEAR)\n"
                             "vemoctl: Settings file \"" +
                             file.string() + "\", line 4: Y1 Par1 500 clamped to 100\n");
    const Result enable = Vemoctl({"autoload", "enable", file.string(), "--device", "1-2"});
    EXPECT_EQ(enable.Code, 0) << enable.Err;
    EXPECT_EQ(enable.Err, shown.Err);
    // Kept without a file: the autoload file's own lines, as show names them.
    const Result kept = Vemoctl({"autoload", "enable"});
    EXPECT_EQ(kept.Code, 0) << kept.Err;
    EXPECT_EQ(kept.Err, Vemoctl({"show", autoload.string()}).Err);
    EXPECT_NE(kept.Err.find("\"" + autoload.string() + "\", line 3: no key on the line"), std::string::npos)
        << kept.Err;
}

// program refuses a file that sets nothing as enable does: the same words
// for the file, the same exit code.
TEST_F(AutoloadCli, ProgramRefusesAFileWithoutSettingsAsEnableDoes) {
    // A firmware file serves as the bad input: it can be read, but none of its lines is a setting.
    const fs::path image = firmware / "vemo2_1.hex";
    const std::string refused = "vemoctl: Settings file \"" + image.string() +
                                "\" holds no settings (no axis, button, SFX, CTRL or FW line); ";
    const Result enable = Vemoctl({"autoload", "enable", image.string()});
    // A dry run, and refused as well: the base fixture's factory would fail the test if the
    // command asked for a USB backend.
    const Result program = Vemoctl({"program", "--dry-run", image.string()});
    EXPECT_EQ(enable.Code, 2);
    EXPECT_EQ(program.Code, enable.Code);
    EXPECT_EQ(enable.Err, refused + "it is not taken for autoload\n");
    EXPECT_EQ(program.Err, refused + "nothing is sent\n");
    EXPECT_FALSE(fs::exists(autoload));
}

TEST_F(AutoloadCli, DisableLeavesAFolderOfTheFilesNameAndDoesNotSayAutoloadIsOff) {
    // Creates a directory that is itself called autoload.cfg. Unlike an absent file, which disable
    // accepts with 0, this gives exit code 2.
    fs::create_directories(autoload);
    const Result disable = Vemoctl({"autoload", "disable"});
    EXPECT_EQ(disable.Code, 2);
    EXPECT_EQ(disable.Err, "vemoctl: Cannot turn autoload off: \"" + autoload.string() +
                               "\" is a folder, not an autoload file; it is left as it is\n");
    EXPECT_EQ(disable.Out, "");
    EXPECT_TRUE(fs::is_directory(autoload));
}

// The port line is the file's text, whoever wrote it: what is shown of it
// reaches the terminal with its control characters escaped.
TEST_F(AutoloadCli, ThePortLineOfTheFileIsShownEscaped) {
    // Written directly, because enable refuses a --device value that is no USB port. Printed raw,
    // these sequences would set a terminal's title and clear its screen.
    Write(autoload, "; autoload-device: 1-1\x1b]0;owned\x07\x1b[2J\r\nCTRL=2\r\n");
    // The expected form has a visible backslash, x and two hex digits in place of each control
    // byte; the rest of the text stays unchanged.
    const std::string shown = "1-1\\x1b]0;owned\\x07\\x1b[2J";
    const Result status = Vemoctl({"autoload", "status"});
    EXPECT_EQ(status.Code, 0);
    EXPECT_NE(status.Out.find("Port: " + shown + "\n"), std::string::npos) << status.Out;
    EXPECT_NE(status.Out.find("The autoload file names \"" + shown + "\", which is no USB port"),
              std::string::npos)
        << status.Out;
    const Result json = Vemoctl({"autoload", "status", "--json"});
    EXPECT_NE(json.Out.find("\"device\":\"1-1\\u001b]0;owned\\u0007\\u001b[2J\""), std::string::npos)
        << json.Out;
    // The file's port text does not equal 1-2, so the file is not meant for that device. Skipping
    // it counts as success, with exit code 0.
    const Result skipped = Vemoctl({"program", autoload.string(), "--dry-run", "--device", "1-2"});
    EXPECT_EQ(skipped.Code, 0) << skipped.Err;
    EXPECT_NE(
        skipped.Out.find("is for the adapter at USB port " + shown + "; the device at 1-2 is left alone"),
        std::string::npos)
        << skipped.Out;
    // A last sweep over the three outputs, for an escape byte that got through at a place the
    // searches above do not look at.
    for (const Result* result : {&status, &json, &skipped})
        EXPECT_EQ(result->Out.find('\x1b'), std::string::npos) << result->Out;
}

struct Refusal {
    // Also becomes the last part of the test's name, so it must consist of letters, digits or
    // underscores.
    const char* name;
    std::vector<std::string> args; // after "autoload enable"; "@" is the temp folder
    int code;
    std::string message;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Refusal. Without it a failing case would be printed as raw bytes.
void PrintTo(const Refusal& c, std::ostream* os) {
    *os << c.name;
}

// AutoloadCli already derives from ::testing::Test, so just the parameter interface is added;
// TestWithParam would bring in a second Test base.
class AutoloadCliRefusal : public AutoloadCli, public ::testing::WithParamInterface<Refusal> {};

TEST_P(AutoloadCliRefusal, EndsWithTheExitCodeAndTheReasonAndTouchesNoAutoloadFile) {
    Write(dir.Path / "stops.cfg", "CTRL=2\nX2 Mode=LOG Par2=3 Par1=1\nY1 Par1=1 Par2=2\n");
    std::vector<std::string> args{"autoload", "enable"};
    for (std::string arg : GetParam().args) {
        // The cases are created before a fixture and its temporary folder exist, so they write
        // "@pad.cfg" and the folder is put in here. Each argument needs at least one character,
        // since front() is undefined on an empty string.
        if (arg.front() == '@')
            arg = (dir.Path / arg.substr(1)).string();
        args.push_back(arg);
    }
    const Result result = Vemoctl(args);
    EXPECT_EQ(result.Code, GetParam().code);
    EXPECT_NE(result.Err.find(GetParam().message), std::string::npos) << result.Err;
    EXPECT_EQ(result.Out, "");
    EXPECT_FALSE(fs::exists(autoload));
}

TEST_F(AutoloadCli, AnAutoloadFileThatCannotBeWrittenIsASettingsFileFailure) {
    // With a plain file at the configuration path, the vemo folder below it cannot be created, so
    // the write must fail.
    Write(config, "a file where the configuration folder should be");
    const Result result = Vemoctl({"autoload", "enable", (dir.Path / "pad.cfg").string()});
    EXPECT_EQ(result.Code, 2);
    EXPECT_NE(result.Err.find(config.string()), std::string::npos) << result.Err;
    // The failed attempt must not replace or change what stood in its way.
    EXPECT_EQ(Read(config), "a file where the configuration folder should be");
}

// Exit code 2 stands for a settings file that cannot be read or used, 1 for a command line that
// cannot be carried out. NothingToKeep passes no file: enable then keeps the existing autoload
// file, and here there is none.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoloadCliRefusal,
    ::testing::Values(Refusal{"Missing", {"@none.cfg"}, 2, "Cannot read settings file"},
                      Refusal{"StopsEarly", {"@stops.cfg"}, 2, "line 3: an axis line without \"Mode=\""},
                      Refusal{"BadPort", {"@pad.cfg", "--device", "usb-1"}, 1, "\"usb-1\" is no USB port"},
                      Refusal{"NothingToKeep", {}, 1, "Name the settings file"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// ---- The unit's command line against the emulated bus -----------------------

// A word of the unit's ExecStart with the specifiers systemd fills in.
std::string Expand(std::string word, const std::string& instance, const fs::path& configHome) {
    // Each search starts again at the front of the word, so the inserted text must not contain the
    // specifier itself, or the loop would not end. For example, "%i" with the instance "1-2"
    // becomes "1-2".
    for (std::size_t at; (at = word.find("%i")) != std::string::npos;)
        word.replace(at, 2, instance);
    for (std::size_t at; (at = word.find("%E")) != std::string::npos;)
        word.replace(at, 2, configHome.string());
    return word;
}

// The value of key in the unit file, split at blanks outside double quotes.
std::vector<std::string> UnitWords(const std::string& key) {
    std::istringstream in(Read(VEMO_AUTOLOAD_UNIT));
    for (std::string line; std::getline(in, line);) {
        // The equals sign is part of the comparison, so asking for ExecStart does not match a line
        // that starts with ExecStartPre. The first matching line is the one used, whatever section
        // it is in.
        if (line.rfind(key + "=", 0) != 0)
            continue;
        // Starts with one empty word so that words.back() is valid from the first character on.
        // The text a "b c" d gives the three words a, b c and d: the quotes are dropped, and the
        // blank between them does not split.
        std::vector<std::string> words(1);
        bool quoted = false;
        for (const char c : line.substr(key.size() + 1)) {
            if (c == '"')
                quoted = !quoted;
            else if (c == ' ' && !quoted)
                words.emplace_back();
            else
                words.back() += c;
        }
        return words;
    }
    // The failure is recorded and the caller gets an empty list, which Plugged checks for before
    // it uses the words.
    ADD_FAILURE() << "no " << key << " in " << VEMO_AUTOLOAD_UNIT;
    return {};
}

class AutoloadUnitOnTheBus : public AutoloadCli {
public:
    test::EmulatedBus bus; // made before any libusb context
    // Both are plugged in with the same vendor:product pair, so a run can tell them apart by their
    // port alone.
    SimAdapter first, second;
    // The runtime folder a user's service manager gives its services: what
    // the runs keep there goes with the test's folder.
    fs::path runtime = dir.Path / "runtime";
    // Optional so that the variable is set in SetUp, once the folder exists, and not while the
    // fixture is being constructed.
    std::optional<testutil::ScopedEnv> runtimeVariable;

    void SetUp() override {
        // A failed ASSERT leaves SetUp, and GoogleTest then skips the test body, so no test runs
        // against the machine's real USB bus.
        ASSERT_TRUE(test::EmulatedBus::Available()) << "run under LD_PRELOAD=libumockdev-preload.so.0";
        fs::create_directory(runtime);
        // A runtime folder is expected to be accessible to its owner alone.
        fs::permissions(runtime, fs::perms::owner_all);
        runtimeVariable.emplace("XDG_RUNTIME_DIR", runtime.string());
        AutoloadCli::SetUp();
        InstallRuleAndUnit();
        // The two numbers are the bus and the port, so this adapter is "1-1" on the command line
        // and the next one "1-2".
        bus.Plug(first, AdapterUsbIds[0], 1, 1);
        bus.Plug(second, AdapterUsbIds[0], 1, 2);
        // Each comes back as the firmware's device once its 8051 runs.
        bus.ReturnAfterCpuStart(1, 1, UsbId{0x0547, 0x1002}, "VEMO Joystick");
        bus.ReturnAfterCpuStart(1, 2, UsbId{0x0547, 0x1002}, "VEMO Joystick");
    }

    // Runs of this fixture go through the real libusb code, which sees the emulated devices.
    std::unique_ptr<UsbIo> MakeUsbIo() override { return MakeLibUsbIo(); }

    // What the user's service manager does for vemo-autoload@<port>.service:
    // nothing without the file of ConditionPathExists, else ExecStart.
    std::optional<Result> Plugged(const std::string& port) {
        // An empty optional means that the unit was not started, which the tests keep apart from a
        // run that started and failed.
        const std::vector<std::string> condition = UnitWords("ConditionPathExists");
        if (condition.size() != 1 || !fs::exists(Expand(condition[0], port, config)))
            return std::nullopt;
        std::vector<std::string> words = UnitWords("ExecStart");
        // The function returns a value, and ASSERT macros work in void functions only. So the
        // check is an EXPECT followed by a return of its own.
        EXPECT_FALSE(words.empty());
        if (words.empty())
            return std::nullopt;
        EXPECT_EQ(words.front(), VEMO_INSTALLED_VEMOCTL);
        words.erase(words.begin()); // that vemoctl is the one here, in this process
        // Specifiers are filled in after the line has been split, so a configuration path with
        // blanks in it stays one argument.
        for (std::string& word : words)
            word = Expand(word, port, config);
        return Vemoctl(words);
    }

    // Memory is 0 at power-up, so the 2 shows that the parameter set arrived. One start shows that
    // the reset was released, and released just once: a second complete run would raise the count
    // to 2.
    static bool Programmed(const SimAdapter& adapter) {
        return adapter.CpuStarts == 1 && adapter.Memory[AdapterMap::ControllerType] == 2;
    }
};

TEST_F(AutoloadUnitOnTheBus, ProgramsTheAdapterAtItsPortAndWaitsForTheFirmwaresDevice) {
    // Enabled without --device, so the file names no port and the unit of either port may program
    // its adapter.
    ASSERT_EQ(Vemoctl({"autoload", "enable", (dir.Path / "pad.cfg").string()}).Code, 0);
    const std::optional<Result> run = Plugged("1-2");
    ASSERT_TRUE(run);
    EXPECT_EQ(run->Code, 0) << run->Err;
    EXPECT_NE(run->Out.find("Adapter 1-2, "), std::string::npos) << run->Out;
    EXPECT_NE(run->Out.find("Firmware device at 1-2: 0547:1002 \"VEMO Joystick\""), std::string::npos)
        << run->Out;
    // The tests read the adapters' logs and memory under the bus's lock, and take it after their
    // last run.
    std::lock_guard lock(bus.Lock());
    EXPECT_TRUE(Programmed(second));
    EXPECT_TRUE(first.Log.empty()) << "the unit of one port leaves the others alone";
}

TEST_F(AutoloadUnitOnTheBus, WithAPortChosenTheOtherPortsUnitDoesNothingAndSaysSo) {
    ASSERT_EQ(Vemoctl({"autoload", "enable", (dir.Path / "pad.cfg").string(), "--device", "1-2"}).Code, 0);
    // The autoload file exists, so the condition holds and the unit does start. It is the program
    // command that compares the ports and leaves with 0, so the unit does not count as failed.
    const std::optional<Result> other = Plugged("1-1");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->Code, 0) << other->Err;
    EXPECT_EQ(other->Out, "Settings file \"" + autoload.string() +
                              "\" is for the adapter at USB port 1-2; the device at 1-1 is left alone\n");
    const std::optional<Result> chosen = Plugged("1-2");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->Code, 0) << chosen->Err;
    std::lock_guard lock(bus.Lock());
    EXPECT_TRUE(first.Log.empty());
    EXPECT_TRUE(Programmed(second));
}

TEST_F(AutoloadUnitOnTheBus, WithAutoloadOffTheUnitsConditionKeepsItFromRunning) {
    ASSERT_EQ(Vemoctl({"autoload", "enable", (dir.Path / "pad.cfg").string()}).Code, 0);
    ASSERT_EQ(Vemoctl({"autoload", "disable"}).Code, 0);
    // disable removed the file that ConditionPathExists names, so ExecStart is not reached at all.
    EXPECT_FALSE(Plugged("1-1"));
    std::lock_guard lock(bus.Lock());
    EXPECT_TRUE(first.Log.empty());
}

TEST_F(AutoloadUnitOnTheBus, EnableNowProgramsTheAdaptersPresent) {
    const Result result = Vemoctl({"autoload", "enable", (dir.Path / "pad.cfg").string(), "--now"});
    EXPECT_EQ(result.Code, 0) << result.Err;
    std::lock_guard lock(bus.Lock());
    EXPECT_TRUE(Programmed(first));
    EXPECT_TRUE(Programmed(second));
}

// --now's runs of the autoload file do not name the lines enable named
// already, now by the autoload file's numbers.
TEST_F(AutoloadUnitOnTheBus, EnableNowNamesEachNoteOnceByTheUsersFile) {
    const fs::path file = dir.Path / "notes.cfg";
    // CTRL=2 is there so that Programmed can hold. The line before it causes the single note.
    Write(file, "junk\r\nCTRL=2\r\n");
    const Result result = Vemoctl({"autoload", "enable", file.string(), "--now"});
    EXPECT_EQ(result.Code, 0) << result.Err;
    // Compared as a whole: two adapters are programmed from the same file, and a repeated note
    // would show up as extra text.
    EXPECT_EQ(result.Err,
              "vemoctl: Settings file \"" + file.string() + "\", line 1: no key on the line; skipped\n");
    std::lock_guard lock(bus.Lock());
    EXPECT_TRUE(Programmed(first));
}

TEST_F(AutoloadUnitOnTheBus, EnableNowWithAPortProgramsOnlyThatAdapter) {
    const Result result =
        Vemoctl({"autoload", "enable", (dir.Path / "pad.cfg").string(), "--device", "1-1", "--now"});
    EXPECT_EQ(result.Code, 0) << result.Err;
    std::lock_guard lock(bus.Lock());
    EXPECT_TRUE(Programmed(first));
    // An empty log means that not even the reset request went to the other adapter.
    EXPECT_TRUE(second.Log.empty());
}

// --now runs what the unit runs, and reports it as the program verb does.
TEST_F(AutoloadUnitOnTheBus, EnableNowRunsAndReportsWhatTheProgramVerbDoes) {
    const Result now = Vemoctl({"autoload", "enable", (dir.Path / "pad.cfg").string(), "--now"});
    EXPECT_EQ(now.Code, 0) << now.Err;
    // With no port given, both adapters must get their own report, each under its own port.
    for (const char* port : {"1-1", "1-2"}) {
        const std::string programmed = "Adapter " + std::string(port) + ", 0547:2131 programmed: settings " +
                                       autoload.string() + ", firmware ";
        EXPECT_NE(now.Out.find(programmed), std::string::npos) << now.Out;
        EXPECT_NE(now.Out.find("Firmware device at " + std::string(port) + ": "), std::string::npos)
            << "waited for the firmware's device\n"
            << now.Out;
    }
}

TEST_F(AutoloadUnitOnTheBus, EnableNowReportsEachFailedRunAsTheProgramVerbDoes) {
    ASSERT_EQ(Vemoctl({"autoload", "enable", (dir.Path / "pad.cfg").string()}).Code, 0);
    // Removed after enable has stored the settings, so the failure comes from the programming run.
    fs::remove(firmware / "vemo2_1.hex");
    const Result program = Vemoctl({"program", "--device", "1-1", "--wait", autoload.string()});
    EXPECT_EQ(program.Code, 4);
    // The count below searches for this text, and an empty one would be found at each position.
    ASSERT_FALSE(program.Err.empty());

    // Without a file name, enable keeps the stored settings, the same ones the program run above
    // used.
    const Result now = Vemoctl({"autoload", "enable", "--now"});
    EXPECT_EQ(now.Code, 4) << now.Err;
    // Counts how often the text of the single run turns up. The run for port 1-2 must fail in the
    // same words as the one for 1-1, so the text cannot depend on the port.
    std::size_t runs = 0;
    for (std::size_t at = now.Err.find(program.Err); at != std::string::npos;
         at = now.Err.find(program.Err, at + 1))
        ++runs;
    EXPECT_EQ(runs, 2u) << "one failure for each adapter present:\n" << now.Err;
    std::lock_guard lock(bus.Lock());
    // The missing firmware file is noticed before the first request, so neither adapter was put
    // into reset.
    EXPECT_TRUE(first.Log.empty());
    EXPECT_TRUE(second.Log.empty());
}

// systemd stops the unit with SIGTERM: the run stops between two transfers,
// releases the adapter and says in one line, for the journal, what the chip
// is left with.
TEST_F(AutoloadUnitOnTheBus, TheUnitsRunStoppedBySigtermSaysWhatTheChipHolds) {
    ASSERT_EQ(Vemoctl({"autoload", "enable", (dir.Path / "pad.cfg").string()}).Code, 0);
    // Positions count from 0: request 0 sets the reset and requests 1 to 16 are the X1 table. The
    // signal after request 16 therefore leaves 17 entries in the log and that table complete.
    first.AfterRequest = [](SimAdapter&, std::size_t n) {
        if (n == 16) // the last line of the X1 table
            std::raise(SIGTERM);
    };
    const std::optional<Result> run = Plugged("1-1");
    ASSERT_TRUE(run);
    // 128 plus 15, the number of SIGTERM, as a shell reports a process ended by that signal.
    EXPECT_EQ(run->Code, 143);
    EXPECT_EQ(run->Err, "vemoctl: interrupted by SIGTERM: the 8051 is held in reset with the parameter set "
                        "partly written (X1 table); run again to program it\n");
    EXPECT_EQ(run->Out, "");
    EXPECT_EQ(bus.InterfaceDriver(1, 1), "") << "the claim is released";
    std::lock_guard lock(bus.Lock());
    EXPECT_EQ(first.Log.size(), 17u);
    // The stop must not release the reset, or the 8051 would start with a partly written parameter
    // set.
    EXPECT_TRUE(first.CpuHeld());
}

// --now stops at a signal too, and leaves the adapters after it alone.
TEST_F(AutoloadUnitOnTheBus, EnableNowStoppedByASignalProgramsNoFurtherAdapter) {
    // Request 3 is the third line of the X1 table, so the log ends with four entries and the
    // message says "part of" the table, unlike after its last line.
    first.AfterRequest = [](SimAdapter&, std::size_t n) {
        if (n == 3)
            std::raise(SIGINT);
    };
    const Result now = Vemoctl({"autoload", "enable", (dir.Path / "pad.cfg").string(), "--now"});
    // 128 plus 2, the number of SIGINT.
    EXPECT_EQ(now.Code, 130);
    EXPECT_EQ(now.Err, "vemoctl: interrupted by SIGINT: the 8051 is held in reset with the parameter set "
                       "partly written (part of the X1 table); run again to program it\n");
    std::lock_guard lock(bus.Lock());
    EXPECT_EQ(first.Log.size(), 4u);
    EXPECT_TRUE(second.Log.empty());
}

} // namespace
} // namespace vemo
