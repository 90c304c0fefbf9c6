// The scroll bars of both windows tell their position: a tooltip and an
// accessible value and description that follow every change; an axis panel's
// bars name their axis and parameter too, and say what they set.
#include "GuiFixture.h"

#include "app/ButtonForm.h"
#include "app/Globals.h"
#include "app/MainForm.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QComboBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Whether the bar is a list's or a view's own (the message list's, a combo's
// drop-down list's) rather than a control of the window. The controls lie on
// the canvas the main window scrolls: a bar on it is a control.
bool InScrollArea(const QWidget* bar) {
    for (const QWidget* at = bar->parentWidget(); at != nullptr; at = at->parentWidget()) {
        if (at->objectName() == QLatin1String("scrollContents")) {
            return false;
        }
        if (qobject_cast<const QAbstractScrollArea*>(at) != nullptr) {
            return true;
        }
    }
    return false;
}

// The scroll bars that are controls of either window.
std::vector<QScrollBar*> AllBars() {
    std::vector<QScrollBar*> bars;
    for (QWidget* window : {static_cast<QWidget*>(Form1), static_cast<QWidget*>(Form2)}) {
        for (QScrollBar* bar : window->findChildren<QScrollBar*>()) {
            if (!InScrollArea(bar)) {
                bars.push_back(bar);
            }
        }
    }
    return bars;
}

// What a screen reader and the mouse pointer learn of the bar, against its
// position.
void ExpectTellsItsValue(QScrollBar* bar, const std::string& when) {
    // "scrX1" tells "X1 Par1 = 12: ...", "scrX1_2" "X1 Par2 = 3: ...", a
    // button track its number alone.
    const QString name = bar->objectName();
    QString value = QString::number(bar->value());
    if (name.startsWith(QLatin1String("scr"))) {
        value = QStringLiteral("%1 %2 = %3: ")
                    .arg(name.mid(3, 2), name.endsWith(QLatin1String("_2")) ? "Par2" : "Par1", value);
        EXPECT_TRUE(bar->toolTip().startsWith(value)) << Utf8(bar->toolTip()) << ' ' << when;
        EXPECT_GT(bar->toolTip().size(), value.size() + 10) << "says what it sets";
    } else {
        EXPECT_EQ(bar->toolTip(), value) << NameOf(bar) << ' ' << when;
    }

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(accessible, nullptr) << NameOf(bar);
    EXPECT_EQ(accessible->text(QAccessible::Description), bar->toolTip()) << NameOf(bar) << ' ' << when;
    QAccessibleValueInterface* valueInterface = accessible->valueInterface();
    ASSERT_NE(valueInterface, nullptr) << NameOf(bar);
    EXPECT_EQ(valueInterface->currentValue().toInt(), bar->value()) << NameOf(bar) << ' ' << when;
    EXPECT_EQ(valueInterface->minimumValue().toInt(), bar->minimum()) << NameOf(bar);
    EXPECT_EQ(valueInterface->maximumValue().toInt(), bar->maximum()) << NameOf(bar);
}

void ExpectAllTellTheirValues(const std::string& when) {
    for (QScrollBar* bar : AllBars()) {
        ExpectTellsItsValue(bar, when);
    }
}

struct BarCase {
    std::string Name; // the bar's object name
};

} // namespace

using BarValue = GuiTest;

// Every bar, the ones no table names included, from the start.
TEST_F(BarValue, EveryBarOfBothWindowsTellsItsValueFromTheStart) {
    // Four axis panels of two bars, sixteen button tracks.
    EXPECT_EQ(AllBars().size(), 24U);
    ExpectAllTellTheirValues("at the start");
}

class EachBar : public GuiTest, public testing::WithParamInterface<BarCase> {
protected:
    QScrollBar* Bar() const { return qobject_cast<QScrollBar*>(ControlNamed(GetParam().Name.c_str())); }
};

