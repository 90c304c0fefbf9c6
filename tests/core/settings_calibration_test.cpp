// The calibration lines of a settings file: written after the other lines for
// the calibrated axes only, read back to the same set, and the notes of the
// lines a load cannot take.
#include "curves/Axisctrl.h"
#include "parameters/ParameterSet.h"
#include "settings/Saveman.h"
#include "settings/SettingsFormat.h"
#include "settings/SettingsLoad.h"

#include "FirmwareFiles.h"
#include "SettingsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using settingstest::ExpectSameModels;
using settingstest::Models;
using settingstest::Varied;

// Min, Centre, Max and DeadZone, in that order. All four figures differ and the centre is off the
// middle (118 steps above Min, 91 below Max), so two fields swapped on the way through the text
// would show up in a comparison.
const AxisCalibration Worn{22, 140, 231, 2};

// Loads the text directly: "s.cfg" is no file on disk, only the name that the messages put in
// front. Notes are asked for explicitly, because a load without that option returns none. Without
// a start argument the load begins from a default set, in which no axis has a calibration.
LoadedParameterSet LoadWithNotes(std::string_view text, const vemo::ParameterSet& start = {}) {
    SettingsLoadOptions options;
    options.Notes = true;
    options.Start = start;
    return LoadParameterSet("s.cfg", text, options);
}

// Joins line number and wording into one string, such as "2: X1 calibration ignored: Min 200 is
// above Centre 140", so that a single comparison checks position, text and order of the notes
// together.
std::vector<std::string> Described(const std::vector<SettingsNote>& notes) {
    std::vector<std::string> said;
    for (const SettingsNote& note : notes)
        said.push_back(std::to_string(note.Line) + ": " + DescribeSettingsNote(note));
    return said;
}

// Y2 is calibrated before X1, yet the X1 line is expected first: the order comes from the axes,
// not from the calls. Comparing against the plain text plus a suffix also proves that no earlier
// line changes and that X2 and Y1 get no line.
TEST(SettingsCalibration, LinesComeAfterTheOthersInAxisOrderForTheCalibratedAxesOnly) {
    const Models plain = Varied();
    Models calibrated = plain;
    // Set in another order than the lines come.
    ASSERT_TRUE(calibrated.Y2.SetCalibration({0, 0, 255, 0}));
    ASSERT_TRUE(calibrated.X1.SetCalibration(Worn));
    EXPECT_EQ(calibrated.Text(), plain.Text() + "X1 Calibration Min=22 Centre=140 Max=231 DeadZone=2\r\n"
                                                "Y2 Calibration Min=0 Centre=0 Max=255 DeadZone=0\r\n");

    // A calibration taken off again writes the text of a set that never had one.
    calibrated.X1.ClearCalibration();
    calibrated.Y2.ClearCalibration();
    // Cleared must mean absent, not reset to neutral figures: a neutral calibration such as 0,
    // 128, 255, 0 would still write a line.
    EXPECT_EQ(calibrated.Text(), plain.Text());
}

// A reader that knows only the six keys skips the line: it holds none of them.
TEST(SettingsCalibration, TheLineHoldsNoneOfTheOtherKeys) {
    Models m;
    // All four axes are calibrated so that each possible line is searched below. Centre 128 with a
    // dead zone of 255 is an accepted calibration, as the dead zone is not measured against the
    // range.
    for (AxisCtrl* axis : vemo::AxesOf(m))
        ASSERT_TRUE(axis->SetCalibration({0, 128, 255, 255}));
    const std::string text = m.Text();
    // The 6 is the length of "FW=0" with its CR and LF, so the rest starts right after the last
    // ordinary line. This relies on a default set writing firmware 0. Were that line missing, npos
    // + 6 would wrap to 5 and keep nearly the whole text, which the count of four line ends then
    // catches.
    const std::string added = text.substr(text.find("FW=0\r\n") + 6);
    ASSERT_EQ(std::count(added.begin(), added.end(), '\n'), 4) << added;
    for (const char* key : {"Par1=", "But=", "SFX1=", "SFX2=", "CTRL=", "FW="})
        EXPECT_EQ(added.find(key), std::string::npos) << key;
}

// Name serves twice: PrintTo shows it in failure output instead of raw bytes, and the suite uses
// it as the test name suffix. GoogleTest therefore needs it to be unique and made of letters,
// digits or underscores.
struct RoundTripCase {
    const char* Name;
    AxisCalibration Calibration;
    friend void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.Name; }
};

class SettingsCalibrationRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// On each axis alone, and on all four: the same set, its packed tables too.
TEST_P(SettingsCalibrationRoundTrip, SaveThenLoadGivesTheSameSet) {
    const AxisCalibration& calibration = GetParam().Calibration;
    // Five rounds: 0 to 3 calibrate just the axis with that index, and 4 matches no index and
    // stands for all of them.
    for (std::size_t only = 0; only <= 4; ++only) {
        SCOPED_TRACE(only == 4 ? std::string("all axes") : "axis " + std::to_string(only));
        Models saved = Varied();
        // These are pointers into saved, so a calibration set through them is what saved.Text()
        // writes further down.
        const auto axes = vemo::AxesOf(saved);
        for (std::size_t i = 0; i < axes.size(); ++i)
            if (only == 4 || i == only) {
                ASSERT_TRUE(axes[i]->SetCalibration(calibration));
            }
        const LoadedParameterSet loaded = LoadWithNotes(saved.Text());
        EXPECT_FALSE(loaded.Stop);
        // The streamed part is evaluated only when the expectation fails, so front() is not
        // reached with an empty list.
        EXPECT_TRUE(loaded.Notes.empty()) << Described(loaded.Notes).front();
        ExpectSameModels(settingstest::ModelsOf(loaded.Parameters), saved);
        const auto back = vemo::AxesOf(loaded.Parameters);
        for (std::size_t i = 0; i < axes.size(); ++i) {
            // Axes left without a calibration are compared as well: two empty optionals are equal,
            // so a calibration that landed on the wrong axis fails here on both axes.
            EXPECT_EQ(back[i]->Calibration, axes[i]->Calibration) << i;
            // Equal figures alone would not show that the load put them to use; the packed table
            // is where the calibration takes effect on the curve.
            EXPECT_EQ(back[i]->PackedTable(), axes[i]->PackedTable()) << i;
        }
    }
}

// The cases sit on the edges of what is accepted, Min <= Centre <= Max with Min < Max: a centre on
// either end leaves one side with no width, and 254, 254, 255 is a range of a single step.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsCalibrationRoundTrip,
                         ::testing::Values(RoundTripCase{"WornStick", Worn},
                                           RoundTripCase{"Identity", {0, 128, 255, 0}},
                                           RoundTripCase{"MinZeroMaxFull", {0, 100, 255, 3}},
                                           RoundTripCase{"CentreAtMin", {0, 0, 255, 0}},
                                           RoundTripCase{"CentreAtMax", {10, 255, 255, 0}},
                                           RoundTripCase{"WidestDeadZone", {0, 128, 255, 255}},
                                           RoundTripCase{"NarrowRange", {254, 254, 255, 0}}),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) { return info.param.Name; });

// Goes through a real file rather than a string, and loads with default options. Only X2 is
// calibrated, so X1 shows that the other axes stay without one.
TEST(SettingsCalibration, SavedFileLoadsBackWithItsCalibration) {
    const testfiles::TempDir folder;
    const std::string file = (folder.Path / "worn.cfg").string();
    Models saved = Varied();
    ASSERT_TRUE(saved.X2.SetCalibration(Worn));
    SaveSettings(file, saved);
    const LoadedParameterSet loaded = LoadParameterSetFile(file);
    EXPECT_EQ(loaded.Parameters.X2.Calibration, Worn);
    EXPECT_FALSE(loaded.Parameters.X1.Calibration);
    // The 24 are 4 axis lines, 16 button lines, and one each for SFX1, SFX2, CTRL and FW.
    EXPECT_EQ(loaded.SettingLines, 25u) << "the 24 setting lines and the calibration line";
}

// What one line does to an axis that has no calibration yet: the calibration
// it gives, or the note that says why it gives none.
struct LineCase {
    const char* Line;
    std::optional<AxisCalibration> Calibration; // of the axis the line names (X1 when it names none)
    const char* Note;                           // "" for none
};

