// Settings files through the windows: the start-up load of "default.cfg",
// "Save" and "Load", and what a load does to the panels, the controller and
// firmware choice and the button-mapping window.
#include "GuiFixture.h"

#include "app/Application.h"
#include "app/ButtonForm.h"
#include "app/ExceptionText.h"
#include "app/Globals.h"
#include "app/MainForm.h"
#include "app/SettingsGlue.h"
#include "app/TImage.h"
#include "buttons/Buttonctrl.h"
#include "controller/Ctrlctrl.h"
#include "curves/Axisctrl.h"
#include "firmware/FirmwareChoice.h"
#include "parameters/ParameterSet.h"
#include "settings/SettingsFormat.h"
#include "settings/SettingsLoad.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The file a save writes from the start state.
const QByteArray StartFile = ";\r\n; VEMO2 configuration file\r\n;\r\n"
                             "X1 Mode=LINEAR Par1=0 Par2=0\r\nY1 Mode=LINEAR Par1=0 Par2=0\r\n"
                             "X2 Mode=LINEAR Par1=0 Par2=0\r\nY2 Mode=LINEAR Par1=0 Par2=0\r\n"
                             "00 But=0\r\n01 But=1\r\n02 But=2\r\n03 But=3\r\n04 But=4\r\n05 But=5\r\n"
                             "06 But=6\r\n07 But=7\r\n08 But=8\r\n09 But=9\r\n10 But=10\r\n11 But=11\r\n"
                             "12 But=12\r\n13 But=13\r\n14 But=14\r\n15 But=15\r\n"
                             "SFX1=1\r\nSFX2=1\r\nCTRL=1\r\nFW=0\r\n";

std::string Str(const QString& text) {
    return text.toStdString();
}

// isHidden() tells whether the widget itself was hidden, so a control in a window that is not open
// still reads "shown". isVisible() would depend on the window too and blur the two cases.
std::string Shown(const QWidget* widget) {
    return widget->isHidden() ? "hidden" : "shown";
}

// One axis panel: the model and the controls that show it. The pointers are borrowed from the
// globals and the main window, and Panels() looks them up again at each call, so call it again
// after a new start instead of keeping an old list.
struct PanelControls {
    const char* Name;
    AxisCtrl* Axis;
    QComboBox* Mode;
    QScrollBar* First;
    QScrollBar* Second;
    TImage* Image;
    QGroupBox* Group;
};

// The order X1, Y1, X2, Y2 is relied on elsewhere: AxisLine::Panel indexes this list, and the
// expected rows in LaterLinesOfAnAxisWinOnThePanel are matched to it by position.
std::vector<PanelControls> Panels() {
    return {{"X1", AxisX1, Control<QComboBox>("cmbModX1"), Control<QScrollBar>("scrX1"),
             Control<QScrollBar>("scrX1_2"), Control<TImage>("imgX1"), Control<QGroupBox>("grpX1")},
            {"Y1", AxisY1, Control<QComboBox>("cmbModY1"), Control<QScrollBar>("scrY1"),
             Control<QScrollBar>("scrY1_2"), Control<TImage>("imgY1"), Control<QGroupBox>("grpY1")},
            {"X2", AxisX2, Control<QComboBox>("cmbModX2"), Control<QScrollBar>("scrX2"),
             Control<QScrollBar>("scrX2_2"), Control<TImage>("imgX2"), Control<QGroupBox>("grpX2")},
            {"Y2", AxisY2, Control<QComboBox>("cmbModY2"), Control<QScrollBar>("scrY2"),
             Control<QScrollBar>("scrY2_2"), Control<TImage>("imgY2"), Control<QGroupBox>("grpY2")}};
}

// Everything a settings file reaches, as readable lines.
struct State {
    // Four axis lines in the order of Panels(), then the button map, the two modes and the
    // controller type. Tests compare the lists one by one, so a failure shows which part of the
    // state differs.
    std::vector<std::string> Models;
    std::vector<std::string> Controls;     // the main window
    std::vector<std::string> ButtonWindow; // Form2
    std::vector<std::string> MessageList;
};

// Reads the models and both windows without changing them. The result holds only copied text, so
// it stays usable after the windows have changed or have been started again.
State Capture() {
    State s;
    for (const PanelControls& p : Panels()) {
        std::string table;
        // The whole table goes into the line, since two curves may agree in mode and parameters
        // and yet differ in their tables: "LOG LINEAR" keeps the values of the operation before
        // it.
        for (const int value : p.Axis->Table) {
            table += ' ' + std::to_string(value);
        }
        s.Models.push_back(std::string(p.Name) + ' ' + p.Axis->Mode + ' ' + std::to_string(p.Axis->Par1) +
                           ' ' + std::to_string(p.Axis->Par2) + " table" + table);
        // The preview is compared with a fresh drawing of the model, not with the panel's bars.
        // For the untouched Y2 panel the line reads "Y2 'LINEAR' 0 0 shown preview of model".
        s.Controls.push_back(std::string(p.Name) + " '" + Str(p.Mode->currentText()) + "' " +
                             std::to_string(p.First->value()) + ' ' + std::to_string(p.Second->value()) +
                             ' ' + Shown(p.Group) +
                             (p.Image->Picture() == Drawn(*p.Axis) ? " preview of model" : " other preview"));
    }
    std::string map = "map";
    for (int i = 0; i < ButtonCtrl::ButtonCount; ++i) {
        map += ' ' + std::to_string(ButtonMap->GetButton(i));
    }
    s.Models.push_back(map);
    s.Models.push_back("sfx " + std::to_string(ButtonMap->GetSfx(0)) + ' ' +
                       std::to_string(ButtonMap->GetSfx(1)));
    s.Models.push_back("controller " + std::to_string(ControllerType->GetType()));

    s.Controls.push_back("controller '" + Str(Control<QComboBox>("cmbController")->currentText()) + "' pad " +
                         Shown(Control<TImage>("bmpDualshock")) + " sketch " +
                         Shown(Control<TImage>("bmpPotis")) + " buttons " +
                         Shown(Control<QGroupBox>("grpDirBut")));
    // Text and index are both kept because the field can be typed over: the text then changes
    // while the index still gives the last selection.
    s.Controls.push_back("firmware '" + Str(Control<QComboBox>("cmbFirmware")->currentText()) + "' " +
                         std::to_string(Control<QComboBox>("cmbFirmware")->currentIndex()));

    // The labels count from 1, as the window's values do. With button 9 stored for input 5, the
    // line reads "trk6 10 '10'". Slider and text field are both recorded, so one that was not
    // refreshed shows up.
    for (int i = 0; i < TForm2::ButtonCount; ++i) {
        s.ButtonWindow.push_back("trk" + std::to_string(i + 1) + ' ' +
                                 std::to_string(Form2->trk[i]->value()) + " '" + Str(Form2->edt[i]->text()) +
                                 "'");
    }
    // The two groups of three mode buttons; the object name in the line tells which one is on.
    for (const QRadioButton* radio :
         {Form2->butDB1, Form2->butDB2, Form2->butDB3, Form2->butSB1, Form2->butSB2, Form2->butSB3}) {
        s.ButtonWindow.push_back(Str(radio->objectName()) + (radio->isChecked() ? " on" : " off"));
    }
    for (const QString& line : Lines(Control<QListWidget>("listBoxAusgabe"))) {
        s.MessageList.push_back(Str(line));
    }
    return s;
}

