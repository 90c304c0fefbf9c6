// The main window: start-up state and the controller choice.
#include "GuiFixture.h"

#include "app/ButtonForm.h"
#include "app/Globals.h"
#include "app/MainForm.h"
#include "app/TImage.h"
#include "buttons/Buttonctrl.h"
#include "controller/Ctrlctrl.h"
#include "curves/Axisctrl.h"
#include "hexbuffer/Tovohex.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdlib>

namespace {

// The entries are read by index with itemText, so whatever text is typed in the field of an
// editable combo has no effect on the list. A combo without entries gives an empty list.
QStringList Items(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) {
        items << combo->itemText(i);
    }
    return items;
}

// findChild searches all descendants of the main window and returns null unless both the object
// name and the type W match. The tests use the result at once, so a renamed control, or one of
// another class, has to be changed in the name lists here as well.
template <class W> W* Find(const char* name) {
    return Form1->findChild<W*>(QString::fromLatin1(name));
}

} // namespace

using StartUp = GuiTest;

TEST_F(StartUp, ControlsShowTheFirstContents) {
    EXPECT_EQ(Form1->windowTitle(), "VEMO");
    EXPECT_EQ(Lines(Find<QListWidget>("listBoxAusgabe")), QStringList{"SET: DEFAULT MODE (LINEAR AXES)"});

    auto* controller = Find<QComboBox>("cmbController");
    EXPECT_EQ(controller->currentText(), "PSX 1 Dual Shock");
    EXPECT_EQ(Items(controller), (QStringList{"PSX 1 Dual Shock", "VEMO Potis"}));

    const QStringList modes{"DIGITAL", "LINEAR", "SQUARE", "LOG", "LOG LINEAR"};
    for (const char* name : {"cmbModX1", "cmbModY1", "cmbModY2", "cmbModX2"}) {
        auto* mode = Find<QComboBox>(name);
        EXPECT_EQ(mode->currentText(), "LINEAR") << name;
        EXPECT_EQ(Items(mode), modes) << name;
    }
    for (const char* name :
         {"scrX1", "scrX1_2", "scrY1", "scrY1_2", "scrY2", "scrY2_2", "scrX2", "scrX2_2"}) {
        EXPECT_EQ(Find<QScrollBar>(name)->value(), 0) << name;
    }

    auto* firmware = Find<QComboBox>("cmbFirmware");
    EXPECT_EQ(firmware->currentText(), "Sliders");
    EXPECT_EQ(firmware->currentIndex(), 0);
    // The two variants at their indexes, then the default firmware by name.
    EXPECT_EQ(Items(firmware), (QStringList{"Sliders", "2nd Joystick", "Default"}));

    auto* number = Find<QComboBox>("cmbControllerNr");
    EXPECT_EQ(number->currentText(), "cmbControllerNr");
    EXPECT_EQ(number->count(), 0);
}

TEST_F(StartUp, PadPictureAndEveryPanelAreShown) {
    auto* pad = Find<TImage>("bmpDualshock");
    auto* potis = Find<TImage>("bmpPotis");
    EXPECT_TRUE(pad->isVisible());
    EXPECT_FALSE(potis->isVisible());
    // The pictures are shown unscaled.
    EXPECT_EQ(pad->Picture().size(), QSize(250, 168));
    // The hidden picture is checked as well, since switching the controller only changes which of
    // the two is visible.
    EXPECT_EQ(potis->Picture().size(), QSize(250, 168));
    for (const char* name :
         {"grpX1", "grpY1", "grpY2", "grpX2", "grpDirBut", "GroupBox1", "GroupBox2", "GroupBox3"}) {
        EXPECT_TRUE(Find<QGroupBox>(name)->isVisible()) << name;
    }
    // Form2 exists from the start and is merely hidden, so other code may reach its controls
    // before the user has opened it.
    EXPECT_FALSE(Form2->isVisible());
}

