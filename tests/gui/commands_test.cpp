// The main window's file commands and their one dialog.
#include "GuiFixture.h"

#include "app/Globals.h"
#include "app/MainForm.h"
#include "hexbuffer/Tovohex.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using Commands = GuiTest;

TEST_F(Commands, SettingsDialogsFilterCfgAndOfferTheLastChosenName) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString chosen = folder.filePath("pad.cfg");

    FileAnswers = {chosen};
    QTest::mouseClick(Form1->butLoad, Qt::LeftButton);
    // Cancelled: the name chosen before stays on offer.
    QTest::mouseClick(Form1->butSave, Qt::LeftButton);
    QTest::mouseClick(Form1->butSave, Qt::LeftButton);

    ASSERT_EQ(DialogFilters.size(), 3u);
    for (const QStringList& filters : DialogFilters) {
        EXPECT_EQ(filters, QStringList{"*.cfg"});
    }
    EXPECT_EQ(DialogOffered[1], QStringList{chosen});
    EXPECT_EQ(DialogOffered[2], QStringList{chosen});
}

// The window starts without its file dialog; the first file command makes
// it, as an open dialog that takes new names, and every later one shows that
// same dialog.
TEST_F(Commands, FileDialogIsMadeByTheFirstCommandAndKept) {
    EXPECT_EQ(Form1->diaLoadHexfile, nullptr);
    EXPECT_TRUE(Form1->findChildren<QFileDialog*>().isEmpty());

    QTest::mouseClick(Form1->butSave, Qt::LeftButton);
    QFileDialog* const dialog = Form1->diaLoadHexfile;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parent(), Form1);
    EXPECT_EQ(dialog->objectName(), "diaLoadHexfile");
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile);

    QTest::mouseClick(Form1->butLoad, Qt::LeftButton);
    Form1->butLoadHexFileClick();
    EXPECT_EQ(Form1->diaLoadHexfile, dialog);
    EXPECT_EQ(Form1->findChildren<QFileDialog*>().size(), 1);
    EXPECT_EQ(DialogFilters.size(), 3u);
}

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
