// The windows on a screen of 1920 x 1080 pixels at twice the scale (run with
// QT_SCALE_FACTOR=2 on that screen): 960 x 540 of the windows' pixels, too
// low for the main window's 630. It fits the area and scrolls its contents;
// the button window fits as it is.
#include "GuiFixture.h"

#include "app/ButtonForm.h"
#include "app/Globals.h"
#include "app/MainForm.h"
#include "app/TImage.h"
#include "app/Widgets.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

constexpr QPoint MainDesignPosition{401, 102};
constexpr QSize MainClientSize{507, 603};
constexpr QPoint ButtonDesignPosition{153, 104};
constexpr QSize ButtonClientSize{680, 473};

class Screen1920x1080At2x : public GuiTest {
protected:
    void SetUp() override {
        if (!OnScreen({960, 540}, 2.0)) {
            GTEST_SKIP() << "needs the 1920 x 1080 screen at twice the scale";
        }
        GuiTest::SetUp();
    }

    // The part of control that the window shows, in the control's pixels.
    static QRect ShownPart(const QWidget* control) { return control->visibleRegion().boundingRect(); }
};

TEST_F(Screen1920x1080At2x, MainWindowFitsTheAreaAndScrollsItsContents) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_NE(Control<QScrollArea>("scrollArea"), nullptr);
    const QRect frame(Form1->pos(), Form1->size().grownBy(vemo::DesignFrame));
    EXPECT_TRUE(available.contains(frame)) << "frame " << frame.width() << " x " << frame.height();
    EXPECT_EQ(frame.height(), available.height());
    EXPECT_EQ(Form1->pos().x(), MainDesignPosition.x()) << "it fits across: left where it was designed";

    // The contents keep their design size and the controls their places.
    QWidget* contents = Control<QScrollArea>("scrollArea")->widget();
    EXPECT_EQ(contents->size(), MainClientSize);
    EXPECT_EQ(Control<QPushButton>("butDownloadHex")->parentWidget(), contents);
    EXPECT_EQ(Control<QPushButton>("butDownloadHex")->geometry(), QRect(8, 464, 489, 41));
    EXPECT_EQ(Control<QListWidget>("listBoxAusgabe")->geometry(), QRect(8, 512, 489, 81));
    EXPECT_EQ(Control<QLabel>("StaticText1")->geometry().size(), QSize(98, 45))
        << "grew or shrank with the window";
    EXPECT_TRUE(Control<TImage>("bmpDualshock")->isVisible());
    EXPECT_FALSE(Control<TImage>("bmpPotis")->isVisible());

    // At the top the bottom of the list is cut off; scrolled down all of it
    // and all of ">RUN<" show.
    QCoreApplication::processEvents();
    QScrollBar* bar = Control<QScrollArea>("scrollArea")->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(Control<QScrollArea>("scrollArea")->horizontalScrollBar()->isVisible(), false)
        << "the contents fit across";
    EXPECT_NE(ShownPart(Control<QListWidget>("listBoxAusgabe")),
              Control<QListWidget>("listBoxAusgabe")->rect());
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(ShownPart(Control<QListWidget>("listBoxAusgabe")),
              Control<QListWidget>("listBoxAusgabe")->rect());
    EXPECT_EQ(ShownPart(Control<QPushButton>("butDownloadHex")),
              Control<QPushButton>("butDownloadHex")->rect());
    EXPECT_TRUE(ShownPart(Control<QLabel>("StaticText2")).isEmpty()) << "the top scrolled out of view";
}

TEST_F(Screen1920x1080At2x, TabKeepsItsOrderAndScrollsToTheFocus) {
    ASSERT_NE(Control<QScrollArea>("scrollArea"), nullptr);
    QCoreApplication::processEvents();
    QScrollBar* bar = Control<QScrollArea>("scrollArea")->verticalScrollBar();
    bar->setValue(bar->maximum());
    ASSERT_TRUE(ShownPart(Control<QComboBox>("cmbController")).isEmpty())
        << "the controller combo shows scrolled down";
    Form1->activateWindow();
    Control<QListWidget>("listBoxAusgabe")->setFocus();
    ASSERT_TRUE(ProcessUntil([] { return Control<QListWidget>("listBoxAusgabe")->hasFocus(); }));
    // The message list at the bottom, then the controller combos at the top
    // of the contents.
    QTest::keyClick(Control<QListWidget>("listBoxAusgabe"), Qt::Key_Tab);
    EXPECT_TRUE(Control<QComboBox>("cmbControllerNr")->hasFocus());
    QCoreApplication::processEvents();
    EXPECT_EQ(ShownPart(Control<QComboBox>("cmbControllerNr")),
              Control<QComboBox>("cmbControllerNr")->rect());
    EXPECT_LT(bar->value(), bar->maximum());
}

TEST_F(Screen1920x1080At2x, ButtonWindowFitsAsItIs) {
    QTest::mouseClick(Control<QPushButton>("butDefineButton"), Qt::LeftButton);
    EXPECT_EQ(Form2->findChild<QScrollArea*>(), nullptr);
    EXPECT_EQ(Form2->size(), ButtonClientSize);
    // 500 high from 104 down reaches past 540: moved up, only as far as needed.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(Form2->pos(), QPoint(ButtonDesignPosition.x(), available.bottom() + 1 - 500));
}

} // namespace
