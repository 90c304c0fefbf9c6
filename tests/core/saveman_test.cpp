#include "buttons/Buttonctrl.h"
#include "controller/Ctrlctrl.h"
#include "curves/Axisctrl.h"
#include "settings/Saveman.h"

#include "FirmwareFiles.h"
#include "ProcessHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

// Readable failure output for the action list.
void PrintTo(const AxisAction& a, std::ostream* os) {
    *os << "Axis{" << static_cast<int>(a.Axis) << ", \"" << a.Mode << "\", " << a.Par1 << ", " << a.Par2
        << "}";
}
void PrintTo(const ButtonAction& a, std::ostream* os) {
    *os << "Button{" << a.Index << ", " << a.Mapping << "}";
}
void PrintTo(const SfxAction& a, std::ostream* os) {
    *os << "Sfx{" << a.Selector << ", " << a.Value << "}";
}
void PrintTo(const ControllerAction& a, std::ostream* os) {
    *os << "Controller{" << a.Value << "}";
}
void PrintTo(const FirmwareAction& a, std::ostream* os) {
    *os << "Firmware{" << a.Index << "}";
}
void PrintTo(const SettingsStop& s, std::ostream* os) {
    *os << "Stop{line " << s.Line << ", reason " << static_cast<int>(s.Reason) << "}";
}

namespace {

namespace fs = std::filesystem;
using Actions = std::vector<SettingsAction>;

// The whole parameter set as the program holds it.
struct Models {
    AxisCtrl X1{1}, Y1{2}, X2{3}, Y2{4};
    ButtonCtrl Buttons;
    CtrlCtrl Type;
    int Firmware = 0;

