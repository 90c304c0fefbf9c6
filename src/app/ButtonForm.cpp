#include "app/ButtonForm.h"

#include "app/Application.h"
#include "app/Globals.h"
#include "app/Widgets.h"
#include "buttons/Buttonctrl.h"
#include "parameters/Captions.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>

#include <optional>
#include <vector>

namespace {

using vemo::Caption;
using vemo::Font;
using vemo::Make;
using vemo::Place;

// The window's layout: positions (left, top within the parent) and sizes in pixels.
namespace Layout {
constexpr QPoint WindowPosition{153, 104};
constexpr QSize WindowSize{688, 500}; // frame included
constexpr QSize ClientSize = vemo::ClientSizeOf(WindowSize);
constexpr int FontHeight = 11;
constexpr int RowFontHeight = 12;

constexpr Place GroupBox1{8, 8, 665, 457};
constexpr Place GroupBox2{24, 320, 113, 113};
constexpr Place butDB1{16, 24, 73, 25};
constexpr Place butDB2{16, 48, 73, 25};
constexpr Place butDB3{16, 72, 81, 25};
constexpr Place GroupBox3{152, 320, 113, 113};
constexpr Place butSB1{16, 24, 81, 25};
constexpr Place butSB2{16, 48, 81, 25};
constexpr Place butSB3{16, 72, 81, 25};
constexpr Place butDefault{472, 400, 81, 33};
constexpr Place butOK{568, 400, 81, 33};

// Button rows: two columns of eight, tops below. A label ends at its column's
// right edge; the scroll bar and the edit box start at their lefts.
constexpr int RowTops[8] = {40, 72, 104, 136, 168, 200, 232, 264};
constexpr int LabelHeight = 15;
struct Column {
    int LabelRight, TrackLeft, EditLeft;
};
constexpr Column Columns[2] = {{65, 80, 288}, {393, 408, 616}};
constexpr QSize TrackSize{193, 17};
constexpr QSize EditSize{33, 23};
} // namespace Layout

// A row's label shows the pad button of its button index (PadButtonName).
struct Row {
    int LabelNumber;
    int Number; // of the scroll bar and the edit box; button index Number - 1
};

// Each column from top to bottom: L2, L1, Select, Left Stick, Up, Right,
// Down, Left; R2, R1, Start, Right Stick, Triangle, Circle, X, Square.
constexpr Row Rows[2][8] = {
    {{8, 1}, {2, 3}, {3, 9}, {4, 10}, {5, 13}, {1, 14}, {6, 15}, {7, 16}},
    {{9, 2}, {10, 4}, {11, 12}, {12, 11}, {13, 5}, {14, 6}, {15, 7}, {16, 8}},
};

// A radio button that takes a click anywhere in its place, not only on its
// mark and caption.
class WholeAreaRadio : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }
};

QRadioButton* MakeRadio(QWidget* parent, const char* name, const Place& place, std::string_view caption) {
    auto* radio = Make<WholeAreaRadio>(parent, QString::fromLatin1(name), place);
    radio->setText(Caption(caption));
    return radio;
}

// A radio button's handler runs whenever it is turned on from off, by the
// user or by code.
template <class Handler> void OnTurnedOn(QRadioButton* radio, Handler handler) {
    QObject::connect(radio, &QRadioButton::toggled, radio,
                     [guarded = vemo::Guarded(handler)](bool on) mutable {
                         if (on) {
                             guarded();
                         }
                     });
}

} // namespace

TForm2::TForm2(const vemo::SettingsWindow& startupSettings, QWidget* parent) : QWidget(parent) {
    // The start-up load below reaches this window through Form2.
    Form2 = this;
    BuildControls();
    ConnectHandlers();
    LoadStartupSettings(startupSettings);
}

TForm2::~TForm2() {
    if (Form2 == this) {
        Form2 = nullptr;
    }
}

