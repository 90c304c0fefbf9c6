// The one load of a settings text, which applies each line while it is read:
// the parameter set, where the load stops and the notes are those of parsing
// the whole text first and applying the list of actions after.
#include "parameters/ParameterSet.h"
#include "settings/SettingsFormat.h"
#include "settings/SettingsLoad.h"

#include "FirmwareFiles.h"
#include "SettingsFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using settingstest::ExpectSameModels;
using settingstest::ModelsOf;
using settingstest::Varied;

// The name only labels a failure through SCOPED_TRACE; the text is fed unchanged to both ways of
// loading.
struct StreamCase {
    const char* name;
    std::string text;
};

// No expected outcome is listed, because the tests compare two loads of the same text. The texts
// mix \r\n and \n ends, a last line without an end, repeated keys (CTRL=2, then CTRL=9) and lines
// with a parameter or the mode left out. A new case needs no further change.
const StreamCase StreamCases[] = {
    {"empty", ""},
    {"a saved file", ";\r\n; VEMO2 configuration file\r\n;\r\nX1 Mode=SQUARE Par1=40 Par2=7\r\n"
                     "Y1 Mode=LOG LINEAR Par1=5 Par2=3\r\n00 But=15\r\n15 But=0\r\nSFX1=3\r\nSFX2=4\r\n"
                     "CTRL=2\r\nFW=1\r\n"},
    {"values out of range, repeats and comments",
     "Y2 Mode=linear Par1=500 Par2=-4\n03 But=7\n; X1 Mode=LOG Par1=1 Par2=1\nSFX1=2\nCTRL=2\nCTRL=9\n"
     "FW=1\nFW=3\n17 But=1\n X2 Mode=LOG Par1=1 Par2=1\nX2 Mode=DIGITAL Par1=-3 Par2=99"},
    {"a stop keeps the lines before it", "CTRL=2\nX1 Mode=LOG Par1=3\nFW=1\n"},
    {"a stop on the first line", "Par1=1 Par2=2 Mode=LOG\nCTRL=2\n"},
    {"a stop without a mode", "03 But=9\nY1 Par1=1 Par2=2\n"},
};

} // namespace

TEST(SettingsLoadWhileReading, GivesTheSetStopAndNotesOfParseThenApply) {
    for (const StreamCase& c : StreamCases) {
        SCOPED_TRACE(c.name);
        const ParsedSettings parsed = ParseSettings(c.text);
        vemo::ParameterSet listed = Varied();
        ApplySettings(parsed.Actions, listed);

        SettingsLoadOptions options;
        options.Start = Varied();
        options.Notes = true;
        std::vector<SettingsAction> heard;
        options.Applied = [&heard](const SettingsAction& applied, const vemo::ParameterSet&) {
            heard.push_back(applied);
        };
        const LoadedParameterSet loaded = LoadParameterSet("s.cfg", c.text, options);

        ExpectSameModels(ModelsOf(loaded.Parameters), ModelsOf(listed));
        EXPECT_EQ(loaded.Stop, parsed.Stop);
        EXPECT_EQ(loaded.Notes, parsed.Notes);
        EXPECT_EQ(loaded.SettingLines, parsed.Actions.size());
        ASSERT_EQ(heard.size(), parsed.Actions.size());
        for (std::size_t i = 0; i < heard.size(); ++i)
            EXPECT_EQ(heard[i], LimitedSettingsAction(parsed.Actions[i])) << "action " << i;
    }
}

// Asking for the notes changes nothing the load applies, nor where it stops.
TEST(SettingsLoadWhileReading, NotesChangeNothingApplied) {
    for (const StreamCase& c : StreamCases) {
        SCOPED_TRACE(c.name);
        const LoadedParameterSet plain = LoadParameterSet("s.cfg", c.text);
        SettingsLoadOptions options;
        options.Notes = true;
        const LoadedParameterSet noted = LoadParameterSet("s.cfg", c.text, options);
        ExpectSameModels(ModelsOf(noted.Parameters), ModelsOf(plain.Parameters));
        EXPECT_EQ(noted.Stop, plain.Stop);
        EXPECT_TRUE(plain.Notes.empty());
    }
}

