// The main window's file commands and their one dialog.
#include "GuiFixture.h"

#include "app/Application.h"
#include "app/Globals.h"
#include "app/MainForm.h"
#include "hexbuffer/Tovohex.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <functional>
#include <string>
#include <vector>

using Commands = GuiTest;

TEST_F(Commands, SettingsDialogsFilterCfgAndOfferTheLastChosenName) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString chosen = folder.filePath("pad.cfg");

    FileAnswers = {chosen};
    QTest::mouseClick(Control<QPushButton>("butLoad"), Qt::LeftButton);
    // Cancelled: the name chosen before stays on offer.
    QTest::mouseClick(Control<QPushButton>("butSave"), Qt::LeftButton);
    QTest::mouseClick(Control<QPushButton>("butSave"), Qt::LeftButton);

    ASSERT_EQ(DialogFilters.size(), 3u);
    for (const QStringList& filters : DialogFilters) {
        EXPECT_EQ(filters, QStringList{"*.cfg"});
    }
    EXPECT_EQ(DialogOffered[1], QStringList{chosen});
    EXPECT_EQ(DialogOffered[2], QStringList{chosen});
}

// The window starts without its file dialog; the first file command makes
// it, as a dialog that takes new names, and every later one shows that same
// dialog.
TEST_F(Commands, FileDialogIsMadeByTheFirstCommandAndKept) {
    EXPECT_EQ(Control<QFileDialog>("diaLoadHexfile"), nullptr);
    EXPECT_TRUE(Form1->findChildren<QFileDialog*>().isEmpty());

    QTest::mouseClick(Control<QPushButton>("butSave"), Qt::LeftButton);
    QFileDialog* const dialog = Control<QFileDialog>("diaLoadHexfile");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parent(), Form1);
    EXPECT_EQ(dialog->objectName(), "diaLoadHexfile");
    EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile);

    QTest::mouseClick(Control<QPushButton>("butLoad"), Qt::LeftButton);
    Form1->butLoadHexFileClick();
    EXPECT_EQ(Control<QFileDialog>("diaLoadHexfile"), dialog);
    EXPECT_EQ(Form1->findChildren<QFileDialog*>().size(), 1);
    EXPECT_EQ(DialogFilters.size(), 3u);
}

// The shared dialog says what the command showing it does: its title, its
// accept button and its mode; the filter and the name on offer stay as the
// command and the last choice left them.
TEST_F(Commands, SharedDialogSaysSaveOrOpen) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString chosen = folder.filePath("pad.cfg");
    struct Step {
        const char* Name;
        std::function<void()> Command;
        QFileDialog::AcceptMode Mode;
        QString Title;
        QStringList Filter;
    };
    const std::vector<Step> steps = {
        {"Save",
         [] { QTest::mouseClick(Control<QPushButton>("butSave"), Qt::LeftButton); },
         QFileDialog::AcceptSave,
         "Save",
         {"*.cfg"}},
        {"Load",
         [] { QTest::mouseClick(Control<QPushButton>("butLoad"), Qt::LeftButton); },
         QFileDialog::AcceptOpen,
         "Open",
         {"*.cfg"}},
        {"hex file", [] { Form1->butLoadHexFileClick(); }, QFileDialog::AcceptOpen, "Open", {"*.hex"}},
        {"Save again",
         [] { QTest::mouseClick(Control<QPushButton>("butSave"), Qt::LeftButton); },
         QFileDialog::AcceptSave,
         "Save",
         {"*.cfg"}},
    };
    // A name chosen first, then every dialog cancelled.
    FileAnswers = {chosen};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Command();
        QFileDialog* const dialog = Control<QFileDialog>("diaLoadHexfile");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->acceptMode(), step.Mode);
        EXPECT_EQ(dialog->windowTitle(), step.Title);
        EXPECT_EQ(dialog->labelText(QFileDialog::Accept).remove('&'), step.Title);
        EXPECT_EQ(DialogFilters.back(), step.Filter);
    }
    EXPECT_EQ(DialogOffered.back(), QStringList{chosen});
    EXPECT_TRUE(Questions.empty());
}