    std::string Text() const { return FormatSettings(X1, X2, Y1, Y2, Buttons, Type, Firmware); }
    void Apply(const Actions& actions) { ApplySettings(actions, X1, Y1, X2, Y2, Buttons, Type, Firmware); }
    void Load(std::string_view text) { Apply(ParseSettings(text).Actions); }
};

void ExpectSameModels(const Models& a, const Models& b) {
    EXPECT_EQ(a.Text(), b.Text());
    EXPECT_EQ(a.X1.Table, b.X1.Table);
    EXPECT_EQ(a.Y1.Table, b.Y1.Table);
    EXPECT_EQ(a.X2.Table, b.X2.Table);
    EXPECT_EQ(a.Y2.Table, b.Y2.Table);
}

// A parameter set that differs from the start state in every value.
Models Varied() {
    Models m;
    m.X1.SetSquare(40, 7);
    m.Y1.SetLogLinear(5, 3);
    m.X2.SetDigital(100, 30);
    m.Y2.SetLog(12, 0);
    for (int i = 0; i < ButtonCtrl::ButtonCount; ++i)
        m.Buttons.SetButton(i, 15 - i);
    m.Buttons.SetSfx(0, 3);
    m.Buttons.SetSfx(1, 4);
    m.Type.SetType(CtrlCtrl::Potis);
    m.Firmware = 1;
    return m;
}

std::string Crlf(std::string_view lfText) {
    std::string out;
    for (char c : lfText) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

const char* const DefaultFile =
    ";\n"
    "; VEMO2 configuration file\n"
    ";\n"
    "X1 Mode=LINEAR Par1=0 Par2=0\n"
    "Y1 Mode=LINEAR Par1=0 Par2=0\n"
    "X2 Mode=LINEAR Par1=0 Par2=0\n"
    "Y2 Mode=LINEAR Par1=0 Par2=0\n"
    "00 But=0\n01 But=1\n02 But=2\n03 But=3\n04 But=4\n05 But=5\n06 But=6\n07 But=7\n"
    "08 But=8\n09 But=9\n10 But=10\n11 But=11\n12 But=12\n13 But=13\n14 But=14\n"
    "15 But=15\n"
    "SFX1=1\n"
    "SFX2=1\n"
    "CTRL=1\n"
    "FW=0\n";

// ---- Format -----------------------------------------------------------------

TEST(SettingsFormat, StartStateGivesTheDefaultFileByteForByte) {
    EXPECT_EQ(Models().Text(), Crlf(DefaultFile));
}

TEST(SettingsFormat, WritesWhatTheModelsHoldInTheFixedOrder) {
    Models m;
    m.X1.SetLogLinear(5, 3);
    m.Y1.SetDigital(1, 2);
    m.X2.SetSquare(3, 4);
    m.Y2.SetLog(6, 7);
    m.Buttons.SetButton(3, 12);
    m.Buttons.SetSfx(1, 4);
    m.Type.SetType(2);
    m.Firmware = -1;
    const std::string text = m.Text();
    // Argument order X1, X2, Y1, Y2; line order X1, Y1, X2, Y2.
    EXPECT_NE(text.find(";\r\nX1 Mode=LOG LINEAR Par1=5 Par2=3\r\n"
                        "Y1 Mode=DIGITAL Par1=1 Par2=2\r\n"
                        "X2 Mode=SQUARE Par1=3 Par2=4\r\n"
                        "Y2 Mode=LOG Par1=6 Par2=7\r\n00 But=0\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\n03 But=12\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n15 But=15\r\nSFX1=1\r\nSFX2=4\r\nCTRL=2\r\nFW=-1\r\n"), std::string::npos);
    EXPECT_EQ(text.size(), text.rfind("FW=-1\r\n") + 7);
}

// ---- Numbers ----------------------------------------------------------------

TEST(SettingsNumber, ReadsLikeAtolAndSaturates) {
    const struct {
        const char* token;
        int expected;
    } cases[] = {
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"--1", 0},
        {"42", 42},
        {"-7", -7},
        {"+7", 7},
        {"007", 7},
        {"\t\r 12", 12},
        {"9x5", 9},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"99999999999999999999999999", INT_MAX},
        {"-99999999999999999999999999", INT_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadSettingsNumber(c.token), c.expected) << '"' << c.token << '"';
}

// ---- Parse ------------------------------------------------------------------

struct ParseCase {
    const char* name;
    std::string text;
    Actions actions;
    std::optional<SettingsStop> stop;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string LongJunk(300, 'z');

const ParseCase ParseCases[] = {
    {"only comments", ";\n; X1 Mode=DIGITAL Par1=1 Par2=1\n;CTRL=2\n", {}, {}},
    {"lines beginning with a blank are skipped", " CTRL=2\n FW=1\n X1 Mode=LOG Par1=1 Par2=1\n", {}, {}},
    {"a tab is no blank", "\tCTRL=2\n", {ControllerAction{2}}, {}},
    {"unknown and empty lines", "hello\n\n\nctrl=2\nfw=1\nBut 3\n", {}, {}},
    {"saved axis line",
     "X1 Mode=LOG LINEAR Par1=5 Par2=3\n",
     {AxisAction{SettingsAxis::X1, "LOG LINEAR", 5, 3}},
     {}},
    {"keys in any order, mode last",
     "Par2=3 Par1=5 Y2 Mode=LOG LINEAR\n",
     {AxisAction{SettingsAxis::Y2, "LOG LINEAR", 5, 3}},
     {}},
    {"mode ends at Par2=, blanks at its end dropped",
     "X2 Par1=1 Mode=SQUARE   Par2=2\n",
     {AxisAction{SettingsAxis::X2, "SQUARE", 1, 2}},
     {}},
    {"blanks right behind Mode= stay",
     "X1 Mode= LINEAR Par1=1 Par2=2\n",
     {AxisAction{SettingsAxis::X1, " LINEAR", 1, 2}},
     {}},
    {"unknown mode kept as text",
     "Y1 Mode=linear Par1=1 Par2=2\n",
     {AxisAction{SettingsAxis::Y1, "linear", 1, 2}},
     {}},
    {"axis names tested X1, X2, Y1, Y2",
     "Y1 Mode=LOG Par1=1 Par2=2 X2\n",
     {AxisAction{SettingsAxis::X2, "LOG", 1, 2}},
     {}},
    {"empty tokens read 0",
     "X1 Mode=DIGITAL Par1= Par2= \nCTRL= 2\n",
     {AxisAction{SettingsAxis::X1, "DIGITAL", 0, 0}, ControllerAction{0}},
     {}},
    {"out-of-range values kept as read",
     "X1 Mode=LINEAR Par1=150 Par2=-4\n16 But=-1\nSFX1=9\nCTRL=7\nFW=5\n",
     {AxisAction{SettingsAxis::X1, "LINEAR", 150, -4}, ButtonAction{16, -1}, SfxAction{0, 9},
      ControllerAction{7}, FirmwareAction{5}},
     {}},
    {"button numbers",
     "5 But=7\nBut=9\n07x But=1\n",
     {ButtonAction{5, 7}, ButtonAction{0, 9}, ButtonAction{7, 1}},
     {}},
    {"first key in test order decides",
     "But=3 CTRL=2 Par1=4 X1 Mode=LOG Par2=1\nSFX2=3 SFX1=2\nFW=1 CTRL=2\n",
     {AxisAction{SettingsAxis::X1, "LOG", 4, 1}, SfxAction{0, 2}, ControllerAction{2}},
     {}},
    {"repeats and any order",
     "FW=1\nCTRL=2\nSFX2=2\nFW=0\nCTRL=1\n",
     {FirmwareAction{1}, ControllerAction{2}, SfxAction{1, 2}, FirmwareAction{0}, ControllerAction{1}},
     {}},
    {"last line without line end", "CTRL=2\nFW=1", {ControllerAction{2}, FirmwareAction{1}}, {}},
    {"a line longer than 254 characters is read whole",
     "X1 Mode=LINEAR Par1=4 " + LongJunk + " Par2=6\n",
     {AxisAction{SettingsAxis::X1, "LINEAR", 4, 6}},
     {}},
    {"a long number token is read whole", "CTRL=" + std::string(60, '0') + "2\n", {ControllerAction{2}}, {}},
    {"stop: no Par2=",
     "CTRL=2\nX1 Mode=LINEAR Par1=1\nFW=1\n",
     {ControllerAction{2}},
     SettingsStop{2, StopReason::MissingPar2}},
    {"stop: no Par2= is tested before Mode=", "X1 Par1=1\n", {}, SettingsStop{1, StopReason::MissingPar2}},
    {"stop: no Mode=", ";\n;\nX1 Par1=1 Par2=2\n", {}, SettingsStop{3, StopReason::MissingMode}},
    {"stop: no axis name",
     "X1 Mode=LOG Par1=1 Par2=2\nZ3 Mode=LOG Par1=1 Par2=2\nY1 Mode=LOG Par1=1 Par2=2\n",
     {AxisAction{SettingsAxis::X1, "LOG", 1, 2}},
     SettingsStop{2, StopReason::NoAxisName}},
    {"stop: lower-case axis name",
     "x1 Mode=LINEAR Par1=1 Par2=2\nCTRL=2\n",
     {},
     SettingsStop{1, StopReason::NoAxisName}},
};

class SettingsParse : public testing::TestWithParam<ParseCase> {};

TEST_P(SettingsParse, GivesTheActionsInFileOrder) {
    const ParseCase& c = GetParam();
    const ParsedSettings parsed = ParseSettings(c.text);
    EXPECT_EQ(parsed.Actions, c.actions);
    EXPECT_EQ(parsed.Stop, c.stop);
}

TEST_P(SettingsParse, LfAndCrLfReadAlike) {
    const ParseCase& c = GetParam();
    const ParsedSettings lf = ParseSettings(c.text);
    const ParsedSettings crlf = ParseSettings(Crlf(c.text));
    EXPECT_EQ(crlf.Actions, lf.Actions);
    EXPECT_EQ(crlf.Stop, lf.Stop);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsParse, testing::ValuesIn(ParseCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

// ---- Apply ------------------------------------------------------------------

TEST(SettingsApply, DefaultFileGivesTheStartState) {
    Models m = Varied();
    m.Load(DefaultFile);
    ExpectSameModels(m, Models());
}

TEST(SettingsApply, SaveThenLoadGivesTheSameModels) {
    const Models saved = Varied();
    Models loaded;
    loaded.Load(saved.Text());
    ExpectSameModels(loaded, saved);
}

TEST(SettingsApply, SavingALoadedFileGivesTheFixedForm) {
    Models m;
    m.Load("; my pad\nCTRL=2\nfoo bar\nY2 Mode=DIGITAL Par1=9 Par2=1\n07 But=3\nCTRL=1\nX1 Par1=2 Par2=1 "
           "Mode=LOG\n");
    Models expected;
    expected.Y2.SetDigital(9, 1);
    expected.Buttons.SetButton(7, 3);
    expected.X1.SetLog(2, 1);
    ExpectSameModels(m, expected);
}

TEST(SettingsApply, LoadingTwiceEqualsLoadingOnce) {
    const std::string text = Varied().Text() + "X1 Mode=LOG LINEAR Par1=7 Par2=2\nCTRL=1\n05 But=5\n";
    Models once = Varied(), twice = Varied();
    once.Load(text);
    twice.Load(text);
    twice.Load(text);
    ExpectSameModels(twice, once);
}

TEST(SettingsApply, AxisParametersAreLimitedLikeTheScrollBars) {
    const struct {
        int par1, par2, limited1, limited2;
    } cases[] = {{150, 40, 100, 30}, {-5, -1, 0, 0}, {INT_MAX, INT_MIN, 100, 0}, {100, 30, 100, 30}};
    for (const auto& c : cases) {
        Models m;
        m.Apply({AxisAction{SettingsAxis::Y1, "SQUARE", c.par1, c.par2}});
        AxisCtrl expected(2);
        expected.SetSquare(c.limited1, c.limited2);
        EXPECT_EQ(m.Y1.Mode, "SQUARE");
        EXPECT_EQ(m.Y1.Par1, c.limited1) << c.par1;
        EXPECT_EQ(m.Y1.Par2, c.limited2) << c.par2;
        EXPECT_EQ(m.Y1.Table, expected.Table);
    }
}

TEST(SettingsApply, EachAxisActionReachesItsOwnAxis) {
    Models m;
    m.Apply({AxisAction{SettingsAxis::X1, "DIGITAL", 1, 0}, AxisAction{SettingsAxis::Y1, "DIGITAL", 2, 0},
             AxisAction{SettingsAxis::X2, "DIGITAL", 3, 0}, AxisAction{SettingsAxis::Y2, "DIGITAL", 4, 0}});
    EXPECT_EQ(m.X1.Par1, 1);
    EXPECT_EQ(m.Y1.Par1, 2);
    EXPECT_EQ(m.X2.Par1, 3);
    EXPECT_EQ(m.Y2.Par1, 4);
}

TEST(SettingsApply, ModeTextThatIsNoModeNameChangesNothing) {
    for (const char* mode : {"linear", "LOG LINEAR ", "LOGLINEAR", "LIN", "", " LINEAR"}) {
        Models m = Varied();
        m.Apply({AxisAction{SettingsAxis::X1, mode, 1, 1}});
        ExpectSameModels(m, Varied());
    }
}

TEST(SettingsApply, LogLinearKeepsThePreviousTable) {
    Models m;
    m.X1.SetSquare(30, 5);
    const auto table = m.X1.Table;
    m.Load("X1 Mode=LOG LINEAR Par1=5 Par2=3\n");
    EXPECT_EQ(m.X1.Mode, "LOG LINEAR");
    EXPECT_EQ(m.X1.Par1, 5);
    EXPECT_EQ(m.X1.Par2, 3);
    EXPECT_EQ(m.X1.Table, table);
}

TEST(SettingsApply, OutOfRangeButtonAndSfxValuesChangeNothing) {
    Models m = Varied();
    m.Load("16 But=3\n03 But=16\n-1 But=2\n02 But=-1\nSFX1=5\nSFX1=0\nSFX2=-3\n");
    ExpectSameModels(m, Varied());
}

TEST(SettingsApply, ControllerAndFirmwareValues) {
    const struct {
        const char* line;
        int type, firmware;
    } cases[] = {{"CTRL=2", 2, 7}, {"CTRL=0", 1, 7}, {"CTRL=7", 1, 7}, {"CTRL=1", 1, 7},
                 {"FW=0", 2, 0},   {"FW=1", 2, 1},   {"FW=5", 2, -1},  {"FW=-1", 2, -1}};
    for (const auto& c : cases) {
        Models m;
        m.Type.SetType(2);
        m.Firmware = 7; // stands for "not touched"
        m.Load(c.line);
        EXPECT_EQ(m.Type.GetType(), c.type) << c.line;
        EXPECT_EQ(m.Firmware, c.firmware) << c.line;
    }
}

TEST(SettingsApply, ButtonLineWithoutNumberSetsButtonZero) {
    Models m;
    m.Load("But=9\n5 But=4\n");
    EXPECT_EQ(m.Buttons.GetButton(0), 9);
    EXPECT_EQ(m.Buttons.GetButton(5), 4);
}

TEST(SettingsApply, StoppedLoadKeepsWhatCameBefore) {
    Models m;
    m.Load("CTRL=2\nX1 Mode=SQUARE Par1=5 Par2=1\nY1 Mode=SQUARE Par1=5\nFW=1\n");
    EXPECT_EQ(m.Type.GetType(), 2);
    EXPECT_EQ(m.X1.Mode, "SQUARE");
    EXPECT_EQ(m.Y1.Mode, "LINEAR");
    EXPECT_EQ(m.Firmware, 0);
}

// What a target is handed: the window's target sees the same decisions as the
// model-only one, only the axis step differs.
TEST(SettingsApply, TargetGetsLimitedAxisValuesAndOneRefreshPerViewChange) {
    ButtonCtrl buttons;
    CtrlCtrl type;
    std::vector<std::string> calls;
    const SettingsTarget target{
        buttons,
        type,
        [&calls](SettingsAxis axis, const std::string& mode, int par1, int par2) {
            calls.push_back("axis " + std::to_string(static_cast<int>(axis)) + " '" + mode + "' " +
                            std::to_string(par1) + " " + std::to_string(par2));
        },
        [&calls] { calls.push_back("buttons"); },
        [&calls](int entry) { calls.push_back("controller " + std::to_string(entry)); },
        [&calls](int index) { calls.push_back("firmware " + std::to_string(index)); },
    };
    ApplySettings(ParseSettings("Y2 Mode=linear Par1=500 Par2=-4\n03 But=7\nSFX1=2\nCTRL=2\nCTRL=9\n"
                                "FW=1\nFW=3\n17 But=1\n")
                      .Actions,
                  target);
    const std::vector<std::string> expected{
        "axis 3 'linear' 100 0", "buttons", "controller 1", "controller 0", "firmware 1",
        "firmware -1",           "buttons"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(buttons.GetButton(3), 7);
    EXPECT_EQ(buttons.GetSfx(0), 2);
    EXPECT_EQ(type.GetType(), CtrlCtrl::DualShock);
}

TEST(SettingsApply, FileAppliesWhatCameBeforeTheStopAndSaysWhere) {
    const testfiles::TempDir folder;
    const std::filesystem::path file = folder.Path / "apply-file.cfg";
    std::ofstream(file, std::ios::binary) << "CTRL=2\r\nX1 Mode=LOG Par1=3\r\nFW=1\r\n";
    Models m;
    const SettingsTarget target{
        m.Buttons,
        m.Type,
        [&m](SettingsAxis, const std::string& mode, int par1, int par2) { m.X1.SetMode(mode, par1, par2); },
        {},
        {},
        [&m](int index) { m.Firmware = index; }};
    const auto stop = ApplySettingsFile(file.string(), target);
    ASSERT_TRUE(stop);
    EXPECT_EQ(*stop, (SettingsStop{2, StopReason::MissingPar2}));
    EXPECT_EQ(m.Type.GetType(), CtrlCtrl::Potis);
    EXPECT_EQ(m.Firmware, 0);
}

TEST(SettingsStopMessage, NamesFileLineAndReason) {
    const std::string message = SettingsStopMessage("/home/u/pad.cfg", {12, StopReason::MissingMode});
    EXPECT_NE(message.find("\"/home/u/pad.cfg\""), std::string::npos) << message;
    EXPECT_NE(message.find("line 12"), std::string::npos) << message;
    EXPECT_NE(message.find("\"Mode=\""), std::string::npos) << message;
}

// ---- Files ------------------------------------------------------------------

class SettingsFile : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "vemo_settings_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    static void Write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static struct stat Stat(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Names of the entries of the test folder.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    void Save(const std::string& path, const Models& m, const FileWriter& writer = {}) {
        SaveSettings(path, m.X1, m.X2, m.Y1, m.Y2, m.Buttons, m.Type, m.Firmware, writer);
    }
    // Runs the save that must fail; returns its message.
    std::string FailingSave(const std::string& path, const FileWriter& writer = {}) {
        try {
            Save(path, Varied(), writer);
        } catch (const ESettingsSave& e) {
            return e.Message();
        }
        ADD_FAILURE() << "save of " << path << " did not fail";
        return {};
    }

    static void ExpectNamesFileAndReason(const std::string& message, const std::string& path, int error) {
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find(std::strerror(error)), std::string::npos) << message;
    }

    static constexpr fs::perms ReadOnly =
        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    static constexpr fs::perms Writable =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    static constexpr fs::perms Traversable =
        fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

    fs::path dir_;
};

TEST_F(SettingsFile, SaveOverAnExistingFileReplacesItWhole) {
    const std::string path = Path("pad.cfg");
    Write(path, Models().Text() + std::string(5000, 'x'));
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    Save(path, Varied());
    EXPECT_EQ(Read(path), Varied().Text());
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Entries(), std::vector<std::string>{"pad.cfg"});
}

TEST_F(SettingsFile, SaveThroughALinkReplacesItsTarget) {
    const std::string target = Path("real.cfg"), link = Path("link.cfg");
    Write(target, "old");
    fs::create_symlink(target, link);
    Save(link, Varied());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(target), Varied().Text());
}