TEST_F(StartUp, ModelObjectsHoldTheirStartValues) {
    const AxisCtrl fresh(1);
    const std::pair<AxisCtrl*, int> axes[] = {{AxisX1, 1}, {AxisY1, 2}, {AxisX2, 3}, {AxisY2, 4}};
    for (const auto& [axis, number] : axes) {
        ASSERT_NE(axis, nullptr);
        EXPECT_EQ(axis->AxisNumber, number);
        EXPECT_EQ(axis->Mode, "LINEAR");
        EXPECT_EQ(axis->Par1, 0);
        EXPECT_EQ(axis->Par2, 0);
        EXPECT_EQ(axis->Table, fresh.Table);
    }
    for (int i = 0; i < ButtonCtrl::ButtonCount; ++i) {
        EXPECT_EQ(ButtonMap->GetButton(i), i);
    }
    EXPECT_EQ(ButtonMap->GetSfx(0), 1);
    EXPECT_EQ(ButtonMap->GetSfx(1), 1);
    EXPECT_EQ(ControllerType->GetType(), 1);
    EXPECT_EQ(HexBuffer->LinesInUse(), 0u);
    // The previews show the start curves.
    EXPECT_TRUE(Control<TImage>("imgX1")->Picture() == Drawn(fresh));
    EXPECT_TRUE(Control<TImage>("imgY2")->Picture() == Drawn(fresh));
}

using ControllerChoice = GuiTest;

// Every typed text runs the handler; the state after the last key counts.
struct TypedController {
    const char* Name;
    const char* Text;
    int Type;
    // Decides all the visibility checks: true expects the sketch and no pad-only groups, false
    // expects the pad picture and those groups.
    bool Potis;
    const char* Line;
};

void PrintTo(const TypedController& c, std::ostream* os) {
    *os << '"' << c.Text << '"';
}

class ControllerTyped : public GuiTest, public testing::WithParamInterface<TypedController> {};

TEST_P(ControllerTyped, SwitchesOnlyOnTheWholeExactText) {
    const TypedController& c = GetParam();
    TypeInto(Control<QComboBox>("cmbController"), QString::fromLatin1(c.Text));

    EXPECT_EQ(Control<QComboBox>("cmbController")->currentText(), c.Text);
    EXPECT_EQ(ControllerType->GetType(), c.Type);
    EXPECT_EQ(Control<TImage>("bmpPotis")->isVisible(), c.Potis);
    EXPECT_EQ(Control<TImage>("bmpDualshock")->isVisible(), !c.Potis);
    EXPECT_EQ(Control<QGroupBox>("grpX2")->isVisible(), !c.Potis);
    EXPECT_EQ(Control<QGroupBox>("grpY2")->isVisible(), !c.Potis);
    EXPECT_EQ(Control<QGroupBox>("grpDirBut")->isVisible(), !c.Potis);
    EXPECT_TRUE(Control<QGroupBox>("grpX1")->isVisible());
    EXPECT_TRUE(Control<QGroupBox>("grpY1")->isVisible());
    EXPECT_EQ(Lines(Control<QListWidget>("listBoxAusgabe")), QStringList{c.Line});
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ControllerTyped,
    testing::Values(TypedController{"VEMO_Potis", "VEMO Potis", 2, true, "enabling Potis Interface"},
                    TypedController{"PSX_1_Dual_Shock", "PSX 1 Dual Shock", 1, false,
                                    "enabling Dualshock Interface"},
                    // A stage that matched stays in force; the last text matches nothing.
                    TypedController{"VEMO_Potis_and_a_blank", "VEMO Potis ", 2, true, ""},
                    TypedController{"VEMO_Pot_on_the_way", "VEMO Pot", 1, false, ""},
                    TypedController{"vemo_potis_in_lower_case", "vemo potis", 1, false, ""},
                    TypedController{"PSX_1_DUAL_SHOCK_in_upper_case", "PSX 1 DUAL SHOCK", 1, false, ""}),
    CaseName<TypedController>);

TEST_F(ControllerChoice, ChoosingAnItemRunsTheHandlerAndBackKeepsThePanels) {
    Control<QScrollBar>("scrX2")->setValue(33);
    PickNextItem(Control<QComboBox>("cmbController"));
    EXPECT_EQ(Control<QComboBox>("cmbController")->currentText(), "VEMO Potis");
    EXPECT_EQ(ControllerType->GetType(), 2);
    EXPECT_FALSE(Control<QGroupBox>("grpX2")->isVisible());

    TypeInto(Control<QComboBox>("cmbController"), "PSX 1 Dual Shock");
    EXPECT_EQ(ControllerType->GetType(), 1);
    EXPECT_TRUE(Control<QGroupBox>("grpX2")->isVisible());
    EXPECT_EQ(Control<QScrollBar>("scrX2")->value(), 33);
    EXPECT_EQ(AxisX2->Par1, 33);
}