// The model an axis holds after the given curve operation from the start
// (none: the start curve).
AxisCtrl AxisAfter(int axisNumber, void (AxisCtrl::*operation)(int, int), int par1, int par2) {
    // A fresh axis of the same number, worked on directly and not through any window, gives the
    // expected mode, parameters, table and drawing. The tests thus check what the windows pass on
    // to AxisCtrl, not the curve arithmetic itself. An operation that builds on the previous table
    // starts here from the start curve.
    AxisCtrl axis(axisNumber);
    if (operation != nullptr) {
        (axis.*operation)(par1, par2);
    }
    return axis;
}

} // namespace

// ---- Start-up ---------------------------------------------------------------

struct ControllerAtStart {
    const char* Name;
    // The whole text of "default.cfg" for the case, line ends included; it may hold more than one
    // line.
    const char* Line;
    const char* Combo;
    int Type;
    const char* Message;
};
// A file line as a test name: line ends spelled out.
std::string Spelled(const char* line) {
    std::string out;
    // The branches all give a std::string, as the conditional needs one common type. A CR LF pair
    // becomes the four characters \r\n, other characters are copied, and the loop ends at the
    // terminating zero.
    for (const char* c = line; *c; ++c)
        out += *c == '\r' ? std::string("\\r") : *c == '\n' ? std::string("\\n") : std::string(1, *c);
    return out;
}

void PrintTo(const ControllerAtStart& c, std::ostream* os) {
    *os << Spelled(c.Line);
}

class StartupController : public DefaultCfgStart, public testing::WithParamInterface<ControllerAtStart> {};

TEST_P(StartupController, HandlerReplacesTheStartLine) {
    const ControllerAtStart& c = GetParam();
    // A fatal failure inside the helper would only return from the helper. The macro ends the test
    // as well, so that the lines below do not reach for controls that a failed start did not
    // build.
    ASSERT_NO_FATAL_FAILURE(StartWithDefault(QByteArray(c.Line)));

    // Comparing the whole list shows that the handler's message took the place of "SET: DEFAULT
    // MODE (LINEAR AXES)", which stays when the file has no CTRL line, and was not added below it.
    EXPECT_EQ(Lines(Control<QListWidget>("listBoxAusgabe")), QStringList{c.Message});
    EXPECT_EQ(Control<QComboBox>("cmbController")->currentText(), c.Combo);
    EXPECT_EQ(ControllerType->GetType(), c.Type);
    // Type 2 shows the sketch and hides the X2 panel; type 1 does the reverse. Visibility is
    // checked along with the type, so a handler that sets only the model fails here.
    EXPECT_EQ(Control<TImage>("bmpPotis")->isVisible(), c.Type == 2);
    EXPECT_EQ(Control<QGroupBox>("grpX2")->isVisible(), c.Type != 2);
    EXPECT_TRUE(Messages.empty());
}

// The second file ends without a line end and begins with a comment: its last line must still be
// read, and the comment must not stop the load.
INSTANTIATE_TEST_SUITE_P(Files, StartupController,
                         testing::Values(ControllerAtStart{"potis_line_ending_in_CR_LF", "CTRL=2\r\n",
                                                           "VEMO Potis", 2, "enabling Potis Interface"},
                                         ControllerAtStart{"comment_then_pad_line_without_line_end",
                                                           "; pad\nCTRL=1", "PSX 1 Dual Shock", 1,
                                                           "enabling Dualshock Interface"}),
                         CaseName<ControllerAtStart>);

