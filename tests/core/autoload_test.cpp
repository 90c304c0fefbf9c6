// The autoload file and the status of automatic programming, in temporary
// folders that stand in for the user's configuration folder and for the
// places udev and systemd read.

#include "FirmwareFiles.h"
#include "ThrowsReason.h"
#include "autoload/Autoload.h"
#include "platform/UserDirs.h"
#include "settings/Saveman.h"
#include "settings/SettingsFormat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace vemo {
namespace {

namespace fs = std::filesystem;

using testfiles::Read;
using testfiles::Write;
using ::testing::_;
using ::testing::AllOf;
using ::testing::HasSubstr;
using testutil::ThrowsReason;

// What a load of the text applies.
std::vector<SettingsAction> ActionsOf(const std::string& text) {
    // Two texts are compared by what they would apply, so added comment lines make no difference.
    // The parse result's Stop is dropped here, so a text that breaks off early needs its own check
    // of Stop.
    return ParseSettings(text).Actions;
}

// The lines end in CR LF, and FW=1 picks the "2nd Joystick" firmware. The status tests rely on
// that choice, because their SetUp writes vemo2_2.hex and no other firmware file.
const std::string Settings = ";\r\n; VEMO2 configuration file\r\n;\r\n"
                             "X1 Mode=SQUARE Par1=40 Par2=7\r\n"
                             "03 But=12\r\n"
                             "CTRL=2\r\n"
                             "FW=1\r\n";

// ---- The user's folders -----------------------------------------------------

// Sets or clears environment variables for one test, and puts them back.
class ScopedEnvironment {
public:
    // A value of nullopt clears the variable, while an empty string sets it to nothing; the folder
    // rules are tested with both.
    explicit ScopedEnvironment(const std::map<std::string, std::optional<std::string>>& values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            // The old value is copied into a string before Set runs, because setenv may invalidate
            // the pointer that getenv returned. A null pointer becomes nullopt, so "was not set"
            // stays distinct from "was empty".
            Old_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            Set(name, value);
        }
    }
    // Variables that did not exist before are unset again rather than left empty, since nullopt
    // goes through the same Set.
    ~ScopedEnvironment() {
        for (const auto& [name, value] : Old_)
            Set(name, value);
    }
    // A copy would put the old values back a second time, possibly over a later change.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // The last argument of setenv makes it overwrite an existing value; with 0 a variable already
    // set would keep its old one.
    static void Set(const std::string& name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    std::map<std::string, std::optional<std::string>> Old_;
};

// For the three inputs nullopt means the variable is not set, and "" means it is set but empty.
// Both are expected to lead to the defaults.
struct FolderCase {
    const char* name;
    std::optional<std::string> configHome, dataHome, dataDirs;
    fs::path expectConfig, expectData;
    std::vector<fs::path> expectDataDirs;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of a dump of the object's bytes.
void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.name;
}

class UserFolders : public ::testing::TestWithParam<FolderCase> {};

TEST_P(UserFolders, FollowTheBaseDirectoryRules) {
    const FolderCase& c = GetParam();
    // HOME is fixed so that the default folders are predictable on every machine. The object needs
    // a name: a temporary would restore the environment at the end of this statement, before the
    // folders are read.
    const ScopedEnvironment environment({{"HOME", "/home/pat"},
                                         {"XDG_CONFIG_HOME", c.configHome},
                                         {"XDG_DATA_HOME", c.dataHome},
                                         {"XDG_DATA_DIRS", c.dataDirs}});
    const UserDirs dirs = UserDirsFromEnvironment();
    EXPECT_EQ(dirs.ConfigHome, c.expectConfig);
    EXPECT_EQ(dirs.DataHome, c.expectData);
    EXPECT_EQ(dirs.DataDirs, c.expectDataDirs);
    // The autoload file follows the configuration folder: with XDG_CONFIG_HOME=/cfg it is
    // /cfg/vemo/autoload.cfg.
    EXPECT_EQ(AutoloadFile(dirs), c.expectConfig / "vemo" / "autoload.cfg");
}

// Expected when XDG_DATA_DIRS is unset and also when it is empty. The vectors are compared element
// by element, so the order counts too.
const std::vector<fs::path> DefaultDataDirs{"/usr/local/share", "/usr/share"};

// In RelativeIgnored the list "rel::/b:" splits into "rel", an empty entry, "/b" and another empty
// entry. One usable folder is left, so the result is {"/b"} and not the default list.
INSTANTIATE_TEST_SUITE_P(
    Environment, UserFolders,
    ::testing::Values(FolderCase{"NoneSet", std::nullopt, std::nullopt, std::nullopt, "/home/pat/.config",
                                 "/home/pat/.local/share", DefaultDataDirs},
                      FolderCase{"AllSet", "/cfg", "/data", "/a:/b", "/cfg", "/data", {"/a", "/b"}},
                      // Relative paths do not count, and neither do empty entries.
                      FolderCase{"RelativeIgnored",
                                 "cfg",
                                 "data",
                                 "rel::/b:",
                                 "/home/pat/.config",
                                 "/home/pat/.local/share",
                                 {"/b"}},
                      FolderCase{"EmptyIgnored", "", "", "", "/home/pat/.config", "/home/pat/.local/share",
                                 DefaultDataDirs}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

// XDG_CONFIG_HOME is cleared as well, since it would otherwise decide the folder. The home
// directory differs between machines, so the test checks just that the path is absolute and ends
// in .config.
TEST(UserFoldersWithoutHome, TakeTheAccountsHomeDirectory) {
    const ScopedEnvironment environment({{"HOME", std::nullopt}, {"XDG_CONFIG_HOME", std::nullopt}});
    const UserDirs dirs = UserDirsFromEnvironment();
    EXPECT_TRUE(dirs.ConfigHome.is_absolute()) << dirs.ConfigHome;
    EXPECT_EQ(dirs.ConfigHome.filename(), ".config");
}

// The fields are filled by hand, so the environment plays no part. Mostly relative positions are
// checked, which leaves room for further folders in between.
TEST(AutoloadSearch, PutsTheUsersFoldersFirstAndTheSystemsPlacesInUdevsAndSystemdsOrder) {
    UserDirs user;
    user.ConfigHome = "/home/pat/.config";
    user.DataHome = "/home/pat/.local/share";
    user.DataDirs = {"/usr/share", "/usr/local/share"};
    user.RuntimeDir = "/run/user/1000";
    const AutoloadSearchDirs dirs = SystemSearchDirs(user);

    // Returns the folder's index and checks on the way that it is listed exactly once. For a
    // folder that is not listed the index equals the list's size, and a comparison with it might
    // still hold, but the first expectation has failed the test by then.
    const auto position = [](const std::vector<fs::path>& list, const fs::path& dir) {
        const auto found = std::find(list.begin(), list.end(), dir);
        EXPECT_NE(found, list.end()) << dir << " is not searched";
        EXPECT_EQ(std::count(list.begin(), list.end(), dir), 1) << dir << " is searched twice";
        return found - list.begin();
    };
    // Index 0 matters here: a rule file placed in /etc must win over one of the same name in any
    // other folder.
    EXPECT_EQ(position(dirs.UdevRules, "/etc/udev/rules.d"), 0);
    EXPECT_LT(position(dirs.UdevRules, "/run/udev/rules.d"),
              position(dirs.UdevRules, "/usr/lib/udev/rules.d"));
    EXPECT_LT(position(dirs.UdevRules, "/usr/local/lib/udev/rules.d"),
              position(dirs.UdevRules, "/usr/lib/udev/rules.d"));
    // Called for the checks inside the lambda alone; where this folder stands in the list is left
    // open.
    position(dirs.UdevRules, "/lib/udev/rules.d");

    // The user's own unit folder comes first, so a unit there takes the place of an installed one.
    EXPECT_EQ(position(dirs.UserUnits, "/home/pat/.config/systemd/user"), 0);
    EXPECT_LT(position(dirs.UserUnits, "/etc/systemd/user"),
              position(dirs.UserUnits, "/run/user/1000/systemd/user"));
    EXPECT_LT(position(dirs.UserUnits, "/home/pat/.local/share/systemd/user"),
              position(dirs.UserUnits, "/usr/share/systemd/user"));
    // Together with the next check this fixes a chain: /usr/local/share, then /usr/local/lib, then
    // /usr/lib.
    EXPECT_LT(position(dirs.UserUnits, "/usr/local/share/systemd/user"),
              position(dirs.UserUnits, "/usr/local/lib/systemd/user"));
    EXPECT_LT(position(dirs.UserUnits, "/usr/local/lib/systemd/user"),
              position(dirs.UserUnits, "/usr/lib/systemd/user"));
}

// ---- Enable, disable --------------------------------------------------------

class AutoloadFileTest : public ::testing::Test {
public:
    // Members are initialised in the order they are declared, so dir must stay ahead of the paths
    // built from it. The folder "config" is not created here, which leaves it to EnableAutoload to
    // make the whole path.
    testfiles::TempDir dir;
    fs::path config = dir.Path / "config";
    fs::path autoload = config / "vemo" / "autoload.cfg";

    // Calls without a name all write pad.cfg, so a later call replaces the text of an earlier one.
    // Tests that need two sources at once pass a name.
    fs::path Source(const std::string& text, const std::string& name = "pad.cfg") {
        const fs::path path = dir.Path / name;
        Write(path, text);
        return path;
    }
    // With nullopt for the settings the current autoload file is kept and at most its port
    // changes. With a file but no device, the result is open to any port.
    void Enable(const std::optional<fs::path>& settings, const std::optional<std::string>& device = {}) {
        EnableAutoload(autoload, settings ? std::optional<std::string>(settings->string()) : std::nullopt,
                       device);
    }
};

TEST_F(AutoloadFileTest, EnableSavesTheSettingsAsTheAutoloadFileInAFolderItMakes) {
    Enable(Source(Settings));
    const std::string saved = Read(autoload);
    EXPECT_EQ(ActionsOf(saved), ActionsOf(Settings));
    EXPECT_NE(saved.find(Settings), std::string::npos) << "the file's own lines, comments included, are kept";
    EXPECT_EQ(AutoloadDeviceOf(saved), std::nullopt);
    // No Stop means the saved text is read to its end, so the lines that were added do not break
    // off a load.
    EXPECT_EQ(ParseSettings(saved).Stop, std::nullopt);
    // The folder must hold the autoload file and nothing else, so a temporary file left over from
    // saving would fail the test.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(autoload.parent_path()), {}),
              std::vector<fs::path>{autoload});
}

// The good and the bad ports share this type. For the bad ones the port field stays empty and is
// not looked at, since nothing is stored.
struct PortCase {
    const char* name;
    std::string device;
    std::string port; // as stored
};
void PrintTo(const PortCase& c, std::ostream* os) {
    *os << c.name;
}

// The base fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class EnableWithPort : public AutoloadFileTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(EnableWithPort, StoresThePortInALineTheSettingsReaderSkips) {
    Enable(Source(Settings), GetParam().device);
    const std::string saved = Read(autoload);
    EXPECT_EQ(AutoloadDeviceOf(saved), GetParam().port);
    EXPECT_EQ(ActionsOf(saved), ActionsOf(Settings));
}

// A sysfs path is cut down to its last component: "/sys/bus/usb/devices/2-1.3" is stored as
// "2-1.3".
INSTANTIATE_TEST_SUITE_P(Ports, EnableWithPort,
                         ::testing::Values(PortCase{"RootPort", "1-4", "1-4"},
                                           PortCase{"BehindHubs", "3-1.2.4", "3-1.2.4"},
                                           PortCase{"SysfsPath", "/sys/bus/usb/devices/2-1.3", "2-1.3"}),
                         [](const ::testing::TestParamInfo<PortCase>& info) {
                             return std::string(info.param.name);
                         });

class EnableWithBadPort : public AutoloadFileTest, public ::testing::WithParamInterface<PortCase> {};

// The refused call names a different source, "CTRL=1", so a save made before the port is checked
// would show up as changed text.
TEST_P(EnableWithBadPort, IsRefusedAndLeavesTheAutoloadFileAsItWas) {
    Enable(Source(Settings));
    const std::string before = Read(autoload);
    EXPECT_THAT([&] { Enable(Source("CTRL=1\n", "other.cfg"), GetParam().device); },
                ThrowsReason(Reason::Usage, HasSubstr("is no USB port")))
        << "taken: " << GetParam().device;
    EXPECT_EQ(Read(autoload), before);
}

// An empty string counts as a port that was named and is refused, unlike nullopt, which names
// none. "1-2; reboot" begins like a valid port, so the whole text has to match and not just its
// start.
INSTANTIATE_TEST_SUITE_P(Ports, EnableWithBadPort,
                         ::testing::Values(PortCase{"Empty", "", ""}, PortCase{"BusOnly", "1", ""},
                                           PortCase{"PortZero", "1-0", ""},
                                           PortCase{"TrailingDot", "1-2.", ""}, PortCase{"Words", "usb1", ""},
                                           PortCase{"WithCommand", "1-2; reboot", ""},
                                           // Its device number changes with every plug-in.
                                           PortCase{"UsbfsNode", "/dev/bus/usb/001/004", ""}),
                         [](const ::testing::TestParamInfo<PortCase>& info) {
                             return std::string(info.param.name);
                         });

// The text "<missing>" is special too: no file is written, and the path is passed on as it is.
struct BadFileCase {
    const char* name;
    std::string text; // written as pad.cfg; "<dir>" makes a folder of that name
    std::string messagePart;
};
void PrintTo(const BadFileCase& c, std::ostream* os) {
    *os << c.name;
}

class EnableWithBadFile : public AutoloadFileTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(EnableWithBadFile, IsRefusedWithTheReasonAndLeavesTheAutoloadFileAsItWas) {
    // The name good.cfg keeps pad.cfg free for the bad file. Under the default name, the
    // "<missing>" case would find a valid file and the "<dir>" case could not make its folder. The
    // port 1-1 is there so that losing it would show as well.
    Enable(Source(Settings, "good.cfg"), "1-1");
    const std::string before = Read(autoload);
    fs::path bad = dir.Path / "pad.cfg";
    if (GetParam().text == "<dir>")
        fs::create_directory(bad);
    else if (GetParam().text != "<missing>")
        bad = Source(GetParam().text);
    // The message has to name the file the user gave, along with the reason it was refused.
    EXPECT_THAT([&] { Enable(bad); }, ThrowsReason(Reason::Settings, AllOf(HasSubstr(GetParam().messagePart),
                                                                           HasSubstr(bad.string()))));
    EXPECT_EQ(Read(autoload), before);
}

// In StopsEarly the first line is fine and the second lacks Par2=. The whole file is refused even
// though a load would have applied CTRL=2 first.
INSTANTIATE_TEST_SUITE_P(
    Files, EnableWithBadFile,
    ::testing::Values(
        // The load would stop there; the message is the one a load gives.
        BadFileCase{"StopsEarly", "CTRL=2\nX1 Mode=LINEAR Par1=3\nFW=1\n",
                    "line 2: an axis line without \"Par2=\""},
        BadFileCase{"NoSettings", ":0300000002010076\n:00000001FF\n", "holds no settings"},
        BadFileCase{"Empty", "", "holds no settings"},
        BadFileCase{"Missing", "<missing>", "Cannot read settings file"},
        BadFileCase{"Folder", "<dir>", "Cannot read settings file"}),
    [](const ::testing::TestParamInfo<BadFileCase>& info) { return std::string(info.param.name); });

// The port goes from 1-1 to 2-3.1 and then stays, because the third call names neither a file nor
// a port.
TEST_F(AutoloadFileTest, EnableWithoutAFileKeepsTheSettingsAndChangesOnlyThePortNamed) {
    Enable(Source(Settings), "1-1");
    Enable(std::nullopt, "2-3.1");
    EXPECT_EQ(AutoloadDeviceOf(Read(autoload)), "2-3.1");
    Enable(std::nullopt);
    const std::string saved = Read(autoload);
    EXPECT_EQ(AutoloadDeviceOf(saved), "2-3.1");
    EXPECT_EQ(ActionsOf(saved), ActionsOf(Settings));
    // Enabled three times, and still one heading.
    const std::string heading = saved.substr(0, saved.find('\n') + 1);
    // The search starts at index 1 to pass over the heading at the very start, so any match is a
    // second copy.
    EXPECT_EQ(saved.find(heading, 1), std::string::npos) << saved;
}

// The autoload file is source and target at once here, so its text has to be read before it is
// replaced. Naming a file without a port drops the stored port, whereas naming neither keeps it.
TEST_F(AutoloadFileTest, AFileNamedIsTakenForThePortNamedOrForAnyPort) {
    Enable(Source(Settings), "1-1");
    Enable(autoload, "1-2");
    EXPECT_EQ(AutoloadDeviceOf(Read(autoload)), "1-2");
    Enable(autoload);
    EXPECT_EQ(AutoloadDeviceOf(Read(autoload)), std::nullopt);
    EXPECT_EQ(ActionsOf(Read(autoload)), ActionsOf(Settings));
}

// There are no settings to keep, so the call is refused as a usage error, and it must not leave a
// file holding just a port line.
TEST_F(AutoloadFileTest, EnableWithoutAFileNeedsAnAutoloadFile) {
    EXPECT_THAT([&] { Enable(std::nullopt, "1-1"); }, ThrowsReason(Reason::Usage, _));
    EXPECT_FALSE(fs::exists(autoload));
}

// The first source uses LF alone, so the result may hold no CR at all. The second uses CR LF and
// lacks an ending on its last line, which must be completed in the same style.
TEST_F(AutoloadFileTest, AddedLinesEndLikeTheFilesOwn) {
    Enable(Source("CTRL=2\nFW=1\n"), "1-1");
    EXPECT_EQ(Read(autoload).find('\r'), std::string::npos);
    Enable(Source("CTRL=2\r\nFW=1"), "1-1");
    const std::string saved = Read(autoload);
    EXPECT_NE(saved.find("; autoload-device: 1-1\r\n"), std::string::npos) << saved;
    // "FW=1" with CR and LF is six characters, so this compares exactly the last line and its
    // added ending.
    EXPECT_EQ(saved.substr(saved.size() - 6), "FW=1\r\n");
}

// A plain file named "vemo" sits where the folder must go, so the folder cannot be made. Unlike
// removed permissions, this also works when the tests run as root.
TEST_F(AutoloadFileTest, EnableThatCannotSaveSaysWhere) {
    Write(config / "vemo", "a file where the folder belongs");
    EXPECT_THAT([&] { Enable(Source(Settings)); },
                ThrowsReason(Reason::File, HasSubstr((config / "vemo").string())));
}

TEST_F(AutoloadFileTest, DisableRemovesTheFileAndSaysWhetherThereWasOne) {
    Enable(Source(Settings));
    EXPECT_TRUE(DisableAutoload(autoload));
    EXPECT_FALSE(fs::exists(autoload));
    // A second call finds nothing to remove; that is reported as false and is not an error.
    EXPECT_FALSE(DisableAutoload(autoload));
}

// The parent is a plain file, so there can be no autoload file below it. Even so this must throw
// and not return false, which would tell the user that autoload was simply off.
TEST_F(AutoloadFileTest, DisableThatCannotRemoveThrows) {
    Write(config / "vemo", "a file where the folder belongs");
    EXPECT_THAT([&] { DisableAutoload(autoload); }, ThrowsReason(Reason::File, _));
}

// What has the autoload file's name: removed only when it is a file or a
// link (the link, never what it points to); anything else stays.
TEST_F(AutoloadFileTest, DisableRemovesOnlyAFileOrALink) {
    // Each Make puts one kind of entry at the autoload path, and Removed tells whether
    // DisableAutoload should take it away or throw.
    struct Case {
        const char* Name;
        std::function<void(const fs::path&)> Make;
        bool Removed;
    };
    // The target lies outside the autoload folder, so its text can be checked after the link to it
    // has been removed.
    const fs::path target = Source(Settings, "target.cfg");
    const std::vector<Case> cases = {
        {"file", [](const fs::path& at) { Write(at, Settings); }, true},
        {"link", [&target](const fs::path& at) { fs::create_symlink(target, at); }, true},
        {"dangling link", [](const fs::path& at) { fs::create_symlink("/nonexistent/vemo.cfg", at); }, true},
        {"empty folder", [](const fs::path& at) { fs::create_directory(at); }, false},
        {"fifo", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, false},
    };
    // Neither create_symlink, create_directory nor mkfifo makes missing parent folders, so the
    // folder has to exist before the first case.
    fs::create_directories(autoload.parent_path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Make(autoload);
        if (c.Removed) {
            EXPECT_TRUE(DisableAutoload(autoload));
            // symlink_status looks at the link itself. A plain exists() follows it and would
            // report a dangling link as gone even if it were still there.
            EXPECT_FALSE(fs::exists(fs::symlink_status(autoload)));
        } else {
            EXPECT_THAT([&] { DisableAutoload(autoload); }, ThrowsReason(Reason::File, _));
            EXPECT_TRUE(fs::exists(fs::symlink_status(autoload)));
            // Clears the path for the next case, as the entry is still there after a refusal.
            // fs::remove takes an empty folder and a fifo alike.
            fs::remove(autoload);
        }
    }
    EXPECT_EQ(Read(target), Settings) << "the link's target stays";
}

// ---- Ports ------------------------------------------------------------------

TEST(AutoloadPort, AFileWithoutAPortLineProgramsAnyPort) {
    // No message means that the device may be programmed. A text with no settings at all gives the
    // same answer, since this check looks for the port line alone.
    EXPECT_EQ(PortSkipMessage("a.cfg", Settings, "1-1"), std::nullopt);
    EXPECT_EQ(PortSkipMessage("a.cfg", "", "5-2.2"), std::nullopt);
}

// The comparison must be exact in both directions: with 1-1.4 stored, the shorter 1-1 and the
// longer 1-1.41 are both skipped.
TEST(AutoloadPort, AFileWithAPortLineSkipsEveryOtherPortAndSaysWhy) {
    const std::string text = "; autoload-device: 1-1.4\r\n" + Settings;
    EXPECT_EQ(PortSkipMessage("a.cfg", text, "1-1.4"), std::nullopt);
    const std::optional<std::string> skip = PortSkipMessage("a.cfg", text, "1-1");
    // ASSERT ends the test here if there is no message, because reading an empty optional below
    // would be undefined.
    ASSERT_TRUE(skip.has_value());
    EXPECT_EQ(
        *skip,
        "Settings file \"a.cfg\" is for the adapter at USB port 1-1.4; the device at 1-1 is left alone");
    // A prefix of the port is another port.
    EXPECT_TRUE(PortSkipMessage("a.cfg", text, "1-1.41").has_value());
}

// The blank after 2-1 is not part of the port. The marker counts at the start of a line; behind
// the settings of an axis line it is ignored.
TEST(AutoloadPort, OnlyTheFirstPortLineCounts) {
    EXPECT_EQ(AutoloadDeviceOf("CTRL=1\n; autoload-device: 2-1 \n; autoload-device: 3-1\n"), "2-1");
    EXPECT_EQ(AutoloadDeviceOf("X1 Mode=LINEAR Par1=0 Par2=0 ; autoload-device: 2-1\n"), std::nullopt);
}

// ---- Status -----------------------------------------------------------------

// Two rule folders and two unit folders, the first of each hiding the second.
class AutoloadStatusTest : public AutoloadFileTest {
public:
    // Index 0 is the folder that wins. SetUp fills index 1, so a test can place a file in the
    // first folder to hide or mask the working one.
    AutoloadSearchDirs search{{dir.Path / "etc-rules", dir.Path / "lib-rules"},
                              {dir.Path / "user-units", dir.Path / "lib-units"}};
    fs::path firmware = dir.Path / "firmware";

