// The exception display, and ">RUN<" without an adapter.
#include "GuiFixture.h"

#include "app/Application.h"
#include "app/ExceptionText.h"
#include "app/Globals.h"
#include "app/MainForm.h"
#include "platform/Exception.h"

#include <QPushButton>
#include <QTest>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

TEST(ExceptionDisplayText, AppendsAFullStopAfterCodesAboveIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"No VEMO-Adapter connected!", "No VEMO-Adapter connected!"},
        {"Firmware file not found", "Firmware file not found."},
        {"Firmware file has no valid structure", "Firmware file has no valid structure."},
        {"Done.", "Done."},
        {"Error code 0x00000001: x", "Error code 0x00000001: x."},
        {"status 7", "status 7."},
        {"why:", "why:."},
        {"really?", "really?."},
        {"a/", "a/."},
        {"Parameter set upload failed... ", "Parameter set upload failed... "},
        {"list,", "list,"},
        {"minus-", "minus-"},
        {"(x)", "(x)"},
        {"", ""},
    };
    for (const auto& [message, shown] : cases) {
        EXPECT_EQ(vemo::ExceptionDisplayText(message), shown) << '"' << message << '"';
    }
}

TEST(ApplicationTitle, CutAtTheFirstDotAndLowerAfterTheFirstLetter) {
    const std::pair<const char*, const char*> cases[] = {
        {"vemo", "vemo"},      {"VEMO.EXE", "Vemo"},      {"Vemo2.exe", "Vemo2"},
        {"my.prog.exe", "my"}, {"/usr/bin/vemo", "vemo"}, {"C:\\Tools\\VEMOLINK.EXE", "Vemolink"},
    };
    for (const auto& [file, title] : cases) {
        EXPECT_EQ(vemo::ApplicationTitle(file), title) << file;
    }
}

using Failure = GuiTest;

TEST_F(Failure, RunWithoutAnAdapterShowsTheMessageAndGoesOn) {
    for (int press = 1; press <= 2; ++press) {
        QTest::mouseClick(Form1->butDownloadHex, Qt::LeftButton);
        ASSERT_EQ(Messages.size(), static_cast<std::size_t>(press));
        EXPECT_EQ(Messages.back().Caption, TVemoApplication::Title());
        EXPECT_EQ(Messages.back().Text, "No VEMO-Adapter connected!");
    }
    EXPECT_TRUE(Form1->isVisible());
}

namespace {

// A control whose event handler fails.
class FailingWidget : public QWidget {
protected:
    void mousePressEvent(QMouseEvent*) override { throw Exception("Can't open firmware file"); }
};

} // namespace

TEST_F(Failure, ExceptionLeavingAnEventHandlerIsShownAtTheEventLoop) {
    {
#if defined(__SANITIZE_ADDRESS__)
        // Unwinding through Qt's own frames skips their clean-up, which is
        // why every handler of ours catches at its edge; this path is only
        // the last line of defence.
        __lsan::ScopedDisabler qtLeavesItsTemporaries;
#endif
        FailingWidget widget;
        widget.resize(20, 20);
        widget.show();
        QTest::mouseClick(&widget, Qt::LeftButton);
    }
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, "Can't open firmware file.");
    EXPECT_EQ(TVemoApplication::Title(), QString::fromStdString(vemo::ApplicationTitle(
                                             QCoreApplication::applicationFilePath().toStdString())));
}