void TForm2::BuildControls() {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Form2"));
    resize(Layout::ClientSize);
    setFont(Font("MS Sans Serif", Layout::FontHeight, false));
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);

    GroupBox1 = Make<QGroupBox>(this, QStringLiteral("GroupBox1"), Layout::GroupBox1);
    GroupBox1->setTitle(QStringLiteral("Button Mapping"));

    const QFont rowFont = Font("Arial", Layout::RowFontHeight, true);
    const QFontMetrics rowMetrics(rowFont);
    for (int column = 0; column < 2; ++column) {
        const Layout::Column& at = Layout::Columns[column];
        for (int row = 0; row < 8; ++row) {
            const Row& r = Rows[column][row];
            const int top = Layout::RowTops[row];
            const int index = r.Number - 1;

            auto* label = new QLabel(Caption(vemo::PadButtonName(index)), GroupBox1);
            label->setObjectName(QStringLiteral("Label%1").arg(r.LabelNumber));
            label->setFont(rowFont);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Sized to its text, its right edge staying put.
            const int width = rowMetrics.horizontalAdvance(label->text()) + 2;
            label->setGeometry(at.LabelRight - width, top, width, Layout::LabelHeight);
            Label[static_cast<std::size_t>(r.LabelNumber - 1)] = label;

            auto* bar = Make<vemo::ScrollBar>(
                GroupBox1, QStringLiteral("trk%1").arg(r.Number),
                {at.TrackLeft, top, Layout::TrackSize.width(), Layout::TrackSize.height()});
            bar->setOrientation(Qt::Horizontal);
            bar->setRange(1, ButtonCount);
            bar->setSingleStep(1);
            bar->setPageStep(1);
            bar->setValue(1);
            bar->setTracking(true);
            bar->setFocusPolicy(Qt::StrongFocus);
            trk[static_cast<std::size_t>(index)] = bar;

            auto* edit =
                Make<QLineEdit>(GroupBox1, QStringLiteral("edt%1").arg(r.Number),
                                {at.EditLeft, top, Layout::EditSize.width(), Layout::EditSize.height()});
            edit->setFont(rowFont);
            edit->setText(r.Number == 1 ? QStringLiteral("edt1") : QStringLiteral("Edit1"));
            // The field shows the bar's number; the bar alone sets it, so the
            // field takes no typing and no focus.
            edit->setReadOnly(true);
            edit->setFocusPolicy(Qt::NoFocus);
            edt[static_cast<std::size_t>(index)] = edit;
        }
    }

    GroupBox2 = Make<QGroupBox>(GroupBox1, QStringLiteral("GroupBox2"), Layout::GroupBox2);
    GroupBox2->setTitle(Caption(vemo::ModeGroupName(0)));
    butDB1 = MakeRadio(GroupBox2, "butDB1", Layout::butDB1, vemo::ModeCaption(0, 1));
    butDB2 = MakeRadio(GroupBox2, "butDB2", Layout::butDB2, vemo::ModeCaption(0, 2));
    butDB3 = MakeRadio(GroupBox2, "butDB3", Layout::butDB3, vemo::ModeCaption(0, 3));

    GroupBox3 = Make<QGroupBox>(GroupBox1, QStringLiteral("GroupBox3"), Layout::GroupBox3);
    GroupBox3->setTitle(Caption(vemo::ModeGroupName(1)));
    butSB1 = MakeRadio(GroupBox3, "butSB1", Layout::butSB1, vemo::ModeCaption(1, 1));
    butSB2 = MakeRadio(GroupBox3, "butSB2", Layout::butSB2, vemo::ModeCaption(1, 2));
    butSB3 = MakeRadio(GroupBox3, "butSB3", Layout::butSB3, vemo::ModeCaption(1, 3));

    butDefault = Make<vemo::PushButton>(GroupBox1, QStringLiteral("butDefault"), Layout::butDefault);
    butDefault->setText(QStringLiteral("Default"));
    butOK = Make<vemo::PushButton>(GroupBox1, QStringLiteral("butOK"), Layout::butOK);
    butOK->setText(QStringLiteral("OK"));

    // Tab order as the window shows its controls: the bars column by column,
    // top to bottom, then the two radio groups, "Default" and "OK".
    std::vector<QWidget*> order;
    for (const auto& column : Rows) {
        for (const Row& r : column) {
            order.push_back(trk[static_cast<std::size_t>(r.Number - 1)]);
        }
    }
    order.insert(order.end(), {butDB1, butDB2, butDB3, butSB1, butSB2, butSB3, butDefault, butOK});
    for (std::size_t i = 1; i < order.size(); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
    // The window opens with the focus on the first control of that order.
    order.front()->setFocus();

    vemo::FitWindow(*this, Layout::WindowPosition);
}

