// Applying a settings text while it is read: what the target sees, in what
// order, and where the load stops, are those of reading the whole list of
// actions first and applying it after.
#include "buttons/Buttonctrl.h"
#include "controller/Ctrlctrl.h"
#include "curves/Axisctrl.h"
#include "settings/Saveman.h"

#include "FirmwareFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A target that writes down every call, with the models' state behind it.
struct Recorder {
    // Three kinds of state make up one record: the two models the load writes into, and the calls
    // it makes beside them. Each load under test needs a fresh Recorder, since what one load left
    // in the models would otherwise show in the next.
    ButtonCtrl Buttons;
    CtrlCtrl Type;
    std::vector<std::string> Calls;

    // The callbacks capture this, so the target must not be used after its Recorder is gone, nor
    // after the Recorder has been moved. Both tests build it inside the call that consumes it.
    SettingsTarget Target() {
        return {
            Buttons,
            Type,
            [this](SettingsAxis axis, const std::string& mode, int par1, int par2) {
                // The mode stands in quotes so that an empty one, or one with a space in it, stays
                // readable: axis number n with LOG LINEAR, 5 and 3 becomes "axis n 'LOG LINEAR' 5
                // 3".
                Calls.push_back("axis " + std::to_string(static_cast<int>(axis)) + " '" + mode + "' " +
                                std::to_string(par1) + " " + std::to_string(par2));
            },
            [this] { Calls.push_back("buttons " + Map()); },
            [this](int entry) { Calls.push_back("controller " + std::to_string(entry)); },
            [this](int index) { Calls.push_back("firmware " + std::to_string(index)); },
        };
    }
    // One number per button, then the two SFX values, then the controller type, parted by commas.
    // The buttons callback stores this text at the moment it is called, so a model changed too
    // early or too late relative to that call alters Calls even if the final state agrees.
    std::string Map() const {
        std::string map;
        for (int i = 0; i < ButtonCtrl::ButtonCount; ++i)
            map += std::to_string(Buttons.GetButton(i)) + ",";
        return map + std::to_string(Buttons.GetSfx(0)) + "," + std::to_string(Buttons.GetSfx(1)) + "," +
               std::to_string(Type.GetType());
    }
};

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

TEST(SettingsApplyWhileReading, GivesTheCallsAndStopOfParseThenApply) {
    for (const StreamCase& c : StreamCases) {
        SCOPED_TRACE(c.name);
        Recorder listed;
        const ParsedSettings parsed = ParseSettings(c.text);
        // The reference way: the complete list of actions exists before the first one touches the
        // target.
        ApplySettings(parsed.Actions, listed.Target());

        Recorder streamed;
        const auto stop = ApplySettingsText(c.text, streamed.Target());
        // Calls pins the order and the state behind each buttons call; Map() below adds whatever
        // changed after the last recorded call.
        EXPECT_EQ(streamed.Calls, listed.Calls);
        EXPECT_EQ(streamed.Map(), listed.Map());
        EXPECT_EQ(stop, parsed.Stop);
    }
}

