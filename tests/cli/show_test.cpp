// vemoctl show: the parameter set a settings file gives, by the load rules.
#include "CliRun.h"
#include "FirmwareFiles.h"
#include "parameters/ParameterSet.h"
#include "settings/SettingsFormat.h"

#include <gtest/gtest.h>

#include <ostream>

namespace vemo::test {
namespace {

// One settings file and the pieces of output it must give. The pieces are searched for as
// substrings, so trailing blanks in a piece pin the column widths and a closing \n pins the end of
// the line.
struct ShowCase {
    // Becomes the last part of the test's name, so it must be unique within the suite and use only
    // characters GoogleTest accepts there.
    const char* Name;
    std::string Text;               // the settings file
    std::vector<std::string> Shown; // lines (or parts of lines) the text output holds
    // The expected exit code; a case that leaves it out expects success.
    int Code = 0;
    // The case's name in test listings.
    friend void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.Name; }
};

// GoogleTest builds a new fixture for every case, so no case sees another's folder or tool
// settings.
class Show : public ::testing::TestWithParam<ShowCase> {
protected:
    testfiles::TempDir Folder;
    Cli Tool;
};

TEST_P(Show, GivesTheParameterSetOfTheLoadRules) {
    const auto file = Folder.Write("s.cfg", GetParam().Text).string();
    const CliResult result = Tool.Run({"show", file});
    // EXPECT rather than ASSERT: a stopped load exits with 2 and still prints the set read so far,
    // so the pieces are checked as well.
    EXPECT_EQ(result.Code, GetParam().Code) << result.Err;
    // Each search starts at the top of the output. Order is not checked, and extra output does not
    // fail the case.
    for (const std::string& line : GetParam().Shown)
        EXPECT_NE(result.Out.find(line), std::string::npos) << "missing: " << line << "\nin:\n" << result.Out;
}

// There are no button lines here, so the buttons 1 to 16 that DefaultFile expects are those the
// set starts with. The text must end in a line break, because ShowCalibration appends a line to
// it.
const std::string Default = ";\r\n; VEMO2 configuration file\r\n;\r\n"
                            "X1 Mode=LINEAR Par1=0 Par2=0\r\nY1 Mode=LINEAR Par1=0 Par2=0\r\n"
                            "X2 Mode=LINEAR Par1=0 Par2=0\r\nY2 Mode=LINEAR Par1=0 Par2=0\r\n"
                            "SFX1=1\r\nSFX2=1\r\nCTRL=1\r\nFW=0\r\n";

INSTANTIATE_TEST_SUITE_P(
    Files, Show,
    ::testing::Values(
        ShowCase{"DefaultFile",
                 Default,
                 {"  X1  LINEAR      Par1=0    Par2=0   ", "  Y2  LINEAR      Par1=0    Par2=0   ",
                  "  L2:          1    R2:          2    L1:          3    R1:          4",
                  "  Up:          13   Right:       14   Down:        15   Left:        16",
                  "Directional Buttons: Buttons (1)\n", "Stick Buttons: Buttons (1)\n",
                  "Controller: PSX 1 Dual Shock (1)\n", "Firmware: \"Sliders\" (FW=0) -> vemo2_1.hex\n"}},
        ShowCase{
            "AxisLinesClampedAndNamed",
            "Y1 Mode=LOG LINEAR Par1=5 Par2=3\r\nX2 Mode=SQUARE Par1=150 Par2=40\r\nY2 Mode=CUBIC Par1=9 "
            "Par2=9\r\n",
            {"  Y1  LOG LINEAR  Par1=5    Par2=3   ", "  X2  SQUARE      Par1=100  Par2=30  ",
             // an unknown mode changes nothing
             "  Y2  LINEAR      Par1=0    Par2=0   "}},
        ShowCase{"ButtonsByPadNameNumbersFromOne",
                 "04 But=8\r\n15 But=0\r\n16 But=3\r\n",
                 {"Triangle:    9   ", "Left:        1   \n", "L2:          1   "}},
        ShowCase{"ModesByCaption",
                 "SFX1=3\r\nSFX2=2\r\n",
                 {"Directional Buttons: Right Stick (3)\n", "Stick Buttons: Center X/Y (2)\n"}},
        ShowCase{"ModeFourHasNoCaption",
                 "SFX1=4\r\nSFX2=3\r\n",
                 {"Directional Buttons: no choice in the window (4)\n", "Stick Buttons: Off (3)\n"}},
        ShowCase{"Potis", "CTRL=2\r\n", {"Controller: VEMO Potis (2)\n"}},
        ShowCase{"OtherControllerValueIsThePad", "CTRL=7\r\n", {"Controller: PSX 1 Dual Shock (1)\n"}},
        ShowCase{"SecondJoystick", "FW=1\r\n", {"Firmware: \"2nd Joystick\" (FW=1) -> vemo2_2.hex\n"}},
        ShowCase{"OtherFirmwareIndexIsTheDefault", "FW=5\r\n", {"Firmware: default (FW=-1) -> vemo2.hex\n"}},
        ShowCase{"NoFirmwareLineKeepsTheStartChoice",
                 "CTRL=1\r\n",
                 {"Firmware: \"Sliders\" (FW=0) -> vemo2_1.hex\n"}},
        ShowCase{"StoppedLoadKeepsTheLinesBefore",
                 "X1 Mode=DIGITAL Par1=40 Par2=0\r\nY1 Mode=LINEAR Par1=5\r\nCTRL=2\r\n",
                 {"  X1  DIGITAL     Par1=40   Par2=0   ", "Controller: PSX 1 Dual Shock (1)\n",
                  "Load stopped at line 2\n"},
                 2}),
    [](const ::testing::TestParamInfo<ShowCase>& info) { return std::string(info.param.Name); });

TEST(ShowFailure, StoppedLoadNamesFileLineAndReasonOnStandardError) {
    testfiles::TempDir folder;
    const auto file =
        folder.Write("s.cfg", "CTRL=2\nX1 Mode=LINEAR Par2=3 Par1=5\nZ9 Mode=LOG Par1=1 Par2=2\n").string();
    Cli tool;
    const CliResult result = tool.Run({"show", file});
    EXPECT_EQ(result.Code, 2);
    EXPECT_EQ(result.Err, "vemoctl: " + SettingsStopMessage(file, {3, StopReason::NoAxisName}) + "\n");
}

struct NoteCase {
    const char* Name;
    // A single line without its line break; the test supplies the lines around it. It is a
    // std::string so that BinaryBytes can give its length explicitly.
    std::string Text;    // the settings file
    std::string Message; // what standard error says of its line, after the file's name
    friend void PrintTo(const NoteCase& c, std::ostream* os) { *os << c.Name; }
};

class ShowNotes : public ::testing::TestWithParam<NoteCase> {
protected:
    testfiles::TempDir Folder;
    Cli Tool;
};

// Each line the load skips or changes is named on standard error; the run
// still succeeds, unless --strict.
TEST_P(ShowNotes, NamesTheLineAndWhatTheLoadDidWithIt) {
    const NoteCase& c = GetParam();
    // The neighbours are valid and must stay silent, because standard error is compared whole.
    // They also put the tested line at number 2, which the expected message names.
    const auto file = Folder.Write("s.cfg", "CTRL=2\r\n" + c.Text + "\r\nFW=1\r\n").string();
    const std::string expected = "vemoctl: Settings file \"" + file + "\", line 2: " + c.Message + "\n";

    const CliResult shown = Tool.Run({"show", file});
    EXPECT_EQ(shown.Code, 0);
    EXPECT_EQ(shown.Err, expected);

    // With --strict the same note comes first, then a summary with the count. The singular "1
    // line" holds only while each case causes exactly one note.
    const CliResult strict = Tool.Run({"show", "--strict", file});
    EXPECT_EQ(strict.Code, 2);
    EXPECT_EQ(strict.Err,
              expected + "vemoctl: Settings file \"" + file + "\": 1 line skipped or changed (--strict)\n");

    const CliResult json = Tool.Run({"show", "--strict", "--json", file});
    EXPECT_EQ(json.Code, 2);
    // rfind with position 0 can match only at the very start, so this is a prefix test: the
    // failure object must be the first thing printed.
    EXPECT_EQ(json.Out.rfind("{\"ok\":false,\"exitCode\":2,\"error\":", 0), 0u) << json.Out;
}

// Each case breaks one rule, often just past the limit: Min 141 against Centre 140, pad button 16
// against 15, Par1 -1 against 0. "linear" is refused because mode names are case-sensitive. In
// BinaryBytes the literal is split after \x7f, since the E of "ELF" would otherwise be read as
// another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Lines, ShowNotes,
    ::testing::Values(
        NoteCase{
            "UnknownMode", "X1 Mode=linear Par1=5 Par2=3",
            "unknown mode \"linear\": X1 keeps its curve (the modes are DIGITAL, LINEAR, SQUARE, LOG and LOG "
            "LINEAR)"},
        NoteCase{"Par2AboveItsBar", "Y1 Mode=LOG Par1=5 Par2=50", "Y1 Par2 50 clamped to 30"},
        NoteCase{"NegativePar1", "Y2 Mode=SQUARE Par1=-1 Par2=0", "Y2 Par1 -1 clamped to 0"},
        NoteCase{"SfxOutOfRange", "SFX1=9", "SFX1 9 ignored: the values are 1 to 4"},
        NoteCase{"ButtonNumberOutOfRange", "03 But=20",
                 "button 3 But=20 ignored: buttons and their numbers are 0 to 15"},
        NoteCase{"PadButtonOutOfRange", "16 But=2",
                 "button 16 But=2 ignored: buttons and their numbers are 0 to 15"},
        NoteCase{"ControllerType", "CTRL=7", "CTRL 7 taken as 1: the types are 1 and 2"},
        NoteCase{"FirmwareIndex", "FW=4",
                 "FW 4 taken as -1 (the default firmware): the entries are 0, 1 and 2"},
        NoteCase{"NoKey", "Mode=LOG", "no key on the line; skipped"},
        NoteCase{"CalibrationOutOfOrder", "X2 Calibration Min=141 Centre=140 Max=231 DeadZone=2",
                 "X2 calibration ignored: Min 141 is above Centre 140"},
        NoteCase{"CalibrationWithoutAFigure", "Y1 Calibration Min=22 Centre=140 Max=231",
                 "Y1 calibration ignored: no DeadZone= figure"},
        NoteCase{"BinaryBytes",
                 std::string("\x7f"
                             "ELF\x02\x01",
                             6),
                 "no key on the line; skipped"}),
    [](const ::testing::TestParamInfo<NoteCase>& info) { return std::string(info.param.Name); });