    // This rule asks systemd for the autoload unit, and udev puts the device's kernel name in
    // place of %k. The status looks for that request when it sets RuleStartsUnit.
    const std::string rule =
        "ACTION==\"add\", TAG+=\"systemd\", ENV{SYSTEMD_USER_WANTS}+=\"vemo-autoload@%k.service\"\n";
    // A valid rule that never mentions the unit, so it is found as present and still does not
    // start anything.
    const std::string oldRule = "SUBSYSTEM==\"usb\", TAG+=\"uaccess\"\n";
    const std::string unit = "[Service]\nType=oneshot\n";

    // Everything in place for a file limited to nothing, with the
    // "2nd Joystick" firmware.
    void SetUp() override {
        Write(search.UdevRules[1] / UdevRuleName, rule);
        Write(search.UserUnits[1] / AutoloadUnitName, unit);
        WriteFirmware("vemo2_2.hex");
        Enable(Source(Settings));
    }
    // One data record and the end record are enough for the status to accept the file.
    void WriteFirmware(const std::string& name) {
        Write(firmware / name, testfiles::DataRecord(0, {1, 2, 3}) + "\n" + testfiles::EndRecord + "\n");
    }
    // The first firmware folder does not exist, so each status call also shows that a missing
    // folder is passed over and the next one searched.
    AutoloadStatus Status() const {
        return GetAutoloadStatus(autoload, search, {dir.Path / "none", firmware});
    }
};

TEST_F(AutoloadStatusTest, ReadyNamesTheFileTheFirmwareAndTheFilesThatCount) {
    const AutoloadStatus status = Status();
    EXPECT_TRUE(status.Ready());
    EXPECT_TRUE(status.Enabled);
    EXPECT_EQ(status.Problem, "");
    EXPECT_EQ(status.Device, std::nullopt);
    // The index follows from FW=1 in the saved settings, and the choice's name and file name
    // follow from the index.
    EXPECT_EQ(status.FirmwareIndex, 1);
    EXPECT_EQ(status.FirmwareChoice, "2nd Joystick");
    EXPECT_EQ(status.FirmwareFile, "vemo2_2.hex");
    EXPECT_EQ(status.FirmwarePath, firmware / "vemo2_2.hex");
    EXPECT_EQ(status.Rule.Is, FoundFile::State::Present);
    EXPECT_EQ(status.Rule.Path, search.UdevRules[1] / UdevRuleName);
    EXPECT_TRUE(status.RuleStartsUnit);
    EXPECT_EQ(status.Unit.Path, search.UserUnits[1] / AutoloadUnitName);
    EXPECT_EQ(NextPlugIn(status),
              "On the next plug-in any adapter with a loader ID that is not programmed yet is "
              "programmed with \"" +
                  autoload.string() + "\" and \"" + (firmware / "vemo2_2.hex").string() + "\".");
}

// Naming just a port keeps the saved settings and with them the firmware choice, so the status
// stays ready.
TEST_F(AutoloadStatusTest, APortChoiceIsShownAndNamedInTheNextPlugIn) {
    Enable(std::nullopt, "1-1.4");
    const AutoloadStatus status = Status();
    EXPECT_TRUE(status.Ready());
    EXPECT_EQ(status.Device, "1-1.4");
    EXPECT_NE(NextPlugIn(status).find("the adapter at USB port 1-1.4 is programmed"), std::string::npos)
        << NextPlugIn(status);
}

// An index of -1 stands for a firmware number with no name, such as FW=7; the choice is then empty
// and the file is vemo2.hex.
struct FirmwareChoiceCase {
    const char* name;
    std::string fwLines;
    int index;
    std::string choice, file;
};
void PrintTo(const FirmwareChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

class AutoloadFirmwareChoice : public AutoloadStatusTest,
                               public ::testing::WithParamInterface<FirmwareChoiceCase> {};

// CTRL=1 comes first because the None case adds no lines, and a file without settings would be
// refused. Ready is not checked, as some cases choose a firmware file that SetUp does not write.
TEST_P(AutoloadFirmwareChoice, IsTheOneALoadLeaves) {
    Enable(Source("CTRL=1\n" + GetParam().fwLines));
    const AutoloadStatus status = Status();
    EXPECT_EQ(status.FirmwareIndex, GetParam().index);
    EXPECT_EQ(status.FirmwareChoice, GetParam().choice);
    EXPECT_EQ(status.FirmwareFile, GetParam().file);
}

// In LastCounts FW=-1 is followed by FW=1, and the later line decides: index 1 and vemo2_2.hex.
INSTANTIATE_TEST_SUITE_P(
    Lines, AutoloadFirmwareChoice,
    ::testing::Values(FirmwareChoiceCase{"None", "", 0, "Sliders", "vemo2_1.hex"},
                      FirmwareChoiceCase{"Zero", "FW=0\n", 0, "Sliders", "vemo2_1.hex"},
                      FirmwareChoiceCase{"One", "FW=1\n", 1, "2nd Joystick", "vemo2_2.hex"},
                      FirmwareChoiceCase{"Other", "FW=7\n", -1, "", "vemo2.hex"},
                      FirmwareChoiceCase{"LastCounts", "FW=-1\nFW=1\n", 1, "2nd Joystick", "vemo2_2.hex"}),
    [](const ::testing::TestParamInfo<FirmwareChoiceCase>& info) { return std::string(info.param.name); });

// One thing out of place, and what the status makes of it.
struct Fault {
    const char* name;
    // A plain function pointer takes lambdas without captures, so each fault reaches the folders
    // through the fixture passed to it, whose members must therefore be public.
    void (*make)(AutoloadStatusTest&);
    std::string nextPlugIn; // a part of NextPlugIn's sentence
};
void PrintTo(const Fault& c, std::ostream* os) {
    *os << c.name;
}

class AutoloadStatusFault : public AutoloadStatusTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(AutoloadStatusFault, IsNotReadyAndTheNextPlugInSaysWhy) {
    // SetUp has already put everything in place, so this single change accounts for the status not
    // being ready.
    GetParam().make(*this);
    const AutoloadStatus status = Status();
    EXPECT_FALSE(status.Ready());
    EXPECT_NE(NextPlugIn(status).find(GetParam().nextPlugIn), std::string::npos) << NextPlugIn(status);
}

// Hiding and masking both work through the first search folder while the good file stays in the
// second. The edited settings are written straight to the autoload file, because EnableAutoload
// would refuse a text that stops early.
INSTANTIATE_TEST_SUITE_P(
    Faults, AutoloadStatusFault,
    ::testing::Values(
        Fault{"Off", [](AutoloadStatusTest& t) { DisableAutoload(t.autoload); }, "autoload is off"},
        Fault{"NoRule", [](AutoloadStatusTest& t) { fs::remove_all(t.search.UdevRules[1]); },
              "the udev rule 60-vemo.rules is not installed (looked in "},
        Fault{"RuleMaskedByALink",
              [](AutoloadStatusTest& t) {
                  // SetUp does not make the first rule folder, and create_symlink would fail
                  // without it.
                  fs::create_directories(t.search.UdevRules[0]);
                  fs::create_symlink("/dev/null", t.search.UdevRules[0] / UdevRuleName);
              },
              "the udev rule is masked by"},
        Fault{"OlderRuleHidesTheNewOne",
              [](AutoloadStatusTest& t) { Write(t.search.UdevRules[0] / UdevRuleName, t.oldRule); },
              "is an older one that does not start the autoload unit"},
        Fault{"NoUnit", [](AutoloadStatusTest& t) { fs::remove_all(t.search.UserUnits[1]); },
              "the user unit vemo-autoload@.service is not installed"},
        Fault{"UnitMaskedByAnEmptyFile",
              [](AutoloadStatusTest& t) { Write(t.search.UserUnits[0] / AutoloadUnitName, ""); },
              "the user unit is masked by"},
        Fault{"SettingsEditedToStopEarly",
              [](AutoloadStatusTest& t) { Write(t.autoload, "CTRL=2\nY2 Par1=3 Par2=4\n"); },
              "The next plug-in fails: Settings file"},
        Fault{"NoFirmware", [](AutoloadStatusTest& t) { fs::remove_all(t.firmware); },
              "the firmware file vemo2_2.hex is in none of"},
        Fault{"BrokenFirmware", [](AutoloadStatusTest& t) { Write(t.firmware / "vemo2_2.hex", ":zz\n"); },
              "Firmware file has no valid structure"},
        // Found as a run finds it, though it cannot even be looked at.
        Fault{"FirmwareThatCannotBeLookedAt",
              [](AutoloadStatusTest& t) {
                  // The regular file must go first, since create_symlink fails when the name is
                  // taken.
                  fs::remove(t.firmware / "vemo2_2.hex");
                  // The relative target is resolved in the link's own folder, so the link points
                  // to itself. Following it ends in an error other than "not found", and the
                  // status must report a file that cannot be opened rather than a missing one.
                  fs::create_symlink("vemo2_2.hex", t.firmware / "vemo2_2.hex");
              },
              "The next plug-in fails: Can't open firmware file: \""}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

} // namespace
} // namespace vemo
