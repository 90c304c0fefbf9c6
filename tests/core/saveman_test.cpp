/*
 * Tests the reading and writing of pad settings as text, from single number tokens up to files on
 * disk. Text goes through ParseSettings, which yields a list of actions and perhaps a stop;
 * applying those actions changes a set of axis, button, controller and firmware values, and saving
 * turns such a set back into text in one fixed form. Parse cases sit in a table that two
 * parameterized tests share, while the apply and file tests compare whole Models objects, so an
 * unwanted change to another field shows up too. Expected text is written with LF here and
 * converted where the CRLF of the saved form matters.
 */
#include "buttons/Buttonctrl.h"
#include "controller/Ctrlctrl.h"
#include "curves/Axisctrl.h"
#include "settings/Saveman.h"
#include "settings/SettingsFormat.h"
#include "settings/SettingsLoad.h"

#include "FirmwareFiles.h"
#include "SettingsFixture.h"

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
#include <variant>

// Readable failure output for the action list.
void PrintTo(const AxisAction& a, std::ostream* os) {
    *os << "Axis{" << static_cast<int>(a.Axis) << ", \"" << a.Mode << "\", " << a.Par1 << ", " << a.Par2
        << "}";
}
// GoogleTest finds these overloads by argument-dependent lookup, so they stand outside the unnamed
// namespace. LoadHearsEachLineAsAppliedWithTheSetAfterIt also builds its strings with them and
// compares the exact text, so a change of format here needs the same change in its expected list.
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
void PrintTo(const CalibrationAction& a, std::ostream* os) {
    *os << "Calibration{" << static_cast<int>(a.Axis) << ", " << a.Calibration.Min << ", "
        << a.Calibration.Centre << ", " << a.Calibration.Max << ", " << a.Calibration.DeadZone << "}";
}
void PrintTo(const SettingsStop& s, std::ostream* os) {
    *os << "Stop{line " << s.Line << ", reason " << static_cast<int>(s.Reason) << "}";
}