// Ties the writer to the reader: if FormatSettings wrote a line the load skips or changes,
// --strict would turn it into exit code 2.
TEST(ShowNotesNone, ASavedFileHasNoNotesUnderStrict) {
    testfiles::TempDir folder;
    ParameterSet parameters;
    const auto file = folder.Write("s.cfg", FormatSettings(parameters)).string();
    Cli tool;
    const CliResult result = tool.Run({"show", "--strict", file});
    EXPECT_EQ(result.Code, 0);
    EXPECT_EQ(result.Err, "");
}

TEST(ShowFailure, UnreadableFileIsASettingsFileFailure) {
    Cli tool;
    const CliResult result = tool.Run({"show", "/nonexistent/s.cfg"});
    EXPECT_EQ(result.Code, 2);
    // Only the path is looked for, which leaves the wording of the reason open.
    EXPECT_NE(result.Err.find("/nonexistent/s.cfg"), std::string::npos) << result.Err;
    EXPECT_TRUE(result.Out.empty());
}

TEST(ShowCurve, SparklineFollowsTheTable) {
    testfiles::TempDir folder;
    // DIGITAL 100: 0 below the first 28 entries, 127 and 128 around the
    // centre, 255 from entry 228 on; LINEAR 0, 0 climbs evenly.
    const auto flat = folder.Write("flat.cfg", "X1 Mode=DIGITAL Par1=100 Par2=0\r\n").string();
    Cli tool;
    const CliResult result = tool.Run({"show", flat});
    // 32 characters for 256 entries make 8 entries each. Entry 28 falls in character 3 (24 to 31),
    // the lone '.', and entry 228 in character 28 (224 to 231), the '+'. The step from ':' to '='
    // at character 16 is the centre, entry 128.
    EXPECT_NE(result.Out.find("X1  DIGITAL     Par1=100  Par2=0   ___.::::::::::::============+###"),
              std::string::npos)
        << result.Out;
    // The file has no Y1 line, so this is the starting curve: eight levels of four characters
    // each.
    EXPECT_NE(result.Out.find("Y1  LINEAR      Par1=0    Par2=0   ____....----::::====++++****####"),
              std::string::npos)
        << result.Out;
}

