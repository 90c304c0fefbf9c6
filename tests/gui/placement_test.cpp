// Where the windows open, and their sizes: each keeps its design position
// when its frame fits the screen's available area, and is moved only as far
// as needed to lie wholly within it otherwise.
#include "GuiFixture.h"

#include "app/ButtonForm.h"
#include "app/Globals.h"
#include "app/MainForm.h"
#include "app/TImage.h"
#include "app/Widgets.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <ostream>

namespace {

constexpr QPoint MainDesignPosition{401, 102};
constexpr QSize MainOuterSize{515, 630};
constexpr QPoint ButtonDesignPosition{153, 104};
constexpr QSize ButtonOuterSize{688, 500};

struct Placement {
    const char* Name;
    QPoint Design;
    QSize Frame;
    QRect Available;
    QPoint Expected;
};
void PrintTo(const Placement& c, std::ostream* os) {
    *os << c.Name;
}

class FitIntoArea : public testing::TestWithParam<Placement> {};

TEST_P(FitIntoArea, MovesOnlyWhatDoesNotFit) {
    const Placement& c = GetParam();
    const QPoint placed = vemo::FitIntoArea(c.Design, c.Frame, c.Available);
    EXPECT_EQ(placed.x(), c.Expected.x());
    EXPECT_EQ(placed.y(), c.Expected.y());
}

// 1280 x 1024 pixels at 144 dpi: 853 x 682 in the windows' own pixels, less a
// task bar of 30 at the bottom.
constexpr QRect HighDpiArea{0, 0, 853, 652};

INSTANTIATE_TEST_SUITE_P(
    Areas, FitIntoArea,
    testing::Values(
        Placement{"fits_stays", MainDesignPosition, MainOuterSize, {0, 0, 1280, 994}, MainDesignPosition},
        Placement{"fits_exactly_stays", {10, 20}, {100, 50}, {10, 20, 100, 50}, {10, 20}},
        Placement{"main_window_at_144_dpi", MainDesignPosition, MainOuterSize, HighDpiArea, {338, 22}},
        Placement{"button_window_at_144_dpi", ButtonDesignPosition, ButtonOuterSize, HighDpiArea, {153, 104}},
        Placement{"past_the_right_edge_only", {401, 102}, {515, 630}, {0, 0, 800, 800}, {285, 102}},
        Placement{"past_the_bottom_only", {401, 102}, {515, 630}, {0, 0, 1280, 700}, {401, 70}},
        Placement{"task_bar_on_the_left_and_top", {0, 0}, {100, 100}, {60, 30, 1000, 700}, {60, 30}},
        Placement{"second_screen_to_the_right", {1300, 50}, {400, 300}, {1280, 0, 1024, 768}, {1300, 50}},
        Placement{"right_of_the_second_screen", {2200, 50}, {400, 300}, {1280, 0, 1024, 768}, {1904, 50}},
        Placement{
            "wider_than_the_area_starts_at_its_left", {401, 102}, {900, 300}, {0, 0, 800, 600}, {0, 102}},
        Placement{
            "taller_than_the_area_starts_at_its_top", {50, 102}, {300, 900}, {0, 40, 800, 600}, {50, 40}},
        Placement{"no_area_moves_nothing", {401, 102}, {515, 630}, {}, {401, 102}}),
    CaseName<Placement>);

struct Scrolled {
    const char* Name;
    QSize Content;
    QSize Available;
    QSize Expected;
};
void PrintTo(const Scrolled& c, std::ostream* os) {
    *os << c.Name;
}

class ScrolledClientSize : public testing::TestWithParam<Scrolled> {};

TEST_P(ScrolledClientSize, TakesTheContentsAndTheBarsTheyNeedUpToTheArea) {
    const Scrolled& c = GetParam();
    EXPECT_EQ(vemo::ScrolledClientSize(c.Content, c.Available, 16), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Areas, ScrolledClientSize,
                         testing::Values(
                             // The main window at 2 x on 1920 x 1080: too low; a vertical bar,
                             // which the width has room for.
                             Scrolled{"too_low_only", {507, 603}, {952, 513}, {523, 513}},
                             Scrolled{"too_narrow_only", {507, 603}, {400, 900}, {400, 619}},
                             Scrolled{"too_large_both_ways", {507, 603}, {400, 300}, {400, 300}},
                             // 10 pixels too low: the vertical bar makes it too narrow as well.
                             Scrolled{"one_bar_calls_for_the_other", {507, 603}, {515, 593}, {515, 593}},
                             Scrolled{
                                 "too_low_with_room_for_the_bar_exactly", {507, 603}, {523, 593}, {523, 593}},
                             Scrolled{"fits", {507, 603}, {507, 603}, {507, 603}}),
                         CaseName<Scrolled>);

// The screen the tests run on by default is 800 x 800 pixels: the main
// window's frame reaches past its right edge, the button window's as well.
using WindowPlacement = GuiTest;

TEST_F(WindowPlacement, BothWindowsOpenWhollyOnTheScreen) {
    QTest::mouseClick(Control<QPushButton>("butDefineButton"), Qt::LeftButton);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    for (QWidget* window : {static_cast<QWidget*>(Form1), static_cast<QWidget*>(Form2)}) {
        EXPECT_TRUE(available.contains(window->frameGeometry())) << NameOf(window);
    }
    EXPECT_EQ(Form1->pos(), vemo::FitIntoArea(MainDesignPosition, MainOuterSize, available));
    EXPECT_EQ(Form2->pos(), vemo::FitIntoArea(ButtonDesignPosition, ButtonOuterSize, available));
}

// Both windows' design sizes are outer sizes, frame included: the client
// areas are what the frame leaves.
TEST_F(WindowPlacement, ClientAreasAreTheOuterSizesLessTheFrame) {
    EXPECT_EQ(Form1->size(), QSize(507, 603));
    EXPECT_EQ(Form2->size(), QSize(680, 473));
    EXPECT_EQ(Form1->size().grownBy(vemo::DesignFrame), MainOuterSize);
    EXPECT_EQ(Form2->size().grownBy(vemo::DesignFrame), ButtonOuterSize);
}

TEST_F(WindowPlacement, ButtonMappingGroupHasAboutEightPixelsOnEverySide) {
    const QRect group = Form2->GroupBox1->geometry();
    const QRect client = Form2->rect();
    for (const int margin : {group.left() - client.left(), group.top() - client.top(),
                             client.right() - group.right(), client.bottom() - group.bottom()}) {
        EXPECT_GE(margin, 7);
        EXPECT_LE(margin, 9);
    }
}

// The whole window of control is visible on the screen.
void ExpectOnScreen(const QWidget* control, const QRect& available) {
    const QRect global(control->mapToGlobal(QPoint(0, 0)), control->size());
    EXPECT_TRUE(available.contains(global)) << NameOf(control);
}

// Runs only on the screen that CTest gives it (see tests/gui/CMakeLists.txt),
// skipped on any other.
using ScreenTest = GuiTest;

// 1920 x 1080 at 96 dpi: both windows fit where they were designed.
class Screen1920x1080 : public ScreenTest {
protected:
    void SetUp() override {
        if (!OnScreen({1920, 1080}, 1.0)) {
            GTEST_SKIP() << "needs the 1920 x 1080 screen";
        }
        GuiTest::SetUp();
    }
};

TEST_F(Screen1920x1080, BothWindowsOpenAtTheirDesignPositions) {
    QTest::mouseClick(Control<QPushButton>("butDefineButton"), Qt::LeftButton);
    EXPECT_EQ(Form1->pos(), MainDesignPosition);
    EXPECT_EQ(Form2->pos(), ButtonDesignPosition);
}

// 1280 x 1024 at 144 dpi, the windows scaled by 1.5: 853 x 683 of the
// windows' pixels, too low for the main window at its design position.
class Screen1280x1024At144Dpi : public ScreenTest {
protected:
    void SetUp() override {
        if (!OnScreen({853, 683}, 1.5)) {
            GTEST_SKIP() << "needs the 1280 x 1024 screen at 144 dpi";
        }
        GuiTest::SetUp();
    }
};

TEST_F(Screen1280x1024At144Dpi, MainWindowIsMovedSoThatAllOfItIsVisible) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(available.contains(Form1->frameGeometry()));
    for (const QWidget* control : {static_cast<QWidget*>(Control<QPushButton>("butLoad")),
                                   static_cast<QWidget*>(Control<QPushButton>("butSave")),
                                   static_cast<QWidget*>(Control<QListWidget>("listBoxAusgabe")),
                                   static_cast<QWidget*>(Control<QPushButton>("butDownloadHex"))}) {
        ExpectOnScreen(control, available);
    }
    EXPECT_EQ(Form1->size(), QSize(507, 603));
}

// The main window's canvas lies in its scroll area, which shows no bar while
// the window has its design size; the button window has none.
TEST_F(Screen1280x1024At144Dpi, WindowsFitAndDoNotScroll) {
    ASSERT_NE(Control<QScrollArea>("scrollArea"), nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Control<QScrollArea>("scrollArea")->verticalScrollBar()->isVisible());
    EXPECT_FALSE(Control<QScrollArea>("scrollArea")->horizontalScrollBar()->isVisible());
    EXPECT_EQ(Control<QScrollArea>("scrollArea")->widget()->size(), Form1->size());
    EXPECT_EQ(Form2->findChild<QScrollArea*>(), nullptr);
}

TEST_F(Screen1280x1024At144Dpi, ButtonWindowIsWhollyVisible) {
    QTest::mouseClick(Control<QPushButton>("butDefineButton"), Qt::LeftButton);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(available.contains(Form2->frameGeometry()));
    ExpectOnScreen(Form2->butOK, available);
    ExpectOnScreen(Form2->GroupBox1, available);
}

} // namespace