TEST_F(SettingsFile, ShortWritesAreContinued) {
    const std::string path = Path("pad.cfg");
    const FileWriter oneByteAtATime = [](int fd, const char* data, std::size_t) {
        return ::write(fd, data, 1);
    };
    Save(path, Varied(), oneByteAtATime);
    EXPECT_EQ(Read(path), Varied().Text());
}

TEST_F(SettingsFile, WriteErrorMidFileLeavesTheOldFileAsItWas) {
    const std::string path = Path("pad.cfg");
    const std::string old = Models().Text() + "; hand-made\n";
    Write(path, old);
    std::size_t written = 0;
    const FileWriter diskFullAfter40 = [&written](int fd, const char* data, std::size_t size) -> long {
        if (written >= 40) {
            errno = ENOSPC;
            return -1;
        }
        const long n = ::write(fd, data, std::min<std::size_t>(size, 40 - written));
        written += static_cast<std::size_t>(n);
        return n;
    };
    ExpectNamesFileAndReason(FailingSave(path, diskFullAfter40), path, ENOSPC);
    EXPECT_EQ(written, 40u);
    EXPECT_EQ(Read(path), old);
    EXPECT_EQ(Entries(), std::vector<std::string>{"pad.cfg"}); // no temporary file left behind
}

TEST_F(SettingsFile, SaveIntoAMissingFolderFails) {
    const std::string path = Path("missing/pad.cfg");
    ExpectNamesFileAndReason(FailingSave(path), path, ENOENT);
    EXPECT_TRUE(Entries().empty());
}