TEST_F(DefaultCfgStart, AxisButtonAndModeLinesReachBothWindows) {
    ASSERT_NO_FATAL_FAILURE(StartWithDefault(QByteArray("Y2 Mode=SQUARE Par1=40 Par2=7\r\n"
                                                        "05 But=9\r\n"
                                                        "SFX1=3\r\n"
                                                        "FW=1\r\n")));

    // Axis numbers run X1, Y1, X2, Y2 from 1 to 4, so 4 is the axis that the Y2 line sets.
    const AxisCtrl expected = AxisAfter(4, &AxisCtrl::SetSquare, 40, 7);
    EXPECT_EQ(Control<QComboBox>("cmbModY2")->currentText(), "SQUARE");
    EXPECT_EQ(Control<QScrollBar>("scrY2")->value(), 40);
    EXPECT_EQ(Control<QScrollBar>("scrY2_2")->value(), 7);
    EXPECT_EQ(AxisY2->Mode, "SQUARE");
    EXPECT_EQ(AxisY2->Table, expected.Table);
    EXPECT_TRUE(Control<TImage>("imgY2")->Picture() == Drawn(expected));
    EXPECT_EQ(AxisX1->Mode, "LINEAR");

    // The button and mode lines refreshed the hidden window while it was
    // being built.
    EXPECT_EQ(ButtonMap->GetButton(5), 9);
    // The map counts buttons from 0 and the window from 1, so the stored 9 appears as 10.
    EXPECT_EQ(Form2->trk[5]->value(), 10);
    EXPECT_EQ(Form2->edt[5]->text(), "10");
    // No line names input 0. Its "1" shows that the refresh went over the other fields too, since
    // a field that was not refreshed still holds its placeholder, such as "Edit1".
    EXPECT_EQ(Form2->edt[0]->text(), "1");
    EXPECT_EQ(ButtonMap->GetSfx(0), 3);
    // Mode 3 stands for the third button of the group; the refresh sets it without opening the
    // window, as the next check confirms.
    EXPECT_TRUE(Form2->butDB3->isChecked());
    EXPECT_FALSE(Form2->isVisible());

    EXPECT_EQ(Control<QComboBox>("cmbFirmware")->currentText(), "2nd Joystick");
    // With no CTRL line in the file the controller's handler does not run, so the start line is
    // still there, alone.
    EXPECT_EQ(Lines(Control<QListWidget>("listBoxAusgabe")), QStringList{"SET: DEFAULT MODE (LINEAR AXES)"});
    EXPECT_TRUE(Messages.empty());
}

TEST_F(DefaultCfgStart, NoFileOrAnUnreadableOneLeavesTheStartState) {
    // A folder by that name opens but cannot be read.
    ASSERT_TRUE(QDir(Folder.path()).mkdir("default.cfg"));
    ASSERT_NO_FATAL_FAILURE(StartWithDefault(std::nullopt));
    // Captured as text before the second start, which replaces what the windows show. The two
    // starts are then compared with each other, and the missing-file one also with fixed values.
    const State unreadable = Capture();
    // The folder has to go before the second start, or both starts would meet the same unreadable
    // entry and the comparison would prove nothing.
    ASSERT_TRUE(QDir(Folder.path()).rmdir("default.cfg"));
    ASSERT_NO_FATAL_FAILURE(StartWithDefault(std::nullopt));
    const State missing = Capture();

    EXPECT_EQ(unreadable.Models, missing.Models);
    EXPECT_EQ(unreadable.Controls, missing.Controls);
    EXPECT_EQ(unreadable.ButtonWindow, missing.ButtonWindow);
    EXPECT_EQ(unreadable.MessageList, missing.MessageList);
    EXPECT_EQ(missing.MessageList, std::vector<std::string>{"SET: DEFAULT MODE (LINEAR AXES)"});
    EXPECT_EQ(Form2->edt[1]->text(), "Edit1"); // never refreshed
    EXPECT_EQ(AxisX1->Mode, "LINEAR");
    EXPECT_EQ(AxisX1->Table, AxisCtrl(1).Table);
    EXPECT_EQ(Control<QComboBox>("cmbFirmware")->currentText(), "Sliders");
    EXPECT_TRUE(Messages.empty());
}

// The second line has no Mode, so the load stops there: X1 from the line before stays set, while
// CTRL=2 after it is not reached and the type stays 1. At start-up no box appears, whereas the
// same kind of stop after a press of "Load" shows one.
TEST_F(DefaultCfgStart, StoppedLoadStaysSilentAndKeepsTheEarlierLines) {
    ASSERT_NO_FATAL_FAILURE(StartWithDefault(QByteArray("X1 Mode=LOG Par1=20 Par2=5\r\n"
                                                        "Y1 Par1=3 Par2=4\r\n"
                                                        "CTRL=2\r\n")));
    EXPECT_EQ(AxisX1->Mode, "LOG");
    EXPECT_EQ(Control<QScrollBar>("scrX1")->value(), 20);
    EXPECT_EQ(ControllerType->GetType(), 1);
    EXPECT_EQ(Control<QComboBox>("cmbController")->currentText(), "PSX 1 Dual Shock");
    EXPECT_TRUE(Messages.empty());
}

// ---- "Save" and "Load" --------------------------------------------------------

class SettingsFiles : public GuiTest {
protected:
    // The folder is checked first: a failed ASSERT here returns before the windows are set up, and
    // GoogleTest then skips the test's body.
    void SetUp() override {
        ASSERT_TRUE(Folder.isValid());
        GuiTest::SetUp();
    }