TEST(SettingsCalibration, EachLineGivesItsCalibrationOrANote) {
    // The accepted lines show that figures may come in any order, unknown ones are passed over,
    // and the first of a repeated key wins (Min=22 before Min=5 gives 22). A number too large for
    // an int is held at 2147483647 and then fails the range check, so the note shows that figure
    // instead of the one written.
    const LineCase cases[] = {
        {"X1 Calibration Min=22 Centre=140 Max=231 DeadZone=2", Worn, ""},
        {"X1 Calibration Max=231 DeadZone=2 Min=22 Centre=140", Worn, ""},
        {"X1 Calibration Min=22 Centre=140 Max=231 DeadZone=2 Spread=9", Worn, ""},
        {"X1 Calibration Min=22 Min=5 Centre=140 Max=231 DeadZone=2", Worn, ""},
        {"X1  Calibration  Min=22 Centre=140   Max=231 DeadZone=2", Worn, ""},
        {"X1 Calibration Min=0 Centre=0 Max=255 DeadZone=0", AxisCalibration{0, 0, 255, 0}, ""},
        {"X1 Calibration Min=141 Centre=140 Max=231 DeadZone=2", std::nullopt,
         "X1 calibration ignored: Min 141 is above Centre 140"},
        {"X1 Calibration Min=22 Centre=232 Max=231 DeadZone=2", std::nullopt,
         "X1 calibration ignored: Centre 232 is above Max 231"},
        {"X1 Calibration Min=100 Centre=100 Max=100 DeadZone=0", std::nullopt,
         "X1 calibration ignored: Min 100 is not below Max 100"},
        {"X1 Calibration Min=22 Centre=140 Max=256 DeadZone=2", std::nullopt,
         "X1 calibration ignored: Max 256 is outside 0..255"},
        {"X1 Calibration Min=-1 Centre=140 Max=231 DeadZone=2", std::nullopt,
         "X1 calibration ignored: Min -1 is outside 0..255"},
        {"X1 Calibration Min=22 Centre=140 Max=231 DeadZone=99999999999", std::nullopt,
         "X1 calibration ignored: DeadZone 2147483647 is outside 0..255"},
        {"X1 Calibration Min=22 Centre=140 Max=231", std::nullopt,
         "X1 calibration ignored: no DeadZone= figure"},
        {"X1 Calibration", std::nullopt, "X1 calibration ignored: no Min= figure"},
        {"X1 Calibration Min=22 Centre=1x0 Max=231 DeadZone=2", std::nullopt,
         "X1 calibration ignored: Centre \"1x0\" is no number"},
        {"X1 Calibration Min= Centre=140 Max=231 DeadZone=2", std::nullopt,
         "X1 calibration ignored: Min \"\" is no number"},
        {"X1 Calibration Min=+22 Centre=140 Max=231 DeadZone=2", std::nullopt,
         "X1 calibration ignored: Min \"+22\" is no number"},
        {"X1 Calibration MinX=22 Centre=140 Max=231 DeadZone=2", std::nullopt,
         "X1 calibration ignored: no Min= figure"},
        // Not a calibration line: the axis name or the word is not whole.
        {"x1 Calibration Min=22 Centre=140 Max=231 DeadZone=2", std::nullopt, "no key on the line; skipped"},
        {"X1 calibration Min=22 Centre=140 Max=231 DeadZone=2", std::nullopt, "no key on the line; skipped"},
        {"X1: Calibration Min=22 Centre=140 Max=231 DeadZone=2", std::nullopt, "no key on the line; skipped"},
        {"Calibration X1 Min=22 Centre=140 Max=231 DeadZone=2", std::nullopt, "no key on the line; skipped"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.Line);
        // The CR and LF are added here, so the last figure on each line is also checked to end
        // before them.
        const LoadedParameterSet loaded = LoadWithNotes(std::string(c.Line) + "\r\n");
        // X1 is the right axis to look at for every case, since no line here names another one.
        EXPECT_EQ(loaded.Parameters.X1.Calibration, c.Calibration);
        const std::vector<std::string> expected =
            *c.Note ? std::vector<std::string>{std::string("1: ") + c.Note} : std::vector<std::string>{};
        EXPECT_EQ(Described(loaded.Notes), expected);
        // A line that applies something counts as a setting line, even when
        // its figures are refused, as other refused values do.
        const bool parsed = c.Calibration || std::string(c.Note).find(" is ") != std::string::npos;
        // Both kinds of bad line can contain " is ", so parsed alone is not enough. "Min 141 is
        // above Centre 140" was read in full and counts as 1 setting line; "Centre "1x0" is no
        // number" was not and counts as 0.
        const bool malformed = std::string(c.Note).find("no number") != std::string::npos ||
                               std::string(c.Note).find("figure") != std::string::npos;
        EXPECT_EQ(loaded.SettingLines, parsed && !malformed ? 1u : 0u);
        EXPECT_EQ(loaded.Parameters.X1.Mode, "LINEAR");
    }
}

// The lines come in neither axis order nor its reverse, and each has its own figures, so a mix-up
// of axes cannot pass. They end in a bare LF, which is accepted like CR LF.
TEST(SettingsCalibration, EachLineReachesItsOwnAxis) {
    const LoadedParameterSet loaded = LoadWithNotes("Y2 Calibration Min=1 Centre=2 Max=3 DeadZone=0\n"
                                                    "X2 Calibration Min=4 Centre=5 Max=6 DeadZone=1\n"
                                                    "Y1 Calibration Min=7 Centre=8 Max=9 DeadZone=0\n");
    EXPECT_FALSE(loaded.Parameters.X1.Calibration);
    EXPECT_EQ(loaded.Parameters.Y1.Calibration, (AxisCalibration{7, 8, 9, 0}));
    EXPECT_EQ(loaded.Parameters.X2.Calibration, (AxisCalibration{4, 5, 6, 1}));
    EXPECT_EQ(loaded.Parameters.Y2.Calibration, (AxisCalibration{1, 2, 3, 0}));
}