// "Save" onto a file that exists replaces it only when the user says so; "No"
// goes back to the dialog, with that name on offer.
struct SaveCase {
    std::string Name;
    bool Exists;                 // pad.cfg is there before the save
    std::deque<QString> Answers; // the dialog's answers by file name; none left: cancel
    std::deque<bool> Replace;    // the answers to the question
    int Asked;                   // questions asked
    int Shown;                   // dialogs shown
    bool PadReplaced;            // pad.cfg holds the settings afterwards
    bool OtherWritten;           // other.cfg was made
};

class SaveOverAFile : public GuiTest, public testing::WithParamInterface<SaveCase> {};

TEST_P(SaveOverAFile, AsksBeforeReplacing) {
    const SaveCase& c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString pad = folder.filePath("pad.cfg");
    const QString other = folder.filePath("other.cfg");
    const QByteArray before = "kept as it was\n";
    if (c.Exists) {
        QFile file(pad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    for (const QString& answer : c.Answers) {
        FileAnswers.push_back(folder.filePath(answer));
    }
    QuestionAnswers = c.Replace;

    QTest::mouseClick(Control<QPushButton>("butSave"), Qt::LeftButton);

    ASSERT_EQ(static_cast<int>(Questions.size()), c.Asked);
    for (const Message& question : Questions) {
        EXPECT_EQ(question.Caption, TVemoApplication::Title());
        EXPECT_TRUE(question.Text.startsWith("pad.cfg already exists.")) << Utf8(question.Text);
    }
    EXPECT_EQ(static_cast<int>(DialogFilters.size()), c.Shown);
    if (c.Asked > 0 && c.Shown > 1) {
        // Back in the dialog, the name refused is on offer.
        EXPECT_EQ(DialogOffered[1], QStringList{pad});
    }
    QFile file(pad);
    if (c.PadReplaced || c.Exists) {
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray after = file.readAll();
        EXPECT_EQ(after != before, c.PadReplaced);
        EXPECT_FALSE(after.isEmpty());
    } else {
        EXPECT_FALSE(file.exists());
    }
    EXPECT_EQ(QFile::exists(other), c.OtherWritten);
    EXPECT_TRUE(Messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SaveOverAFile,
    testing::Values(
        SaveCase{"NewFileAsksNothing", false, {"pad.cfg"}, {}, 0, 1, true, false},
        SaveCase{"YesReplaces", true, {"pad.cfg"}, {true}, 1, 1, true, false},
        SaveCase{"NoKeepsTheFileAndShowsTheDialogAgain", true, {"pad.cfg"}, {false}, 1, 2, false, false},
        SaveCase{"NoThenAnotherName", true, {"pad.cfg", "other.cfg"}, {false}, 1, 2, false, true},
        SaveCase{"NoThenYes", true, {"pad.cfg", "pad.cfg"}, {false, true}, 2, 2, true, false},
        SaveCase{"CancelledAsksNothing", true, {}, {}, 0, 1, false, false}),
    CaseName<SaveCase>);

TEST_F(Commands, HexFileMethodFillsHexBuffer) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath("lines.hex"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(":0300000002000BF0\r\n:00000001FF\r\n");
    file.close();

    // Cancelled first: nothing is read.
    Form1->butLoadHexFileClick();
    EXPECT_EQ(HexBuffer->LinesInUse(), 0u);

    FileAnswers = {file.fileName()};
    Form1->butLoadHexFileClick();
    EXPECT_EQ(DialogFilters.back(), QStringList{"*.hex"});
    ASSERT_EQ(HexBuffer->LinesInUse(), 1u);
    EXPECT_EQ((*HexBuffer)[0].ByteCount, 3);
}