TEST_F(SettingsFile, SaveOverAFolderFailsAndLeavesIt) {
    const std::string path = Path("pad.cfg");
    fs::create_directory(path);
    Write(Path("pad.cfg/inside"), "keep");
    ExpectNamesFileAndReason(FailingSave(path), path, EISDIR);
    EXPECT_EQ(Read(Path("pad.cfg/inside")), "keep");
    EXPECT_EQ(Entries(), std::vector<std::string>{"pad.cfg"});
}

TEST_F(SettingsFile, ReadOnlyFileInReadOnlyFolderIsLeftAsItWas) {
    const std::string path = Path("pad.cfg");
    Write(path, "old");
    fs::permissions(path, ReadOnly);
    fs::permissions(dir_, ReadOnly | Traversable);
    testutil::AsUnprivilegedUser([&] { ExpectNamesFileAndReason(FailingSave(path), path, EACCES); });
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(Entries(), std::vector<std::string>{"pad.cfg"});
}

TEST_F(SettingsFile, ReadOnlyFolderWithWritableFileIsWrittenInPlace) {
    const std::string path = Path("pad.cfg");
    Write(path, std::string(5000, 'x'));
    // The saving user's own file: only that is written in place.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), testutil::Nobody, testutil::NoGroup), 0);
    }
    fs::permissions(path, ReadOnly | Writable);
    fs::permissions(dir_, ReadOnly | Traversable);
    testutil::AsUnprivilegedUser([&] { Save(path, Varied()); });
    EXPECT_EQ(Read(path), Varied().Text());
    EXPECT_EQ(Entries(), std::vector<std::string>{"pad.cfg"});
}