// A calibrated axis: its calibration on a line of its own below its line,
// and the table the adapter gets, read through it, in the picture and in
// JSON. The other axes' lines are as without one.
TEST(ShowCalibration, ShowsTheFiguresAndTheCalibratedTable) {
    testfiles::TempDir folder;
    // These four figures appear again in calibratedX1, in SetCalibration and in the JSON text
    // below; change them together.
    const std::string calibration = "X1 Calibration Min=22 Centre=140 Max=231 DeadZone=2\r\n";
    const auto plain = folder.Write("plain.cfg", Default).string();
    const auto calibrated = folder.Write("calibrated.cfg", Default + calibration).string();
    Cli tool;
    const CliResult before = tool.Run({"show", plain});
    const CliResult after = tool.Run({"show", calibrated});
    ASSERT_EQ(after.Code, 0) << after.Err;
    EXPECT_EQ(after.Err, "");
    const std::string plainX1 = "  X1  LINEAR      Par1=0    Par2=0   ____....----::::====++++****####\n";
    // Both ends of the picture grow from four characters to six, as the calibrated axis reaches
    // its limits before the ends of the range.
    const std::string calibratedX1 = "  X1  LINEAR      Par1=0    Par2=0   ______....----::::===+++**######\n"
                                     "      Calibration Min=22 Centre=140 Max=231 DeadZone=2\n";
    ASSERT_NE(before.Out.find(plainX1), std::string::npos) << before.Out;
    // The expected text is the plain run's output with two replacements, so any other difference
    // between the runs fails the test.
    std::string expected = before.Out;
    expected.replace(expected.find(plainX1), plainX1.size(), calibratedX1);
    // The output names its settings file, so the path has to be exchanged too.
    expected.replace(expected.find(plain), plain.size(), calibrated);
    EXPECT_EQ(after.Out, expected);

    const CliResult json = tool.Run({"show", "--json", calibrated});
    ASSERT_EQ(json.Code, 0) << json.Err;
    // The expected table comes from ParameterSet itself: this checks that the JSON carries that
    // table, not that its values are right.
    ParameterSet parameters;
    ASSERT_TRUE(parameters.X1.SetCalibration({22, 140, 231, 2}));
    std::string table;
    for (const std::int32_t v : parameters.X1.PackedTable())
        table += (table.empty() ? "" : ",") + std::to_string(v);
    // The match runs on into the Y1 object, which proves that the calibration closes the X1
    // object.
    EXPECT_NE(
        json.Out.find(R"({"axis":"X1","mode":"LINEAR","par1":0,"par2":0,"table":[)" + table +
                      R"(],"calibration":{"min":22,"centre":140,"max":231,"deadZone":2}},{"axis":"Y1",)"),
        std::string::npos)
        << json.Out;
    // The search starts at Y1. If Y1 were absent this would pass emptily, so it relies on the
    // check before it.
    EXPECT_EQ(json.Out.find("calibration", json.Out.find(R"("axis":"Y1")")), std::string::npos)
        << "only the calibrated axis has one";
    // Without a calibration the key is left out altogether.
    EXPECT_EQ(tool.Run({"show", "--json", plain}).Out.find("calibration"), std::string::npos);
}