    // The file is opened without text translation, so CR LF reaches the disk as given. Opening for
    // writing empties an existing file, which lets one test reuse a name, and the file is closed
    // when the function returns.
    QString Write(const char* name, const QByteArray& text) {
        QFile file(Folder.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    }
    // A file that cannot be opened gives empty bytes, so a comparison with expected text fails
    // instead of passing unnoticed.
    static QByteArray Read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Saves to path, agreeing to replace it when it exists.
    void Save(const QString& path) {
        // The answers have to be in place before the click, which runs the dialogs. They are
        // assigned, not appended, so an answer that an earlier save had no use for does not
        // linger.
        FileAnswers = {path};
        QuestionAnswers = {true};
        QTest::mouseClick(Control<QPushButton>("butSave"), Qt::LeftButton);
    }
    void Load(const QString& path) {
        FileAnswers = {path};
        QTest::mouseClick(Control<QPushButton>("butLoad"), Qt::LeftButton);
    }
    // Each call overwrites the same "load.cfg", which is why the expected "Loaded" lines name that
    // path.
    void LoadText(const QByteArray& text) { Load(Write("load.cfg", text)); }

    // Changes every value a settings file holds, through the windows.
    void ChangeEverything() {
        // The values are chosen to differ from the start state's LINEAR, 0 and 0, and from panel
        // to panel, so a swapped axis or parameter shows up in a comparison.
        TypeInto(Control<QComboBox>("cmbModX1"), "SQUARE");
        Control<QScrollBar>("scrX1")->setValue(30);
        Control<QScrollBar>("scrX1_2")->setValue(4);
        TypeInto(Control<QComboBox>("cmbModY1"), "DIGITAL");
        Control<QScrollBar>("scrY1")->setValue(55);
        Control<QScrollBar>("scrY1_2")->setValue(12);
        TypeInto(Control<QComboBox>("cmbModX2"), "LOG");
        Control<QScrollBar>("scrX2")->setValue(70);
        Control<QScrollBar>("scrX2_2")->setValue(9);
        // Y2 keeps "LINEAR": a file cannot bring back the table that
        // "LOG LINEAR" inherits from the operation before it.
        Control<QScrollBar>("scrY2")->setValue(15);
        Control<QScrollBar>("scrY2_2")->setValue(30);

        QTest::mouseClick(Control<QPushButton>("butDefineButton"), Qt::LeftButton);
        // Slider positions count from 1: position 9 on slider 4 means button 8 for input 4, and
        // position 1 on slider 15 means button 0 for input 15.
        Form2->trk[4]->setValue(9);
        Form2->trk[15]->setValue(1);
        QTest::mouseClick(Form2->butDB2, Qt::LeftButton);
        QTest::mouseClick(Form2->butSB3, Qt::LeftButton);
        QTest::mouseClick(Form2->butOK, Qt::LeftButton);

        // From the start state the next entries are "VEMO Potis", which is type 2, and "2nd
        // Joystick", which is firmware entry 1. A test that calls this after changing either field
        // gets other entries.
        PickNextItem(Control<QComboBox>("cmbController"));
        PickNextItem(Control<QComboBox>("cmbFirmware"));
    }

    // The state as the user sees it once "Define" has shown the model.
    State SeenAfterDefine() {
        // Opening the window makes its sliders and fields show the map. Without that a window not
        // yet refreshed would still hold placeholder texts, and two equal maps could give
        // different captures. The window is left open; Capture() does not record that.
        QTest::mouseClick(Control<QPushButton>("butDefineButton"), Qt::LeftButton);
        return Capture();
    }

    // GoogleTest makes a new fixture object for each test, so the tests can use the same file
    // names without meeting each other's files. The folder is deleted along with the object.
    QTemporaryDir Folder;
};

TEST_F(SettingsFiles, SaveThenLoadGivesBackModelsAndControls) {
    ChangeEverything();
    const State saved = SeenAfterDefine();
    const QString path = Folder.filePath("game.cfg");
    Save(path);

    // The start file moves the state away from the saved one, and the ASSERT confirms it.
    // Otherwise the load that follows could pass without doing anything.
    LoadText(StartFile);
    ASSERT_NE(SeenAfterDefine().Models, saved.Models);
    Load(path);
    const State loaded = SeenAfterDefine();

    EXPECT_EQ(loaded.Models, saved.Models);
    EXPECT_EQ(loaded.Controls, saved.Controls);
    EXPECT_EQ(loaded.ButtonWindow, saved.ButtonWindow);
    // Only two lines remain: the controller's handler replaces what the list held, including the
    // lines of the load before, and then the load adds its own.
    EXPECT_EQ(loaded.MessageList,
              (std::vector<std::string>{"enabling Potis Interface", "Loaded " + Utf8(path)}));
    EXPECT_TRUE(Messages.empty());
    // Saving again writes the same file.
    Save(Folder.filePath("again.cfg"));
    // Equal bytes show that nothing the file holds was lost or altered on the way through the
    // windows.
    EXPECT_EQ(Read(Folder.filePath("again.cfg")), Read(path));
}

TEST_F(SettingsFiles, StartFileRestoresTheStartState) {
    // Taken after "Define" so that the button window's fields are already filled in; the state
    // after the load is captured the same way.
    const State start = SeenAfterDefine();
    ChangeEverything();
    LoadText(StartFile);
    const State loaded = SeenAfterDefine();

    EXPECT_EQ(loaded.Models, start.Models);
    EXPECT_EQ(loaded.Controls, start.Controls);
    EXPECT_EQ(loaded.ButtonWindow, start.ButtonWindow);
    EXPECT_EQ(loaded.MessageList, (std::vector<std::string>{"enabling Dualshock Interface",
                                                            "Loaded " + Utf8(Folder.filePath("load.cfg"))}));
    EXPECT_TRUE(Messages.empty());
}

// A name typed without an extension gets ".cfg", which the dialogs' filter
// lists; one with an extension, or a dot in it, is used as typed.
TEST_F(SettingsFiles, NameWithoutExtensionGetsTheFiltersOne) {
    const struct {
        const char* Typed;
        const char* Written;
    } cases[] = {{"pad", "pad.cfg"}, {"pad.cfg", "pad.cfg"}, {"pad.txt", "pad.txt"}, {"my.pad", "my.pad"}};
    for (const auto& c : cases) {
        // The first two cases both write "pad.cfg". Without the removal the second save would ask
        // whether to replace it, and the check that no question came up would fail. It also
        // ensures that the bytes read come from this save.
        QFile::remove(Folder.filePath(c.Written));
        Save(Folder.filePath(c.Typed));
        EXPECT_EQ(Read(Folder.filePath(c.Written)), StartFile) << c.Typed;
    }
    EXPECT_FALSE(QFile::exists(Folder.filePath("pad")));
    EXPECT_TRUE(Questions.empty()) << "no file was there to replace";
}

// The question names the file the save writes: "pad" typed over an existing
// "pad.cfg" asks to replace "pad.cfg"; No leaves it as it was.
TEST_F(SettingsFiles, ReplacingAskedForTheNameWithTheExtension) {
    const QString existing = Write("pad.cfg", "; mine\n");
    // The answers are set here and not through Save(), which agrees to the replacement; this test
    // needs a No.
    FileAnswers = {Folder.filePath("pad")};
    QuestionAnswers = {false};
    QTest::mouseClick(Control<QPushButton>("butSave"), Qt::LeftButton);
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Questions[0].Text, "pad.cfg already exists.\nDo you want to replace it?");
    EXPECT_EQ(Read(existing), "; mine\n");
}