// Moved from code, by the keyboard, past its ends (clamped): what it tells
// follows, and so does what every other bar tells that the move changed too.
TEST_P(EachBar, TellsItsValueAfterEveryMove) {
    QScrollBar* bar = Bar();
    ASSERT_NE(bar, nullptr);

    const int middle = (bar->minimum() + bar->maximum()) / 2;
    bar->setValue(middle);
    ASSERT_EQ(bar->value(), middle);
    ExpectAllTellTheirValues("set to the middle");

    // A step by the arrow keys, one way and back.
    QTest::keyClick(bar, Qt::Key_Right);
    ASSERT_EQ(std::abs(bar->value() - middle), 1);
    ExpectAllTellTheirValues("one step by Right");
    QTest::keyClick(bar, Qt::Key_Left);
    ASSERT_EQ(bar->value(), middle);
    ExpectAllTellTheirValues("one step back by Left");

    bar->setValue(bar->maximum() + 5);
    ASSERT_EQ(bar->value(), bar->maximum());
    ExpectAllTellTheirValues("past the maximum");

    bar->setValue(bar->minimum() - 5);
    ASSERT_EQ(bar->value(), bar->minimum());
    ExpectAllTellTheirValues("past the minimum");
}

std::vector<BarCase> BarCases() {
    std::vector<BarCase> cases;
    for (const char* axis : {"X1", "Y1", "Y2", "X2"}) {
        cases.push_back({std::string("scr") + axis});
        cases.push_back({std::string("scr") + axis + "_2"});
    }
    for (int number = 1; number <= 16; ++number) {
        cases.push_back({"trk" + std::to_string(number)});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(BothWindows, EachBar, testing::ValuesIn(BarCases()), CaseName<BarCase>);

namespace {

// What an axis bar's tooltip says of its parameter in each mode, after its
// "<axis> ParN = <value>: ".
struct MeaningCase {
    std::string Name;
    const char* Mode;
    const char* First;  // Par1's meaning starts so
    const char* Second; // Par2's
};

class BarMeaning : public GuiTest, public testing::WithParamInterface<MeaningCase> {};

} // namespace

// The meaning follows the mode as the user types or picks it, as "X1 to ALL"
// copies it, and as a load sets it; the value stays in front.
TEST_P(BarMeaning, FollowsThePanelsMode) {
    const MeaningCase& c = GetParam();
    auto* first = qobject_cast<QScrollBar*>(ControlNamed("scrY2"));
    auto* second = qobject_cast<QScrollBar*>(ControlNamed("scrY2_2"));
    first->setValue(12);
    second->setValue(3);
    TypeInto(qobject_cast<QComboBox*>(ControlNamed("cmbModY2")), QString::fromLatin1(c.Mode));
    EXPECT_TRUE(first->toolTip().startsWith(QStringLiteral("Y2 Par1 = 12: ") + c.First))
        << Utf8(first->toolTip());
    EXPECT_TRUE(second->toolTip().startsWith(QStringLiteral("Y2 Par2 = 3: ") + c.Second))
        << Utf8(second->toolTip());

    TypeInto(qobject_cast<QComboBox*>(ControlNamed("cmbModX1")), QString::fromLatin1(c.Mode));
    TypeInto(qobject_cast<QComboBox*>(ControlNamed("cmbModX2")), QStringLiteral("LINEAR"));
    QTest::mouseClick(qobject_cast<QPushButton*>(ControlNamed("butX1toALL")), Qt::LeftButton);
    auto* copied = qobject_cast<QScrollBar*>(ControlNamed("scrX2_2"));
    EXPECT_TRUE(copied->toolTip().startsWith(QStringLiteral("X2 Par2 = 0: ") + c.Second))
        << Utf8(copied->toolTip());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, BarMeaning,
    testing::Values(MeaningCase{"digital", "DIGITAL", "threshold", "no effect in DIGITAL"},
                    MeaningCase{"linear", "LINEAR", "dead zone", "saturation"},
                    MeaningCase{"square", "SQUARE", "power in tenths", "saturation"},
                    MeaningCase{"log", "LOG", "no effect in LOG", "saturation: 4 times"},
                    MeaningCase{"log_linear", "LOG LINEAR", "no effect in LOG LINEAR",
                                "no effect in LOG LINEAR"},
                    MeaningCase{"no_mode", "LIN", "sets nothing until", "sets nothing until"}),
    CaseName<MeaningCase>);
