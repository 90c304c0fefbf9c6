// The main window's file commands and their one dialog.
#include "GuiFixture.h"

#include "app/Globals.h"
#include "app/MainForm.h"
#include "hexbuffer/Tovohex.h"

#include <QDir>
#include <QFile>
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