TEST_F(SettingsFile, ReadOnlyFileInWritableFolderIsLeftAsItWas) {
    const std::string path = Path("pad.cfg");
    Write(path, "old");
    fs::permissions(path, ReadOnly);
    fs::permissions(dir_, fs::perms::all);
    testutil::AsUnprivilegedUser([&] { ExpectNamesFileAndReason(FailingSave(path), path, EACCES); });
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(Entries(), std::vector<std::string>{"pad.cfg"});
}

TEST_F(SettingsFile, PipeWithoutAReaderFailsInsteadOfWaiting) {
    const std::string path = Path("pad.cfg");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const testutil::Deadline deadline(10);
    ExpectNamesFileAndReason(FailingSave(path), path, ENXIO);
    EXPECT_TRUE(fs::is_fifo(path));
}

TEST_F(SettingsFile, FileWithAnotherLinkIsWrittenInPlace) {
    const std::string path = Path("pad.cfg"), other = Path("other.cfg");
    Write(path, std::string(5000, 'x'));
    fs::create_hard_link(path, other);
    const ::ino_t inode = Stat(path).st_ino;
    Save(path, Varied());
    EXPECT_EQ(Read(path), Varied().Text());
    EXPECT_EQ(Read(other), Varied().Text());
    EXPECT_EQ(Stat(path).st_ino, inode);
    EXPECT_EQ(Stat(path).st_nlink, 2u);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"other.cfg", "pad.cfg"}));
}