void TForm2::ConnectHandlers() {
    using Handler = void (TForm2::*)(QObject*);
    static constexpr Handler trackHandlers[ButtonCount] = {
        &TForm2::trk1Change,  &TForm2::trk2Change,  &TForm2::trk3Change,  &TForm2::trk4Change,
        &TForm2::trk5Change,  &TForm2::trk6Change,  &TForm2::trk7Change,  &TForm2::trk8Change,
        &TForm2::trk9Change,  &TForm2::trk10Change, &TForm2::trk11Change, &TForm2::trk12Change,
        &TForm2::trk13Change, &TForm2::trk14Change, &TForm2::trk15Change, &TForm2::trk16Change};
    for (std::size_t i = 0; i < trk.size(); ++i) {
        QScrollBar* bar = trk[i];
        const Handler handler = trackHandlers[i];
        connect(bar, &QScrollBar::valueChanged, this,
                vemo::Guarded([this, bar, handler] { (this->*handler)(bar); }));
    }

    OnTurnedOn(butDB1, [this] { butDB1Click(butDB1); });
    OnTurnedOn(butDB2, [this] { butDB2Click(butDB2); });
    OnTurnedOn(butDB3, [this] { butDB3Click(butDB3); });
    OnTurnedOn(butSB1, [this] { butSB1Click(butSB1); });
    OnTurnedOn(butSB2, [this] { butSB2Click(butSB2); });
    OnTurnedOn(butSB3, [this] { butSB3Click(butSB3); });

    connect(butDefault, &QPushButton::clicked, this, vemo::Guarded([this] { butDefaultClick(butDefault); }));
    connect(butOK, &QPushButton::clicked, this, vemo::Guarded([this] { butOKClick(butOK); }));
}

void TForm2::TrackChange(int number) {
    StoreButtonControl(*ButtonMap, number - 1);
    RefreshButtonWindow(*ButtonMap);
}

void TForm2::trk1Change(QObject* /*Sender*/) {
    TrackChange(1);
}
void TForm2::trk2Change(QObject* /*Sender*/) {
    TrackChange(2);
}
void TForm2::trk3Change(QObject* /*Sender*/) {
    TrackChange(3);
}
void TForm2::trk4Change(QObject* /*Sender*/) {
    TrackChange(4);
}
void TForm2::trk5Change(QObject* /*Sender*/) {
    TrackChange(5);
}
void TForm2::trk6Change(QObject* /*Sender*/) {
    TrackChange(6);
}
void TForm2::trk7Change(QObject* /*Sender*/) {
    TrackChange(7);
}
void TForm2::trk8Change(QObject* /*Sender*/) {
    TrackChange(8);
}
void TForm2::trk9Change(QObject* /*Sender*/) {
    TrackChange(9);
}
void TForm2::trk10Change(QObject* /*Sender*/) {
    TrackChange(10);
}
void TForm2::trk11Change(QObject* /*Sender*/) {
    TrackChange(11);
}
void TForm2::trk12Change(QObject* /*Sender*/) {
    TrackChange(12);
}
void TForm2::trk13Change(QObject* /*Sender*/) {
    TrackChange(13);
}
void TForm2::trk14Change(QObject* /*Sender*/) {
    TrackChange(14);
}
void TForm2::trk15Change(QObject* /*Sender*/) {
    TrackChange(15);
}
void TForm2::trk16Change(QObject* /*Sender*/) {
    TrackChange(16);
}