TEST_F(ControllerChoice, TextSetFromCodeRunsNothing) {
    Control<QComboBox>("cmbController")->setEditText("VEMO Potis");
    Control<QComboBox>("cmbController")->setCurrentIndex(1);
    EXPECT_EQ(ControllerType->GetType(), 1);
    EXPECT_TRUE(Control<TImage>("bmpDualshock")->isVisible());
    EXPECT_EQ(Lines(Control<QListWidget>("listBoxAusgabe")), QStringList{"SET: DEFAULT MODE (LINEAR AXES)"});
}

TEST_F(ControllerChoice, TypingIntoTheNumberComboChangesNothingElse) {
    TypeInto(Control<QComboBox>("cmbControllerNr"), "VEMO Potis");
    EXPECT_EQ(Control<QComboBox>("cmbControllerNr")->currentText(), "VEMO Potis");
    EXPECT_EQ(ControllerType->GetType(), 1);
    EXPECT_EQ(Lines(Control<QListWidget>("listBoxAusgabe")), QStringList{"SET: DEFAULT MODE (LINEAR AXES)"});
}

// ---- The window's size ------------------------------------------------------------

// The controls lie on a canvas of the design size: a smaller window scrolls
// it, a larger one shows it whole in its middle, and no control grows,
// shrinks or leaves its place either way.
using WindowSize = GuiTest;

TEST_F(WindowSize, TheCanvasKeepsItsSizeScrollsBelowAndIsCentredAbove) {
    auto* scroll = Find<QScrollArea>("scrollArea");
    ASSERT_NE(scroll, nullptr);
    QWidget* canvas = scroll->widget();
    const QSize design = canvas->size();
    ASSERT_EQ(Form1->size(), design);
    const QRect logo = Find<QLabel>("StaticText1")->geometry();
    const QRect run = Find<QPushButton>("butDownloadHex")->geometry();
    EXPECT_EQ(Find<QPushButton>("butDownloadHex")->parentWidget(), canvas);

    const struct {
        const char* Name;
        QSize Size;
        bool Bars;
    } cases[] = {{"smaller", design - QSize(200, 250), true},
                 {"narrower only", QSize(design.width() - 100, design.height() + 40), true},
                 {"larger", design + QSize(300, 200), false},
                 {"the design size again", design, false}};
    for (const auto& c : cases) {
        Form1->resize(c.Size);
        QCoreApplication::processEvents();
        EXPECT_EQ(canvas->size(), design) << c.Name;
        EXPECT_EQ(Find<QLabel>("StaticText1")->geometry(), logo) << c.Name;
        EXPECT_EQ(Find<QPushButton>("butDownloadHex")->geometry(), run) << c.Name;
        EXPECT_TRUE(Find<QLabel>("StaticText1")->isVisible()) << c.Name;
        const bool bars =
            scroll->horizontalScrollBar()->isVisible() || scroll->verticalScrollBar()->isVisible();
        EXPECT_EQ(bars, c.Bars) << c.Name;
        if (c.Size.width() >= design.width() && c.Size.height() >= design.height()) {
            // Centred: as much room left of it as right of it, above as below.
            const QRect shown(canvas->mapTo(Form1, QPoint()), canvas->size());
            EXPECT_LE(std::abs(shown.left() - (Form1->width() - shown.right() - 1)), 1) << c.Name;
            EXPECT_LE(std::abs(shown.top() - (Form1->height() - shown.bottom() - 1)), 1) << c.Name;
        }
    }

    // Scrolled to the end, the bottom right control shows whole.
    Form1->resize(design - QSize(200, 250));
    QCoreApplication::processEvents();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
    QCoreApplication::processEvents();
    auto* corner = Find<QScrollBar>("scrX2_2");
    EXPECT_EQ(corner->visibleRegion().boundingRect(), corner->rect());
    EXPECT_TRUE(Find<QLabel>("StaticText2")->visibleRegion().isEmpty())
        << "the top left scrolled out of view";
}