// The load of a file: that of its text.
TEST(SettingsLoadWhileReading, FileLoadMatchesTheLoadOfItsText) {
    testfiles::TempDir dir;
    for (const StreamCase& c : StreamCases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.Write("s.cfg", c.text).string();
        SettingsLoadOptions options;
        options.Notes = true;
        const LoadedParameterSet fromFile = LoadParameterSetFile(file, options);
        const LoadedParameterSet fromText = LoadParameterSet(file, c.text, options);
        ExpectSameModels(ModelsOf(fromFile.Parameters), ModelsOf(fromText.Parameters));
        EXPECT_EQ(fromFile.Stop, fromText.Stop);
        EXPECT_EQ(fromFile.Notes, fromText.Notes);
        EXPECT_EQ(fromFile.File, file);
    }
}

TEST(SettingsLoadWhileReading, FileLoadOfAMissingFileThrows) {
    testfiles::TempDir dir;
    EXPECT_THROW(LoadParameterSetFile((dir.Path / "none.cfg").string()), Exception);
}

// The notes of one file with a line of each kind, in the order of the lines;
// lines applied as written and comments have none.
TEST(SettingsLoadWhileReading, NotesNameEachLineSkippedOrChanged) {
    SettingsLoadOptions options;
    options.Notes = true;
    const LoadedParameterSet loaded = LoadParameterSet(
        "s.cfg",
        "; comment\n X1 Mode=linear Par1=1 Par2=1\nY2 Mode=linear Par1=500 Par2=-4\n"
        "X2 Mode=LOG Par1=101 Par2=31\nY1 Mode=LINEAR Par1=100 Par2=30\n03 But=20\n16 But=1\n"
        "15 But=15\nSFX2=0\nSFX1=4\nCTRL=3\nCTRL=2\nFW=3\nFW=-1\nFW=2\nFW=0\nhello\n",
        options);
    std::vector<std::pair<std::size_t, std::string>> said;
    for (const SettingsNote& n : loaded.Notes)
        said.emplace_back(n.Line, DescribeSettingsNote(n));
    const std::vector<std::pair<std::size_t, std::string>> expected{
        {3, "unknown mode \"linear\": Y2 keeps its curve (the modes are DIGITAL, LINEAR, SQUARE, LOG and LOG "
            "LINEAR)"},
        {4, "X2 Par1 101 clamped to 100"},
        {4, "X2 Par2 31 clamped to 30"},
        {6, "button 3 But=20 ignored: buttons and their numbers are 0 to 15"},
        {7, "button 16 But=1 ignored: buttons and their numbers are 0 to 15"},
        {9, "SFX2 0 ignored: the values are 1 to 4"},
        {11, "CTRL 3 taken as 1: the types are 1 and 2"},
        {13, "FW 3 taken as -1 (the default firmware): the entries are 0, 1 and 2"},
        {17, "no key on the line; skipped"},
    };
    EXPECT_EQ(said, expected);
    // vemoctl's warning of the first, and the failure of --strict: a line
    // with two notes counts once.
    EXPECT_EQ(loaded.NoteMessages().front(),
              "Settings file \"s.cfg\", line 3: unknown mode \"linear\": Y2 keeps its curve (the modes are "
              "DIGITAL, LINEAR, SQUARE, LOG and LOG LINEAR)");
    EXPECT_EQ(loaded.NoteMessages().size(), expected.size());
    EXPECT_EQ(loaded.StrictMessage(), "Settings file \"s.cfg\": 8 lines skipped or changed (--strict)");
    // FW=2 is the window's default entry, kept as it is.
    const LoadedParameterSet byName = LoadParameterSet("s.cfg", "FW=2\n", options);
    EXPECT_EQ(byName.Parameters.FirmwareIndex, 2);
    EXPECT_TRUE(byName.Notes.empty());
}