TEST_F(SettingsFile, SaveFileAtomicallyWritesAnyTextOrThrowsTheReason) {
    const std::string path = Path("autoload.cfg");
    const std::string text("any\0text\n", 9);
    vemo::SaveFileAtomically(path, text);
    EXPECT_EQ(Read(path), text);
    try {
        vemo::SaveFileAtomically(Path("missing/autoload.cfg"), text);
        ADD_FAILURE() << "saved into a missing folder";
    } catch (const vemo::EFileSave& e) {
        EXPECT_EQ(e.Error, ENOENT);
        EXPECT_EQ(e.Message(), std::strerror(ENOENT));
    }
}

// ---- File names -------------------------------------------------------------

struct NameCase {
    const char* name;
    std::size_t length; // of the file name
    bool exists;
    int error; // what a plain open(O_CREAT) of that name gives, 0 for none
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsFileName : public SettingsFile, public testing::WithParamInterface<NameCase> {};

// The temporary file's name does not grow with the file's: any name that the
// folder takes saves.
TEST_P(SettingsFileName, SavesAsFarAsAPlainCreateCould) {
    const NameCase& c = GetParam();
    const std::string path = Path(std::string(c.length, 'n'));
    if (c.exists)
        Write(path, std::string(5000, 'x'));
    if (c.error != 0) {
        ExpectNamesFileAndReason(FailingSave(path), path, c.error);
        EXPECT_TRUE(Entries().empty());
        return;
    }
    Save(path, Varied());
    EXPECT_EQ(Read(path), Varied().Text());
    EXPECT_EQ(Entries(), std::vector<std::string>{std::string(c.length, 'n')});
}

const NameCase NameCases[] = {
    {"new_file_of_250_characters", 250, false, 0},
    {"existing_file_of_250_characters", 250, true, 0},
    {"new_file_of_255_characters", 255, false, 0},
    {"existing_file_of_255_characters", 255, true, 0},
    {"256_characters_are_too_long", 256, false, ENAMETOOLONG},
};

INSTANTIATE_TEST_SUITE_P(Lengths, SettingsFileName, testing::ValuesIn(NameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The temporary file -----------------------------------------------------

// An old file's owner, group and permission bits, and what the file written
// must show while it is written and once it is saved.
struct OwnerCase {
    const char* name;
    bool exists;
    ::mode_t mode;    // of the old file; of the saved file when new (umask 027)
    bool nobodysFile; // the old file belongs to nobody:nogroup (made as root)
    ::mode_t whileWritten;
};

void PrintTo(const OwnerCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsTemporary : public SettingsFile, public testing::WithParamInterface<OwnerCase> {
protected:
    // What the file being written looked like at the first write.
    struct Seen {
        struct stat st {};
        fs::path name;
    };
    static FileWriter Observer(std::optional<Seen>& seen) {
        return [&seen](int fd, const char* data, std::size_t size) {
            if (!seen) {
                seen.emplace();
                ::fstat(fd, &seen->st);
                seen->name = fs::read_symlink("/proc/self/fd/" + std::to_string(fd));
            }
            return ::write(fd, data, size);
        };
    }
};

TEST_P(SettingsTemporary, HasTheOldOwnerAndModeBeforeTheFirstByte) {
    const OwnerCase& c = GetParam();
    if (c.nobodysFile && ::geteuid() != 0)
        GTEST_SKIP() << "only root can make a file of another user";
    if (c.exists && (c.mode & 0200) == 0 && ::geteuid() != 0)
        GTEST_SKIP() << "only root may replace a file without write permission (a plain user's save is refused)";
    const std::string path = Path("pad.cfg");
    ::ino_t oldInode = 0;
    ::uid_t uid = ::geteuid();
    ::gid_t gid = ::getegid();
    if (c.exists) {
        Write(path, std::string(5000, 'x'));
        if (c.nobodysFile) {
            uid = testutil::Nobody;
            gid = testutil::NoGroup;
            ASSERT_EQ(::chown(path.c_str(), uid, gid), 0);
        }
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        oldInode = Stat(path).st_ino;
    }

    std::optional<Seen> seen;
    const ::mode_t umask = ::umask(027);
    Save(path, Varied(), Observer(seen));
    ::umask(umask);

    ASSERT_TRUE(seen);
    EXPECT_NE(seen->st.st_ino, oldInode); // a new file, not the old one
    EXPECT_EQ(seen->name.parent_path(), fs::canonical(dir_));
    EXPECT_EQ(seen->name.filename().string().size(), 12u) << seen->name;
    EXPECT_EQ(seen->st.st_mode & 07777, c.whileWritten);
    EXPECT_EQ(seen->st.st_uid, uid);
    EXPECT_EQ(seen->st.st_gid, gid);

    const struct stat saved = Stat(path);
    EXPECT_EQ(saved.st_ino, seen->st.st_ino);
    EXPECT_EQ(saved.st_mode & 07777, c.mode);
    EXPECT_EQ(saved.st_uid, uid);
    EXPECT_EQ(saved.st_gid, gid);
    EXPECT_EQ(Read(path), Varied().Text());
    EXPECT_EQ(Entries(), std::vector<std::string>{"pad.cfg"});
}

const OwnerCase OwnerCases[] = {
    {"new_file_is_0600_until_saved", false, 0640, false, 0600},
    {"old_file_0640", true, 0640, false, 0640},
    {"old_file_0604", true, 0604, false, 0604},
    {"old_file_0400", true, 0400, false, 0400},
    {"set_user_ID_bit_outlives_the_change_of_owner", true, 04750, true, 04750},
    {"file_of_another_user", true, 0644, true, 0644},
};

INSTANTIATE_TEST_SUITE_P(Owners, SettingsTemporary, testing::ValuesIn(OwnerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The old file's owner or group is one the saving user cannot give a new
// file: the user's own file is written in place and keeps its group; another
// user's file is not written at all.
struct ForeignCase {
    const char* name;
    ::uid_t uid;
    ::gid_t gid;
    bool inPlace; // else refused (EPERM), the old text kept
};

void PrintTo(const ForeignCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsForeignFile : public SettingsFile, public testing::WithParamInterface<ForeignCase> {};

TEST_P(SettingsForeignFile, IsWrittenInPlaceOnlyWhenItIsTheUsersOwn) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make a file of another user";
    const ForeignCase& c = GetParam();
    const std::string path = Path("pad.cfg");
    const std::string old(5000, 'x');
    Write(path, old);
    ASSERT_EQ(::chown(path.c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    fs::permissions(dir_, fs::perms::all);
    const ::ino_t inode = Stat(path).st_ino;
    testutil::AsUnprivilegedUser([&] {
        if (c.inPlace) {
            Save(path, Varied());
        } else {
            EXPECT_EQ(FileSave(path, Varied().Text()).Error, EPERM);
        }
    });
    const struct stat saved = Stat(path);
    EXPECT_EQ(saved.st_ino, inode);
    EXPECT_EQ(saved.st_uid, c.uid);
    EXPECT_EQ(saved.st_gid, c.gid);
    EXPECT_EQ(saved.st_mode & 07777, 0666u);
    EXPECT_EQ(Read(path), c.inPlace ? Varied().Text() : old);
    EXPECT_EQ(Entries(), std::vector<std::string>{"pad.cfg"});
}

const ForeignCase ForeignCases[] = {
    {"owner_and_group_of_another_user", 0, 0, false},
    {"own_file_of_a_group_the_user_is_not_in", testutil::Nobody, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Owners, SettingsForeignFile, testing::ValuesIn(ForeignCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The temporary file cannot be made. Only a folder that refuses it for lack
// of permission leads to a write in place; every other reason fails the save
// before the old file is touched.
struct CreateCase {
    const char* name;
    int error;
    bool exists;
    bool inPlace;
};

void PrintTo(const CreateCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsNoTemporary : public SettingsFile, public testing::WithParamInterface<CreateCase> {};

TEST_P(SettingsNoTemporary, FailsWithItsReasonOrWritesInPlace) {
    const CreateCase& c = GetParam();
    const std::string path = Path("pad.cfg");
    const std::string old = Models().Text() + "; hand-made\n";
    ::ino_t inode = 0;
    if (c.exists) {
        Write(path, old);
        inode = Stat(path).st_ino;
    }
    FileCalls calls;
    calls.CreateTemporary = [&c](int, char*) {
        errno = c.error;
        return -1;
    };
    const std::string text = Varied().Text();
    const int error = FileSave(path, text, calls).Error;
    if (c.inPlace) {
        EXPECT_EQ(error, 0) << std::strerror(error);
        EXPECT_EQ(Read(path), text);
        EXPECT_EQ(Stat(path).st_ino, inode);
    } else {
        EXPECT_EQ(error, c.error) << std::strerror(error);
        if (c.exists) {
            EXPECT_EQ(Read(path), old);
        }
        EXPECT_EQ(Entries(), c.exists ? std::vector<std::string>{"pad.cfg"} : std::vector<std::string>{});
    }
}

const CreateCase CreateCases[] = {
    {"no_space_left", ENOSPC, true, false},
    {"quota_exceeded", EDQUOT, true, false},
    {"too_many_open_files", EMFILE, true, false},
    {"too_many_open_files_in_the_system", ENFILE, true, false},
    {"name_too_long", ENAMETOOLONG, true, false},
    {"read_only_file_system", EROFS, true, false},
    {"folder_refuses_EACCES", EACCES, true, true},
    {"folder_refuses_EPERM", EPERM, true, true},
    {"folder_refuses_and_no_file", EACCES, false, false},
};

INSTANTIATE_TEST_SUITE_P(Reasons, SettingsNoTemporary, testing::ValuesIn(CreateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Load -----------------------------------------------------------------

TEST_F(SettingsFile, SavedFileLoadsBack) {
    const std::string path = Path("pad.cfg");
    Save(path, Varied());
    Models m;
    const ParsedSettings parsed = ParseSettingsFile(path);
    EXPECT_FALSE(parsed.Stop);
    m.Apply(parsed.Actions);
    ExpectSameModels(m, Varied());
}

TEST_F(SettingsFile, UnreadableFileThrowsWithNameAndReason) {
    const struct {
        std::string path;
        int error;
    } cases[] = {{Path("none.cfg"), ENOENT}, {dir_.string(), EISDIR}};
    for (const auto& c : cases) {
        try {
            ParseSettingsFile(c.path);
            ADD_FAILURE() << c.path << " loaded";
        } catch (const ESettingsLoad& e) {
            ExpectNamesFileAndReason(e.Message(), c.path, c.error);
        }
    }
}

} // namespace