// Load says what it did in the message list; a load that stops keeps its box
// and adds no line.
TEST_F(SettingsFiles, LoadSaysWhatItDid) {
    const struct {
        const char* Text;
        const char* Line; // "<file>" stands for the file's path; nullptr: none
        bool Box;
    } cases[] = {
        {"Y1 Mode=SQUARE Par1=40 Par2=7\r\n", "Loaded <file>", false},
        {"; only a comment\r\nhello\r\n", "<file> holds no settings: nothing changed", false},
        {":0100000000FF\n:00000001FF\n", "<file> holds no settings: nothing changed", false},
        {"", "<file> holds no settings: nothing changed", false},
        {"X1 Mode=LOG Par1=3\r\n", nullptr, true},
    };
    for (const auto& c : cases) {
        const QString path = Write("said.cfg", c.Text);
        // The baselines are taken anew for each case, because lines and boxes pile up over the
        // loop. A copy of the axis, not its pointer, is kept as well, since the load works on that
        // same object.
        const QStringList before = Lines(Control<QListWidget>("listBoxAusgabe"));
        const std::size_t boxes = Messages.size();
        const AxisCtrl x1 = *AxisX1;
        Load(path);
        QStringList expected = before;
        if (c.Line != nullptr) {
            // The case's line is added below what was there, so the comparison also shows that a
            // load without a CTRL line leaves the earlier messages alone.
            expected << QString::fromLatin1(c.Line).replace("<file>", path);
        }
        EXPECT_EQ(Lines(Control<QListWidget>("listBoxAusgabe")), expected) << c.Text;
        EXPECT_EQ(Messages.size(), boxes + (c.Box ? 1 : 0)) << c.Text;
        if (c.Line != nullptr && QString::fromLatin1(c.Line).contains("nothing changed")) {
            EXPECT_EQ(AxisX1->Table, x1.Table) << c.Text;
        }
    }
}

// ---- What each line does to the windows ------------------------------------------

struct AxisLine {
    const char* Name;
    const char* Line;
    int Panel; // index into Panels(): X1, Y1, X2, Y2
    const char* Combo;
    // Where the bars end up, which need not be the numbers in the file. They are also the
    // arguments for the expected curve, because the model receives the bars' values.
    int First, Second;
    void (AxisCtrl::*Operation)(int, int); // none: the model keeps its start curve
};
void PrintTo(const AxisLine& c, std::ostream* os) {
    *os << Spelled(c.Line);
}

class LoadedAxisLine : public SettingsFiles, public testing::WithParamInterface<AxisLine> {};

TEST_P(LoadedAxisLine, SetsThePanelAndRunsItsRoutine) {
    const AxisLine& c = GetParam();
    LoadText(c.Line);

    const std::vector<PanelControls> panels = Panels();
    const PanelControls& p = panels[static_cast<std::size_t>(c.Panel)];
    // For the case without an operation this is the start curve: the bars show 20 and 4, while the
    // model's parameters and table must be those of a fresh axis.
    const AxisCtrl expected = AxisAfter(p.Axis->AxisNumber, c.Operation, c.First, c.Second);
    EXPECT_EQ(p.Mode->currentText(), c.Combo);
    EXPECT_EQ(p.First->value(), c.First);
    EXPECT_EQ(p.Second->value(), c.Second);
    EXPECT_EQ(p.Axis->Mode, expected.Mode);
    EXPECT_EQ(p.Axis->Par1, expected.Par1);
    EXPECT_EQ(p.Axis->Par2, expected.Par2);
    EXPECT_EQ(p.Axis->Table, expected.Table);
    EXPECT_TRUE(p.Image->Picture() == Drawn(expected));
    // A line for one axis must leave the other three panels at their start values.
    for (const PanelControls& other : panels) {
        if (other.Axis != p.Axis) {
            EXPECT_EQ(other.Mode->currentText(), "LINEAR") << other.Name;
            EXPECT_EQ(other.First->value(), 0) << other.Name;
        }
    }
    EXPECT_TRUE(Messages.empty());
}

// For "Par1=150 Par2=40" the bars stop at 100 and 30, so the model is expected to hold
// SetSquare(100, 30); "Par1=-5" ends at 0. In the DIGITAL case both bars are at 0 already and give
// no change to react to, yet the curve must still be applied.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadedAxisLine,
    testing::Values(AxisLine{"X1_LOG_LINEAR", "X1 Mode=LOG LINEAR Par1=5 Par2=3", 0, "LOG LINEAR", 5, 3,
                             &AxisCtrl::SetLogLinear},
                    // The bars limit what the model receives.
                    AxisLine{"Y1_SQUARE_above_both_ranges", "Y1 Mode=SQUARE Par1=150 Par2=40\r\n", 1,
                             "SQUARE", 100, 30, &AxisCtrl::SetSquare},
                    AxisLine{"X2_LOG_below_the_first_range", "X2 Mode=LOG Par1=-5 Par2=2\n", 2, "LOG", 0, 2,
                             &AxisCtrl::SetLog},
                    // Bars that do not move run nothing: the routine runs after them.
                    AxisLine{"X1_DIGITAL_bars_unmoved", "X1 Mode=DIGITAL Par1=0 Par2=0", 0, "DIGITAL", 0, 0,
                             &AxisCtrl::SetDigital},
                    // No mode name: the combo shows the text, the bars move, the model stays.
                    AxisLine{"Y2_Linear_is_no_mode_name", "Y2 Mode=Linear Par1=20 Par2=4", 3, "Linear", 20, 4,
                             nullptr}),
    CaseName<AxisLine>);