// The pictures of the four axes start in one column, whatever the widths of
// their modes and parameters.
TEST(ShowCurve, PicturesLineUp) {
    testfiles::TempDir folder;
    const auto file = folder
                          .Write("s.cfg", "X1 Mode=LINEAR Par1=5 Par2=3\r\nY1 Mode=LOG LINEAR Par1=50 "
                                          "Par2=30\r\nX2 Mode=SQUARE Par1=100 Par2=0\r\n")
                          .string();
    Cli tool;
    // ASCII pictures take one byte per character, so size() counts columns.
    tool.Environment.Unicode = false;
    const CliResult result = tool.Run({"show", file});
    ASSERT_EQ(result.Code, 0) << result.Err;
    // Each axis line ends in its picture, 32 characters in ASCII, after a
    // blank: lines of one length have their pictures in one column.
    std::vector<std::string> lines;
    // The leading line break anchors each name to the start of a line.
    for (const char* axis : {"\n  X1  ", "\n  Y1  ", "\n  X2  ", "\n  Y2  "}) {
        const std::size_t start = result.Out.find(axis);
        ASSERT_NE(start, std::string::npos) << axis << " in:\n" << result.Out;
        // Takes the line without its breaks: with start 10 and the next break at 30, it copies the
        // 19 characters 11 to 29.
        lines.push_back(result.Out.substr(start + 1, result.Out.find('\n', start + 1) - start - 1));
        // Must stop the test here, because size() - 33 on a shorter line would wrap around and
        // index out of range.
        ASSERT_GT(lines.back().size(), 33u);
        EXPECT_EQ(lines.back()[lines.back().size() - 33], ' ') << lines.back();
    }
    for (const std::string& line : lines)
        EXPECT_EQ(line.size(), lines.front().size()) << result.Out;
}

} // namespace
} // namespace vemo::test