// The curve and the calibration are independent: an axis line keeps the
// calibration, wherever the calibration line stands, and a calibration line
// keeps the curve.
TEST(SettingsCalibration, AxisLineAndCalibrationLineSetEachTheirOwnPart) {
    const std::string calibration = "X1 Calibration Min=22 Centre=140 Max=231 DeadZone=2\n";
    const std::string curve = "X1 Mode=SQUARE Par1=40 Par2=7\n";
    // The third text repeats the curve line, so the calibration has to survive more than one
    // change of curve after it.
    for (const std::string& text : {calibration + curve, curve + calibration, calibration + curve + curve}) {
        SCOPED_TRACE(text);
        const LoadedParameterSet loaded = LoadWithNotes(text);
        EXPECT_TRUE(loaded.Notes.empty());
        EXPECT_EQ(loaded.Parameters.X1.Calibration, Worn);
        EXPECT_EQ(loaded.Parameters.X1.Mode, "SQUARE");
        AxisCtrl expected(1);
        expected.SetSquare(40, 7);
        EXPECT_EQ(loaded.Parameters.X1.Table, expected.Table);
        // Table holds the bare curve and PackedTable the curve with the calibration applied.
        // Checking both shows that the calibration is not worked into Table itself, where a second
        // curve line would wipe it out.
        EXPECT_EQ(loaded.Parameters.X1.PackedTable(), CalibratedTable(expected.Table, Worn));
    }
}

// A load starts from a set: a line that cannot be taken leaves the axis as
// the set or an earlier line had it; a later usable line replaces it.
TEST(SettingsCalibration, ALineThatCannotBeTakenLeavesTheAxisAsItWas) {
    vemo::ParameterSet start;
    ASSERT_TRUE(start.Y1.SetCalibration({1, 2, 3, 0}));
    const LoadedParameterSet loaded = LoadWithNotes("X1 Calibration Min=22 Centre=140 Max=231 DeadZone=2\n"
                                                    "X1 Calibration Min=200 Centre=140 Max=231 DeadZone=2\n"
                                                    "X1 Calibration Min=200\n"
                                                    "Y1 Mode=LOG Par1=3 Par2=0\n"
                                                    "X2 Calibration Min=5 Centre=6 Max=7 DeadZone=0\n"
                                                    "X2 Calibration Min=50 Centre=60 Max=70 DeadZone=2\n",
                                                    start);
    EXPECT_EQ(loaded.Parameters.X1.Calibration, Worn);
    EXPECT_EQ(loaded.Parameters.Y1.Calibration, (AxisCalibration{1, 2, 3, 0}));
    EXPECT_EQ(loaded.Parameters.X2.Calibration, (AxisCalibration{50, 60, 70, 2}));
    EXPECT_EQ(Described(loaded.Notes),
              (std::vector<std::string>{"2: X1 calibration ignored: Min 200 is above Centre 140",
                                        "3: X1 calibration ignored: no Centre= figure"}));
    EXPECT_EQ(loaded.StrictMessage(), "Settings file \"s.cfg\": 2 lines skipped or changed (--strict)");
    EXPECT_EQ(loaded.NoteMessages().front(),
              "Settings file \"s.cfg\", line 2: X1 calibration ignored: Min 200 is above Centre 140");
}

// The parse hands on what the load applies: the action as read, refused
// figures too, and no action for a malformed line.
TEST(SettingsCalibration, ParseGivesTheActionAsRead) {
    const ParsedSettings parsed = ParseSettings("Y2 Calibration Min=9 Centre=8 Max=7 DeadZone=6\r\n"
                                                "X2 Calibration Min=1\r\n"
                                                "FW=1\r\n");
    // The sizes are asserted, not just expected, because the indexing below would run past the end
    // of a shorter list.
    ASSERT_EQ(parsed.Actions.size(), 2u);
    EXPECT_EQ(std::get<CalibrationAction>(parsed.Actions[0]),
              (CalibrationAction{SettingsAxis::Y2, AxisCalibration{9, 8, 7, 6}}));
    EXPECT_EQ(std::get<FirmwareAction>(parsed.Actions[1]).Index, 1);
    ASSERT_EQ(parsed.Notes.size(), 2u);
    EXPECT_EQ(parsed.Notes[0].Kind, NoteKind::CalibrationRefused);
    EXPECT_EQ(parsed.Notes[0].Axis, SettingsAxis::Y2);
    EXPECT_EQ(parsed.Notes[1].Kind, NoteKind::CalibrationMalformed);
    // Even a malformed line has its axis read, so the note can name it.
    EXPECT_EQ(parsed.Notes[1].Axis, SettingsAxis::X2);
    EXPECT_EQ(parsed.Notes[1].Line, 2u);
}

} // namespace