namespace {

namespace fs = std::filesystem;
using Actions = std::vector<SettingsAction>;
using settingstest::ExpectSameModels;
using settingstest::Models;
using settingstest::SettingsFile;
using settingstest::Varied;

// Puts a CR before each LF without looking at what precedes it, so the input must be pure LF text:
// "a\r\n" would become "a\r\r\n".
std::string Crlf(std::string_view lfText) {
    std::string out;
    for (char c : lfText) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// The start state as saved, but with LF line ends. The format test converts it with Crlf before
// comparing bytes, while the apply test loads it as it stands.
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

// Each axis gets its own mode and parameter pair, so two axes swapped on the way to the file can't
// go unnoticed. The find strings span line ends, which pins the neighbouring lines as well as the
// values.
TEST(SettingsFormat, WritesWhatTheModelsHoldInTheFixedOrder) {
    Models m;
    m.X1.SetLogLinear(5, 3);
    m.Y1.SetDigital(1, 2);
    m.X2.SetSquare(3, 4);
    m.Y2.SetLog(6, 7);
    m.Buttons.SetButton(3, 12);
    m.Buttons.SetSfx(1, 4);
    m.Controller.SetType(2);
    m.FirmwareIndex = -1;
    const std::string text = m.Text();
    // Argument order X1, X2, Y1, Y2; line order X1, Y1, X2, Y2.
    EXPECT_NE(text.find(";\r\nX1 Mode=LOG LINEAR Par1=5 Par2=3\r\n"
                        "Y1 Mode=DIGITAL Par1=1 Par2=2\r\n"
                        "X2 Mode=SQUARE Par1=3 Par2=4\r\n"
                        "Y2 Mode=LOG Par1=6 Par2=7\r\n00 But=0\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\n03 But=12\r\n"), std::string::npos);
    // SetSfx counts from 0 and the file from 1, so SetSfx(1, 4) appears as SFX2=4 while SFX1 keeps
    // its 1. A firmware index of -1 is written as it is.
    EXPECT_NE(text.find("\r\n15 But=15\r\nSFX1=1\r\nSFX2=4\r\nCTRL=2\r\nFW=-1\r\n"), std::string::npos);
    // "FW=-1\r\n" is 7 characters long, so this holds only if nothing follows the firmware line.
    EXPECT_EQ(text.size(), text.rfind("FW=-1\r\n") + 7);
}

// ---- Numbers ----------------------------------------------------------------

TEST(SettingsNumber, ReadsLikeAtolAndSaturates) {
    // The rules behind the values: leading white space is skipped, one sign is accepted, and
    // reading ends at the first character that is no digit, so "9x5" gives 9 and "--1" gives 0.
    // Text without a number gives 0 rather than an error. The pairs around INT_MAX and INT_MIN
    // test the last value that fits and the first that doesn't.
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
    // Also becomes part of the test name once punctuation and blanks are replaced, so two names
    // must differ in more than those; GoogleTest rejects duplicates.
    const char* name;
    std::string text;
    // For a case that stops, only the actions of the lines before the stop.
    Actions actions;
    // Empty when the parser reaches the end of the text. Line counts from 1 and includes comment
    // lines.
    std::optional<SettingsStop> stop;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

// Must be defined before ParseCases, whose initializer reads it: within one source file such
// objects are initialized from top to bottom.
const std::string LongJunk(300, 'z');

// Par1= marks an axis line and wins over But= and CTRL= on the same line. Such a line needs Par2=,
// Mode= and an axis name, and lacking one ends the parse, whereas unknown lines are passed over.
// Keys are found by a fixed test order, not by position: "Y1 ... X2" yields X2 because X2 is
// tested before Y1. A number token ends at a blank, so "CTRL= 2" reads 0. Values out of range pass
// through unchanged, as limiting them belongs to the apply step.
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

// Guards against a CR left on the last token. In the case with the mode last, "Mode=LOG
// LINEAR\r\n" must still give "LOG LINEAR", since a mode name with an extra character would match
// nothing when applied. Stops must also name the same line.
TEST_P(SettingsParse, LfAndCrLfReadAlike) {
    const ParseCase& c = GetParam();
    const ParsedSettings lf = ParseSettings(c.text);
    const ParsedSettings crlf = ParseSettings(Crlf(c.text));
    EXPECT_EQ(crlf.Actions, lf.Actions);
    EXPECT_EQ(crlf.Stop, lf.Stop);
}

// GoogleTest allows only letters, digits and underscores in these names, so "stop: no Par2="
// becomes "stop__no_Par2_".
INSTANTIATE_TEST_SUITE_P(Cases, SettingsParse, testing::ValuesIn(ParseCases), [](const auto& info) {
    std::string name = info.param.name;
    // Taken by reference, since the loop rewrites the name in place. The cast below is needed
    // because std::isalnum is undefined for negative char values.
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

// ---- Apply ------------------------------------------------------------------

TEST(SettingsApply, DefaultFileGivesTheStartState) {
    // A Models already in the start state would pass even if Load did nothing, so the test begins
    // from Varied().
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
    // CTRL=2 is overridden by the later CTRL=1, which is the start value, so the controller needs
    // no line in the expected set. The comment and the unknown line leave no trace, and the order
    // of keys and lines doesn't matter.
    m.Load("; my pad\nCTRL=2\nfoo bar\nY2 Mode=DIGITAL Par1=9 Par2=1\n07 But=3\nCTRL=1\nX1 Par1=2 Par2=1 "
           "Mode=LOG\n");
    Models expected;
    expected.Y2.SetDigital(9, 1);
    expected.Buttons.SetButton(7, 3);
    expected.X1.SetLog(2, 1);
    ExpectSameModels(m, expected);
}

TEST(SettingsApply, LoadingTwiceEqualsLoadingOnce) {
    // The added lines set X1, the controller and button 5 again within the same text, so later
    // lines must win on each pass. LOG LINEAR is the delicate one: it keeps the table of the mode
    // before it, so its result depends on what was applied earlier.
    const std::string text = Varied().Text() + "X1 Mode=LOG LINEAR Par1=7 Par2=2\nCTRL=1\n05 But=5\n";
    Models once = Varied(), twice = Varied();
    once.Load(text);
    twice.Load(text);
    twice.Load(text);
    ExpectSameModels(twice, once);
}

// Par1 is held to 0..100 and Par2 to 0..30, so 150 and 40 become 100 and 30, and negative values
// become 0. The last case, already at both upper limits, must pass unchanged.
TEST(SettingsApply, AxisParametersAreLimitedLikeTheScrollBars) {
    const struct {
        int par1, par2, limited1, limited2;
    } cases[] = {{150, 40, 100, 30}, {-5, -1, 0, 0}, {INT_MAX, INT_MIN, 100, 0}, {100, 30, 100, 30}};
    for (const auto& c : cases) {
        Models m;
        m.Apply({AxisAction{SettingsAxis::Y1, "SQUARE", c.par1, c.par2}});
        // Built from the limited values, so the table comparison shows that the curve is computed
        // after limiting and not from the raw numbers.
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
    // A different Par1 for each axis makes any mix-up visible, notably of Y1 and X2, whose places
    // differ between the file order and the argument order.
    m.Apply({AxisAction{SettingsAxis::X1, "DIGITAL", 1, 0}, AxisAction{SettingsAxis::Y1, "DIGITAL", 2, 0},
             AxisAction{SettingsAxis::X2, "DIGITAL", 3, 0}, AxisAction{SettingsAxis::Y2, "DIGITAL", 4, 0}});
    EXPECT_EQ(m.X1.Par1, 1);
    EXPECT_EQ(m.Y1.Par1, 2);
    EXPECT_EQ(m.X2.Par1, 3);
    EXPECT_EQ(m.Y2.Par1, 4);
}

// Mode names match exactly, including case and blanks; a mismatch leaves the parameters alone too.
// The actions are applied directly because the parser would drop the blank at the end of "LOG
// LINEAR ".
TEST(SettingsApply, ModeTextThatIsNoModeNameChangesNothing) {
    for (const char* mode : {"linear", "LOG LINEAR ", "LOGLINEAR", "LIN", "", " LINEAR"}) {
        Models m = Varied();
        m.Apply({AxisAction{SettingsAxis::X1, mode, 1, 1}});
        ExpectSameModels(m, Varied());
    }
}

TEST(SettingsApply, LogLinearKeepsThePreviousTable) {
    Models m;
    // Gives X1 a square curve first, so the load has an earlier table to keep. Mode and parameters
    // change to the new values while the table stays that of the square curve.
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
    // Button number and mapping must both lie in 0..15, and an SFX value in 1..4. Each line breaks
    // one of these limits and is ignored without ending the load.
    m.Load("16 But=3\n03 But=16\n-1 But=2\n02 But=-1\nSFX1=5\nSFX1=0\nSFX2=-3\n");
    ExpectSameModels(m, Varied());
}

// Unlike buttons and SFX, a bad value here isn't ignored: any CTRL value shown other than 2 gives
// type 1, and a firmware value other than 0 or 1 gives -1.
TEST(SettingsApply, ControllerAndFirmwareValues) {
    const struct {
        const char* line;
        int type, firmware;
    } cases[] = {{"CTRL=2", 2, 7}, {"CTRL=0", 1, 7}, {"CTRL=7", 1, 7}, {"CTRL=1", 1, 7},
                 {"FW=0", 2, 0},   {"FW=1", 2, 1},   {"FW=5", 2, -1},  {"FW=-1", 2, -1}};
    for (const auto& c : cases) {
        Models m;
        // Starts at 2 so that a fall back to type 1 can be told from a line that changed nothing.
        m.Controller.SetType(2);
        m.FirmwareIndex = 7; // stands for "not touched"
        m.Load(c.line);
        EXPECT_EQ(m.Controller.GetType(), c.type) << c.line;
        EXPECT_EQ(m.FirmwareIndex, c.firmware) << c.line;
    }
}

TEST(SettingsApply, ButtonLineWithoutNumberSetsButtonZero) {
    Models m;
    // The button number is read from the start of the line; "But" holds no digits and therefore
    // reads as 0.
    m.Load("But=9\n5 But=4\n");
    EXPECT_EQ(m.Buttons.GetButton(0), 9);
    EXPECT_EQ(m.Buttons.GetButton(5), 4);
}

TEST(SettingsApply, StoppedLoadKeepsWhatCameBefore) {
    Models m;
    // The third line lacks Par2=, so the load ends there. The first two lines stay applied, with
    // no rollback, while Y1 and the firmware index keep their start values because FW=1 is never
    // reached.
    m.Load("CTRL=2\nX1 Mode=SQUARE Par1=5 Par2=1\nY1 Mode=SQUARE Par1=5\nFW=1\n");
    EXPECT_EQ(m.Controller.GetType(), 2);
    EXPECT_EQ(m.X1.Mode, "SQUARE");
    EXPECT_EQ(m.Y1.Mode, "LINEAR");
    EXPECT_EQ(m.FirmwareIndex, 0);
}

// What a load hands to the one who listens: each line as applied (the axis
// values limited like the bars), in file order, with the set right after it.
TEST(SettingsApply, LoadHearsEachLineAsAppliedWithTheSetAfterIt) {
    std::vector<std::string> heard;
    SettingsLoadOptions options;
    // Holds heard by reference, so heard must outlive the load that calls it.
    options.Applied = [&heard](const SettingsAction& applied, const vemo::ParameterSet& after) {
        std::string line = std::visit(
            [](const auto& a) {
                // std::visit compiles this body for every alternative of SettingsAction, so a new
                // kind of action needs its own PrintTo overload.
                std::ostringstream out;
                PrintTo(a, &out);
                return out.str();
            },
            applied);
        heard.push_back(line + " -> button 3: " + std::to_string(after.Buttons.GetButton(3)) +
                        ", sfx1: " + std::to_string(after.Buttons.GetSfx(0)) +
                        ", type: " + std::to_string(after.Controller.GetType()) +
                        ", fw: " + std::to_string(after.FirmwareIndex) + ", Y2: " + after.Y2.Mode + " " +
                        std::to_string(after.Y2.Par1));
    };
    // The lines cover both accepted and refused values. "linear" is no mode name and 17 is no
    // button, so those lines leave the set as it was, yet they are still reported.
    const LoadedParameterSet loaded =
        LoadParameterSet("s.cfg",
                         "Y2 Mode=linear Par1=500 Par2=-4\nY2 Mode=DIGITAL Par1=500 Par2=-4\n03 But=7\n"
                         "SFX1=2\nCTRL=2\nCTRL=9\nFW=1\nFW=3\n17 But=1\n",
                         options);
    // Only axis numbers are reported after limiting: 500 and -4 arrive as 100 and 0. Controller{9}
    // and Firmware{3} keep the number from the file, and the fallback shows only in the set behind
    // the arrow, as type 1 and fw -1.
    const std::vector<std::string> expected{
        "Axis{3, \"linear\", 100, 0} -> button 3: 3, sfx1: 1, type: 1, fw: 0, Y2: LINEAR 0",
        "Axis{3, \"DIGITAL\", 100, 0} -> button 3: 3, sfx1: 1, type: 1, fw: 0, Y2: DIGITAL 100",
        "Button{3, 7} -> button 3: 7, sfx1: 1, type: 1, fw: 0, Y2: DIGITAL 100",
        "Sfx{0, 2} -> button 3: 7, sfx1: 2, type: 1, fw: 0, Y2: DIGITAL 100",
        "Controller{2} -> button 3: 7, sfx1: 2, type: 2, fw: 0, Y2: DIGITAL 100",
        "Controller{9} -> button 3: 7, sfx1: 2, type: 1, fw: 0, Y2: DIGITAL 100",
        "Firmware{1} -> button 3: 7, sfx1: 2, type: 1, fw: 1, Y2: DIGITAL 100",
        "Firmware{3} -> button 3: 7, sfx1: 2, type: 1, fw: -1, Y2: DIGITAL 100",
        "Button{17, 1} -> button 3: 7, sfx1: 2, type: 1, fw: -1, Y2: DIGITAL 100"};
    EXPECT_EQ(heard, expected);
    // Lines that changed nothing count as well, so all nine are included.
    EXPECT_EQ(loaded.SettingLines, expected.size());
    EXPECT_TRUE(loaded.Notes.empty()) << "notes only when asked for";
}

TEST(SettingsApply, FileAppliesWhatCameBeforeTheStopAndSaysWhere) {
    const testfiles::TempDir folder;
    const std::filesystem::path file = folder.Path / "apply-file.cfg";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load. Binary mode keeps the written CRLF from being translated.
    std::ofstream(file, std::ios::binary) << "CTRL=2\r\nX1 Mode=LOG Par1=3\r\nFW=1\r\n";
    const LoadedParameterSet loaded = LoadParameterSetFile(file.string());
    // ASSERT rather than EXPECT, because the next check dereferences the optional.
    ASSERT_TRUE(loaded.Stop);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(*loaded.Stop, (SettingsStop{2, StopReason::MissingPar2}));
    EXPECT_EQ(loaded.File, file.string());
    // The line that caused the stop isn't counted, nor is the one after it.
    EXPECT_EQ(loaded.SettingLines, 1u);
    EXPECT_EQ(loaded.Parameters.Controller.GetType(), CtrlCtrl::Potis);
    EXPECT_EQ(loaded.Parameters.X1.Mode, "LINEAR");
    EXPECT_EQ(loaded.Parameters.FirmwareIndex, 0);
}

// A load starts from the set it is given: what the file does not mention
// keeps its value.
TEST(SettingsApply, LoadStartsFromTheGivenSet) {
    SettingsLoadOptions options;
    options.Start = Varied();
    const LoadedParameterSet loaded =
        LoadParameterSet("s.cfg", "Y1 Mode=DIGITAL Par1=4 Par2=1\nFW=5\n", options);
    // Only Y1 and the firmware index may differ from the given start; FW=5 is out of range and so
    // becomes -1.
    Models expected = Varied();
    expected.Y1.SetDigital(4, 1);
    expected.FirmwareIndex = -1;
    ExpectSameModels(settingstest::ModelsOf(loaded.Parameters), expected);
}

TEST(SettingsStopMessage, NamesFileLineAndReason) {
    // Looks for the quoted path, the line number and the missing key separately, which leaves the
    // wording between them free to change.
    const std::string message = SettingsStopMessage("/home/u/pad.cfg", {12, StopReason::MissingMode});
    EXPECT_NE(message.find("\"/home/u/pad.cfg\""), std::string::npos) << message;
    EXPECT_NE(message.find("line 12"), std::string::npos) << message;
    EXPECT_NE(message.find("\"Mode=\""), std::string::npos) << message;
}

// ---- Load -----------------------------------------------------------------

TEST_F(SettingsFile, SavedFileLoadsBack) {
    const std::string path = Path("pad.cfg");
    Save(path, Varied());
    const LoadedParameterSet loaded = LoadParameterSetFile(path);
    EXPECT_FALSE(loaded.Stop);
    ExpectSameModels(settingstest::ModelsOf(loaded.Parameters), Varied());
}

TEST_F(SettingsFile, ModelByModelSaveWritesWhatTheSetsSaveWrites) {
    const Models m = Varied();
    const std::string bySet = Path("set.cfg"), byModel = Path("models.cfg");
    Save(bySet, m);
    // Arguments go X1, X2, Y1, Y2, although the file lists X1, Y1, X2, Y2.
    SaveSettings(byModel, m.X1, m.X2, m.Y1, m.Y2, m.Buttons, m.Controller, m.FirmwareIndex);
    EXPECT_EQ(Read(byModel), Read(bySet));
    EXPECT_EQ(Read(bySet), m.Text());
}

TEST_F(SettingsFile, UnreadableFileThrowsWithNameAndReason) {
    // Two different failures: a path that doesn't exist, and a directory, which exists but can't
    // be read as a file and reports EISDIR.
    const struct {
        std::string path;
        int error;
    } cases[] = {{Path("none.cfg"), ENOENT}, {dir_.string(), EISDIR}};
    for (const auto& c : cases) {
        try {
            LoadParameterSetFile(c.path);
            // Reached only if the load didn't throw; without it a silent success would pass the
            // test.
            ADD_FAILURE() << c.path << " loaded";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Why(), Reason::Settings);
            ExpectNamesFileAndReason(e.Message(), c.path, c.error);
        }
    }
}

} // namespace