// The model-only load of a file: the models and the firmware entry as the
// model-only ApplySettings of the parsed file leaves them.
TEST(SettingsApplyWhileReading, ModelOnlyFileLoadMatchesParseThenApply) {
    testfiles::TempDir dir;
    for (const StreamCase& c : StreamCases) {
        SCOPED_TRACE(c.name);
        // Each case goes through the same s.cfg, so the load must happen in the same pass as the
        // write.
        const std::string file = dir.Write("s.cfg", c.text).string();
        AxisCtrl x1{1}, y1{2}, x2{3}, y2{4};
        ButtonCtrl buttons;
        CtrlCtrl type;
        int firmware = 0;
        const auto stop = ApplySettingsFile(file, x1, y1, x2, y2, buttons, type, firmware);

        AxisCtrl ex1{1}, ey1{2}, ex2{3}, ey2{4};
        ButtonCtrl eButtons;
        CtrlCtrl eType;
        int eFirmware = 0;
        const ParsedSettings parsed = ParseSettings(c.text);
        ApplySettings(parsed.Actions, ex1, ey1, ex2, ey2, eButtons, eType, eFirmware);

        EXPECT_EQ(stop, parsed.Stop);
        // The argument orders differ: the apply functions take x1, y1, x2, y2, while
        // FormatSettings takes x1, x2, y1, y2. All four have one type, so a swap would compile
        // without a word.
        EXPECT_EQ(FormatSettings(x1, x2, y1, y2, buttons, type, firmware),
                  FormatSettings(ex1, ex2, ey1, ey2, eButtons, eType, eFirmware));
        // The tables are compared as well as the text, so a load that set the right mode and
        // parameters but left a different curve behind would still fail.
        EXPECT_EQ(x1.Table, ex1.Table);
        EXPECT_EQ(y1.Table, ey1.Table);
        EXPECT_EQ(x2.Table, ex2.Table);
        EXPECT_EQ(y2.Table, ey2.Table);
    }
}

TEST(SettingsApplyWhileReading, ModelOnlyFileLoadOfAMissingFileThrowsAndAppliesNothing) {
    testfiles::TempDir dir;
    AxisCtrl x1{1}, y1{2}, x2{3}, y2{4};
    ButtonCtrl buttons;
    CtrlCtrl type;
    // 5 is no entry a load gives, as the entries are 0 and 1 with -1 for the default; finding it
    // afterwards shows that nothing was written.
    int firmware = 5;
    EXPECT_THROW(ApplySettingsFile((dir.Path / "none.cfg").string(), x1, y1, x2, y2, buttons, type, firmware),
                 ESettingsLoad);
    EXPECT_EQ(firmware, 5);
    EXPECT_EQ(x1.Mode, "LINEAR");
}

// Listening to the notes changes nothing the load applies, nor where it stops.
TEST(SettingsApplyWhileReading, NotesChangeNothingApplied) {
    for (const StreamCase& c : StreamCases) {
        SCOPED_TRACE(c.name);
        Recorder plain;
        const auto plainStop = ApplySettingsText(c.text, plain.Target());
        Recorder noted;
        std::vector<SettingsNote> notes;
        // The same call with a listener as third argument; the notes themselves are not looked at
        // here, only that calls, state and stop equal those of the plain load.
        const auto notedStop = ApplySettingsText(c.text, noted.Target(),
                                                 [&notes](const SettingsNote& n) { notes.push_back(n); });
        EXPECT_EQ(noted.Calls, plain.Calls);
        EXPECT_EQ(noted.Map(), plain.Map());
        EXPECT_EQ(notedStop, plainStop);
    }
}

// The notes of one file with a line of each kind, in the order of the lines;
// lines applied as written and comments have none.
TEST(SettingsApplyWhileReading, NotesNameEachLineSkippedOrChanged) {
    Recorder target;
    std::vector<SettingsNote> notes;
    ApplySettingsText("; comment\n X1 Mode=linear Par1=1 Par2=1\nY2 Mode=linear Par1=500 Par2=-4\n"
                      "X2 Mode=LOG Par1=101 Par2=31\nY1 Mode=LINEAR Par1=100 Par2=30\n03 But=20\n16 But=1\n"
                      "15 But=15\nSFX2=0\nSFX1=4\nCTRL=3\nCTRL=2\nFW=2\nFW=-1\nFW=0\nhello\n",
                      target.Target(), [&notes](const SettingsNote& n) { notes.push_back(n); });
    std::vector<std::pair<std::size_t, std::string>> said;
    for (const SettingsNote& n : notes)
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
        {13, "FW 2 taken as -1 (the default firmware): the entries are 0 and 1"},
        {16, "no key on the line; skipped"},
    };
    EXPECT_EQ(said, expected);
}