// Several lines of one axis: the panel shows the last, the model holds what
// the lines did one after the other, and the preview draws the model.
TEST_F(SettingsFiles, LaterLinesOfAnAxisWinOnThePanel) {
    LoadText("X1 Mode=SQUARE Par1=30 Par2=4\r\nY1 Mode=LINEAR Par1=5 Par2=3\r\n"
             "X1 Mode=square Par1=7 Par2=9\r\nY1 Mode=LOG LINEAR Par1=1 Par2=2\r\n"
             "X2 Mode=none Par1=8 Par2=1\r\nX2 Mode=DIGITAL Par1=60 Par2=5\r\n");

    // "LOG LINEAR" keeps the table of the line before it.
    AxisCtrl y1 = AxisAfter(2, &AxisCtrl::SetLinear, 5, 3);
    // The expected Y1 model repeats the file's two lines in order: LINEAR with 5 and 3, then LOG
    // LINEAR with 1 and 2. The ASSERT makes sure that the inherited table differs from the start
    // curve's, so a load that skipped the first line would be noticed.
    y1.SetLogLinear(1, 2);
    ASSERT_NE(y1.Table, AxisCtrl(2).Table);
    const struct {
        const char* Combo;
        int First, Second;
        AxisCtrl Model;
    } expected[] = {// A mode text that is no name after a curve: shown, while the
                    // model keeps the curve the line before ran.
                    {"square", 7, 9, AxisAfter(1, &AxisCtrl::SetSquare, 30, 4)},
                    {"LOG LINEAR", 1, 2, y1},
                    {"DIGITAL", 60, 5, AxisAfter(3, &AxisCtrl::SetDigital, 60, 5)},
                    {"LINEAR", 0, 0, AxisCtrl(4)}};
    const std::vector<PanelControls> panels = Panels();
    // The rows of expected are matched to the panels by position. For X1 the panel must show
    // "square", 7 and 9, while the model still holds SQUARE with 30 and 4; the preview has to
    // follow the model, not the bars.
    for (std::size_t i = 0; i < panels.size(); ++i) {
        const PanelControls& p = panels[i];
        SCOPED_TRACE(p.Name);
        EXPECT_EQ(p.Mode->currentText(), expected[i].Combo);
        EXPECT_EQ(p.First->value(), expected[i].First);
        EXPECT_EQ(p.Second->value(), expected[i].Second);
        EXPECT_EQ(p.Axis->Mode, expected[i].Model.Mode);
        EXPECT_EQ(p.Axis->Par1, expected[i].Model.Par1);
        EXPECT_EQ(p.Axis->Par2, expected[i].Model.Par2);
        EXPECT_EQ(p.Axis->Table, expected[i].Model.Table);
        EXPECT_TRUE(p.Image->Picture() == Drawn(expected[i].Model));
    }
    EXPECT_TRUE(Messages.empty());
}

// The button-mapping window shows the map as the last button or mode line
// left it: mode lines after the last button line show too.
TEST_F(SettingsFiles, ButtonWindowShowsTheMapOfTheLastButtonOrModeLine) {
    // SFX1 appears twice and its later value 3 must win. Both later mode lines come after the last
    // button line, so a window refreshed only by button lines would still show the second button
    // of the first group.
    LoadText("01 But=4\r\nSFX1=2\r\n02 But=5\r\nSFX2=3\r\nSFX1=3\r\n");
    EXPECT_EQ(ButtonMap->GetButton(1), 4);
    EXPECT_EQ(ButtonMap->GetButton(2), 5);
    EXPECT_EQ(ButtonMap->GetSfx(0), 3);
    EXPECT_EQ(ButtonMap->GetSfx(1), 3);
    EXPECT_EQ(Form2->edt[1]->text(), "5");
    EXPECT_EQ(Form2->edt[2]->text(), "6");
    EXPECT_TRUE(Form2->butDB3->isChecked());
    EXPECT_TRUE(Form2->butSB3->isChecked());
}

TEST_F(SettingsFiles, ButtonAndModeLinesRefreshTheButtonWindow) {
    // Out of range: nothing stored, the window refreshed all the same.
    LoadText("20 But=3\r\n");
    // Input 20 lies outside the map's 0 to 15. Input 0 keeps its own button, and "2" in the second
    // field shows that the refresh took place, as an unrefreshed field reads "Edit1".
    EXPECT_EQ(ButtonMap->GetButton(0), 0);
    EXPECT_EQ(Form2->edt[1]->text(), "2");

    LoadText("SFX1=2\r\nSFX2=3\r\n");
    EXPECT_EQ(ButtonMap->GetSfx(0), 2);
    EXPECT_EQ(ButtonMap->GetSfx(1), 3);
    EXPECT_TRUE(Form2->butDB2->isChecked());
    EXPECT_TRUE(Form2->butSB3->isChecked());

    // An input number without the leading zero is accepted as well. The file has no mode lines, so
    // the modes set by the load before must stay: a load changes only what its lines name.
    LoadText("5 But=12\r\n");
    EXPECT_EQ(ButtonMap->GetButton(5), 12);
    EXPECT_EQ(Form2->trk[5]->value(), 13);
    EXPECT_EQ(Form2->edt[5]->text(), "13");
    EXPECT_TRUE(Form2->butDB2->isChecked());
    EXPECT_TRUE(Form2->butSB3->isChecked());
}

struct ControllerLine {
    const char* Name;
    bool PickPotisFirst; // else the user typed Before over the first entry
    const char* Before;
    const char* Line;
    const char* Combo;
    // The type expected after the load: 2 for CTRL=2, and 1 for the numbers 0 and 7, which name no
    // controller of their own here and lead to the pad.
    int Type;
};
void PrintTo(const ControllerLine& c, std::ostream* os) {
    *os << (c.PickPotisFirst ? "picked \"VEMO Potis\"" : "typed \"" + std::string(c.Before) + '"') << ", "
        << c.Line;
}

class LoadedControllerLine : public SettingsFiles, public testing::WithParamInterface<ControllerLine> {};

TEST_P(LoadedControllerLine, SelectsTheEntryAndRunsTheHandlerOnce) {
    const ControllerLine& c = GetParam();
    if (c.PickPotisFirst) {
        PickNextItem(Control<QComboBox>("cmbController"));
    } else {
        // Typing changes the field's text, which may then be an entry's name or, as with "pad", no
        // entry at all; the load must replace it either way.
        TypeInto(Control<QComboBox>("cmbController"), c.Before);
    }
    LoadText(c.Line);

    const bool potis = c.Type == 2;
    EXPECT_EQ(Control<QComboBox>("cmbController")->currentText(), c.Combo);
    EXPECT_EQ(ControllerType->GetType(), c.Type);
    EXPECT_EQ(Control<TImage>("bmpPotis")->isVisible(), potis);
    EXPECT_EQ(Control<TImage>("bmpDualshock")->isVisible(), !potis);
    EXPECT_EQ(Control<QGroupBox>("grpY2")->isVisible(), !potis);
    EXPECT_EQ(Control<QGroupBox>("grpDirBut")->isVisible(), !potis);
    // The whole list is compared: the handler's message first, then the load's own line, with
    // nothing left from before.
    EXPECT_EQ(Lines(Control<QListWidget>("listBoxAusgabe")),
              (QStringList{potis ? "enabling Potis Interface" : "enabling Dualshock Interface",
                           "Loaded " + Folder.filePath("load.cfg")}));
}