void TForm2::butDB1Click(QObject* /*Sender*/) {
    StoreButtonControl(*ButtonMap, DirectionalButtonsGroup);
}
void TForm2::butDB2Click(QObject* /*Sender*/) {
    StoreButtonControl(*ButtonMap, DirectionalButtonsGroup);
}
void TForm2::butDB3Click(QObject* /*Sender*/) {
    StoreButtonControl(*ButtonMap, DirectionalButtonsGroup);
}
void TForm2::butSB1Click(QObject* /*Sender*/) {
    StoreButtonControl(*ButtonMap, StickButtonsGroup);
}
void TForm2::butSB2Click(QObject* /*Sender*/) {
    StoreButtonControl(*ButtonMap, StickButtonsGroup);
}
void TForm2::butSB3Click(QObject* /*Sender*/) {
    StoreButtonControl(*ButtonMap, StickButtonsGroup);
}

void TForm2::butDefaultClick(QObject* /*Sender*/) {
    ButtonMap->SetDefaults();
    RefreshButtonWindow(*ButtonMap);
}

void TForm2::butOKClick(QObject* /*Sender*/) {
    hide();
}

void TForm2::keyPressEvent(QKeyEvent* event) {
    // Esc does what "OK" does: every change is in the map already.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        butOKClick(butOK);
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace {

// The radio button that shows a mode value; the first one for any value
// without a choice of its own (4, which only a settings file sets).
QRadioButton* Choice(int value, QRadioButton* first, QRadioButton* second, QRadioButton* third) {
    switch (value) {
    case 2:
        return second;
    case 3:
        return third;
    default:
        return first;
    }
}

// The value of the group's radio button that is on, tested in order.
std::optional<int> Chosen(QRadioButton* first, QRadioButton* second, QRadioButton* third) {
    std::optional<int> value;
    if (first->isChecked()) {
        value = 1;
    }
    if (second->isChecked()) {
        value = 2;
    }
    if (third->isChecked()) {
        value = 3;
    }
    return value;
}

} // namespace

void RefreshButtonWindow(ButtonCtrl& map) {
    TForm2& form = *Form2;
    map.CheckMap();

    for (std::size_t i = 0; i < form.trk.size(); ++i) {
        const int v = map.GetButton(static_cast<int>(i)) + 1;
        const QSignalBlocker quiet(form.trk[i]);
        form.trk[i]->setValue(v);
        form.edt[i]->setText(QString::number(v));
    }

    // Turning a radio button on here must not store its value: a mode value
    // of 4 shows as "Buttons" and stays 4 until the user picks a choice.
    {
        const QSignalBlocker quiet1(form.butDB1), quiet2(form.butDB2), quiet3(form.butDB3);
        Choice(map.GetSfx(0), form.butDB1, form.butDB2, form.butDB3)->setChecked(true);
    }
    {
        const QSignalBlocker quiet1(form.butSB1), quiet2(form.butSB2), quiet3(form.butSB3);
        Choice(map.GetSfx(1), form.butSB1, form.butSB2, form.butSB3)->setChecked(true);
    }

    form.repaint();
}

void StoreButtonControl(ButtonCtrl& map, int index) {
    TForm2& form = *Form2;
    if (index >= 0 && index < TForm2::ButtonCount) {
        map.SetButton(index, form.trk[static_cast<std::size_t>(index)]->value() - 1);
    } else if (index == TForm2::DirectionalButtonsGroup) {
        if (const auto value = Chosen(form.butDB1, form.butDB2, form.butDB3)) {
            map.SetSfx(0, *value);
        }
    } else if (index == TForm2::StickButtonsGroup) {
        if (const auto value = Chosen(form.butSB1, form.butSB2, form.butSB3)) {
            map.SetSfx(1, *value);
        }
    }
}