INSTANTIATE_TEST_SUITE_P(
    Values, LoadedControllerLine,
    testing::Values(ControllerLine{"picked_potis_then_CTRL_0", true, "", "CTRL=0", "PSX 1 Dual Shock", 1},
                    ControllerLine{"typed_potis_then_CTRL_7", false, "VEMO Potis", "CTRL=7",
                                   "PSX 1 Dual Shock", 1},
                    ControllerLine{"typed_pad_then_CTRL_2", false, "pad", "CTRL=2", "VEMO Potis", 2}),
    CaseName<ControllerLine>);

TEST_F(SettingsFiles, FirmwareLineSelectsByIndexAnyOtherNumberNone) {
    struct Case {
        const char* Line;
        const char* Text;
        int Index;
        const char* File; // what ">RUN<" then writes
    };
    // Each after typing over the field, which keeps the last selection: the
    // second "FW=0" finds entry 0 selected already.
    const Case cases[] = {{"FW=1", "2nd Joystick", 1, "vemo2_2.hex"},
                          {"FW=5", "", -1, "vemo2.hex"},
                          {"FW=0", "Sliders", 0, "vemo2_1.hex"},
                          {"FW=0", "Sliders", 0, "vemo2_1.hex"},
                          {"FW=-1", "", -1, "vemo2.hex"},
                          {"FW=2", "Default", 2, "vemo2.hex"},
                          {"FW=3", "", -1, "vemo2.hex"}};
    for (const Case& c : cases) {
        TypeInto(Control<QComboBox>("cmbFirmware"), "typed over");
        LoadText(c.Line);
        EXPECT_EQ(Control<QComboBox>("cmbFirmware")->currentText(), c.Text) << c.Line;
        EXPECT_EQ(Control<QComboBox>("cmbFirmware")->currentIndex(), c.Index) << c.Line;
        EXPECT_EQ(vemo::FirmwareFileName(Str(Control<QComboBox>("cmbFirmware")->currentText())), c.File)
            << c.Line;
    }
}

// The firmware entry saved is the one the field's text names, whatever entry
// was last selected, so that loading the file brings back the firmware that
// ">RUN<" would have used.
TEST_F(SettingsFiles, SavedFirmwareIsTheEntryTheTextNames) {
    struct Case {
        bool Pick; // choose the next entry, else type Typed
        const char* Typed;
        const char* Saved;
    };
    // The text must match an entry exactly: a trailing space or a small first letter makes it name
    // none, and -1 is saved although entry 0 is still the last one selected.
    const Case cases[] = {{true, "", "FW=1\r\n"},          {false, "2nd Joystick", "FW=1\r\n"},
                          {false, "Sliders", "FW=0\r\n"},  {false, "Sliders ", "FW=-1\r\n"},
                          {false, "sliders", "FW=-1\r\n"}, {false, "", "FW=-1\r\n"},
                          {false, "Default", "FW=2\r\n"}};
    const QString path = Folder.filePath("fw.cfg");
    for (const Case& c : cases) {
        // Puts entry 0 back before each case, so that a pick lands on entry 1 and typed text
        // stands over a selection of entry 0.
        LoadText("FW=0");
        if (c.Pick) {
            PickNextItem(Control<QComboBox>("cmbFirmware"));
        } else {
            // The field is cleared by key because the case with an empty text types nothing;
            // without the Backspace "Sliders" would remain. The ASSERT below confirms that the
            // combo box has not completed or changed what was typed.
            Control<QComboBox>("cmbFirmware")->lineEdit()->selectAll();
            QTest::keyClick(Control<QComboBox>("cmbFirmware")->lineEdit(), Qt::Key_Backspace);
            QTest::keyClicks(Control<QComboBox>("cmbFirmware")->lineEdit(), c.Typed);
        }
        ASSERT_EQ(Control<QComboBox>("cmbFirmware")->currentText(), c.Pick ? "2nd Joystick" : c.Typed);
        // Noted before the save, as the field is typed over before the load. For "sliders" the
        // saved -1 comes back as an empty field: the text differs, but the image must be the same.
        const std::string used =
            vemo::FirmwareFileName(Str(Control<QComboBox>("cmbFirmware")->currentText()));
        Save(path);
        // The firmware line is the last one a save writes, so comparing the end of the file is
        // enough.
        EXPECT_TRUE(Read(path).endsWith(c.Saved)) << c.Typed;

        TypeInto(Control<QComboBox>("cmbFirmware"), "2nd Joystick");
        Load(path);
        EXPECT_EQ(vemo::FirmwareFileName(Str(Control<QComboBox>("cmbFirmware")->currentText())), used)
            << c.Typed;
    }
    EXPECT_TRUE(Messages.empty());
}

// The third entry, the default firmware by name: saved as FW=2, loaded back
// to that entry, and the run takes the default image, as the core's load of
// the same file does (which knows no entry 2).
TEST_F(SettingsFiles, TheDefaultEntrySavesAndLoadsBack) {
    auto* firmware = Control<QComboBox>("cmbFirmware");
    // Two steps from entry 0, "Sliders", past "2nd Joystick" to entry 2.
    PickNextItem(firmware);
    PickNextItem(firmware);
    ASSERT_EQ(firmware->currentText(), "Default");
    ASSERT_EQ(firmware->currentIndex(), 2);
    const QString path = Folder.filePath("named.cfg");
    Save(path);
    EXPECT_TRUE(Read(path).endsWith("FW=2\r\n"));
    // Moves the field away from entry 2, so that the load afterwards has something to bring back.
    LoadText("FW=0\r\n");
    ASSERT_EQ(firmware->currentIndex(), 0);
    Load(path);
    EXPECT_EQ(firmware->currentIndex(), 2);
    EXPECT_EQ(firmware->currentText(), "Default");
    EXPECT_EQ(vemo::FirmwareFileName(Str(firmware->currentText())), "vemo2.hex");
    // Reads the same file without the windows. Only the resulting image is compared, since the
    // index it keeps for FW=2 need not be 2.
    const LoadedParameterSet core = LoadParameterSetFile(Str(path));
    EXPECT_EQ(vemo::FirmwareFileName(vemo::FirmwareChoiceOf(core.Parameters.FirmwareIndex)), "vemo2.hex");
    EXPECT_TRUE(Messages.empty());
}

// A run takes the parameter set that "Save" would write, as a copy: what the
// user changes after the press does not reach it.
TEST_F(SettingsFiles, RunTakesACopyOfWhatSaveWrites) {
    ChangeEverything();
    const QString path = Folder.filePath("run.cfg");
    Save(path);
    const vemo::ParameterSet taken = CurrentParameters(Form1->Settings());
    // Formatting the copy gives the bytes that "Save" wrote, so the run and the file agree on the
    // whole set and not just on single fields.
    EXPECT_EQ(QByteArray::fromStdString(FormatSettings(taken)), Read(path));
    EXPECT_EQ(taken.FirmwareIndex, 1);

    PickNextItem(Control<QComboBox>("cmbController"));
    TypeInto(Control<QComboBox>("cmbModX2"), "DIGITAL");
    Control<QComboBox>("cmbFirmware")->setEditText(QStringLiteral("sliders"));
    EXPECT_EQ(QByteArray::fromStdString(FormatSettings(taken)), Read(path));
    // Confirms that the edits did reach the window's current parameters; otherwise the unchanged
    // copy above would say nothing about its independence.
    EXPECT_NE(FormatSettings(CurrentParameters(Form1->Settings())), FormatSettings(taken));
    EXPECT_EQ(CurrentParameters(Form1->Settings()).FirmwareIndex, -1) << "the entry the field's text names";
}

// ---- Failures ----------------------------------------------------------------

TEST_F(SettingsFiles, StoppedLoadSaysWhichLineAfterApplyingTheLinesBefore) {
    const QString path = Write("stops.cfg", "X1 Mode=SQUARE Par1=10 Par2=2\r\n"
                                            "; comment\r\n"
                                            "05 But=3\r\n"
                                            "Y1 Mode=LOG Par1=4\r\n"
                                            "CTRL=2\r\n");
    Load(path);

    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Caption, TVemoApplication::Title());
    // The expected text is built by the program's own functions, so the test checks that file,
    // line and reason arrive in the box. The search for the path afterwards makes sure that the
    // message really names the file.
    const std::string expected =
        vemo::ExceptionDisplayText(SettingsStopMessage(Str(path), SettingsStop{4, StopReason::MissingPar2}));
    EXPECT_EQ(Str(Messages[0].Text), expected);
    EXPECT_NE(expected.find(Str(path)), std::string::npos);

    EXPECT_EQ(AxisX1->Mode, "SQUARE");
    EXPECT_EQ(Control<QScrollBar>("scrX1")->value(), 10);
    EXPECT_EQ(ButtonMap->GetButton(5), 3);
    // The button window shows the new value, 3 counted from 1 as 4, although the load stopped on a
    // later line.
    EXPECT_EQ(Form2->edt[5]->text(), "4");
    EXPECT_EQ(AxisY1->Mode, "LINEAR");
    EXPECT_EQ(Control<QScrollBar>("scrY1")->value(), 0);
    EXPECT_EQ(ControllerType->GetType(), 1);
}

struct FailedCommand {
    const char* Case;
    bool IsSave;
    const char* Name; // within the test's folder
};
void PrintTo(const FailedCommand& c, std::ostream* os) {
    *os << (c.IsSave ? "Save " : "Load ") << c.Name;
}

class FailingCommand : public SettingsFiles, public testing::WithParamInterface<FailedCommand> {};

TEST_P(FailingCommand, ShowsFileAndReasonAndChangesNothing) {
    const FailedCommand& c = GetParam();
    // Starts from a changed state: if a failed load reset the models or controls to their start
    // values, a comparison from the start state could not show it.
    ChangeEverything();
    const State before = Capture();
    const QString path = Folder.filePath(c.Name);

    if (c.IsSave) {
        Save(path);
    } else {
        Load(path);
    }

    ASSERT_EQ(Messages.size(), 1u);
    const std::string text = Str(Messages[0].Text);
    // The box must name the full path in quotes and give the system's reason. A missing folder on
    // save and a missing file on load both lead to ENOENT, so one check serves the two cases.
    EXPECT_NE(text.find('"' + Str(path) + '"'), std::string::npos) << text;
    EXPECT_NE(text.find(std::strerror(ENOENT)), std::string::npos) << text;
    const State after = Capture();
    EXPECT_EQ(after.Models, before.Models);
    EXPECT_EQ(after.Controls, before.Controls);
    EXPECT_EQ(after.ButtonWindow, before.ButtonWindow);
    EXPECT_EQ(after.MessageList, before.MessageList);
    // A failed save must not leave a file behind, and a failed load must not create the one it
    // looked for.
    EXPECT_FALSE(QFile::exists(path));
}

// The test names come from Case because Name is a path here, with spaces, a slash or a dot, which
// GoogleTest does not accept in a test name.
INSTANTIATE_TEST_SUITE_P(
    Commands, FailingCommand,
    testing::Values(FailedCommand{"Save_into_a_missing_folder", true, "no such folder/game.cfg"},
                    FailedCommand{"Load_a_missing_file", false, "missing.cfg"}),
    [](const testing::TestParamInfo<FailedCommand>& info) { return std::string(info.param.Case); });
