#include "app/MainForm.h"

#include "app/Application.h"
#include "app/ButtonForm.h"
#include "app/Dialogs.h"
#include "app/Drawman.h"
#include "app/ExceptionText.h"
#include "app/Globals.h"
#include "app/LiveView.h"
#include "app/RunDetails.h"
#include "app/RunWorker.h"
#include "app/SettingsGlue.h"
#include "app/TImage.h"
#include "app/Widgets.h"
#include "buttons/Buttonctrl.h"
#include "controller/Ctrlctrl.h"
#include "curves/Axisctrl.h"
#include "firmware/FirmwareChoice.h"
#include "firmware/FirmwareImage.h"
#include "firmware/FirmwareInstall.h"
#include "firmware/FirmwareLookup.h"
#include "firmware/IntelHex.h"
#include "hexbuffer/Tovohex.h"
#include "parameters/Captions.h"
#include "platform/ShownText.h"
#include "programming/Programming.h"
#include "usb/USB.h"
#include "usb/UsbIo.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <span>
#include <tuple>
#include <utility>

// The pictures are compiled into vemo_gui, a static library: its resources
// must be registered by hand.
static void InitPictures() {
    Q_INIT_RESOURCE(vemo);
}

namespace {

// The window's layout: every position (left, top within the parent) and size
// in pixels.
using vemo::Font;
using vemo::Make;
using vemo::Place;
using vemo::SetPlace;

namespace Layout {
constexpr QPoint WindowPosition{401, 102};
constexpr QSize WindowSize{515, 630}; // frame included
constexpr QSize ClientSize = vemo::ClientSizeOf(WindowSize);
constexpr int FontHeight = 11;
constexpr int ItemHeight = 13;

constexpr Place StaticText2{8, 8, 182, 19};
constexpr Place StaticText1{8, 24, 98, 45};
constexpr Place Label1{40, 56, 27, 55};
constexpr Place cmbControllerNr{128, 48, 121, 21};
constexpr Place cmbController{256, 48, 121, 21};
constexpr Place Picture{128, 80, 249, 169};
constexpr Place grpDirBut{8, 112, 105, 65};
constexpr Place butDefineButton{8, 24, 89, 33};
constexpr Place GroupBox1{8, 184, 105, 65};
constexpr Place butX1toALL{8, 24, 89, 33};
constexpr Place GroupBox2{392, 80, 105, 81};
constexpr Place butLoad{8, 24, 89, 25};
constexpr Place butSave{8, 48, 89, 25};
constexpr Place GroupBox3{392, 168, 105, 81};
constexpr Place cmbFirmware{8, 16, 89, 21};
constexpr Place butDownloadHex{8, 464, 489, 41};
// Right of the controller combos, above "Settings".
constexpr Place butCalibrate{392, 48, 105, 21};
constexpr Place listBoxAusgabe{8, 512, 489, 81};

// Axis panels, left to right X1, Y1, Y2, X2; their controls within them.
constexpr int PanelTop = 256;
constexpr int PanelLeftX1 = 8, PanelLeftY1 = 136, PanelLeftY2 = 264, PanelLeftX2 = 392;
constexpr QSize PanelSize{105, 201};
constexpr Place PanelMode{8, 24, 89, 21};
constexpr Place PanelImage{8, 56, 89, 89};
constexpr Place PanelFirst{8, 152, 89, 17};
constexpr Place PanelSecond{8, 176, 89, 17};
constexpr int FirstMaximum = AxisCtrl::Par1Max;
constexpr int SecondMaximum = AxisCtrl::Par2Max;
} // namespace Layout

// Rows of one fixed height in a list or a combo's drop-down.
class FixedRowHeight : public QStyledItemDelegate {
public:
    FixedRowHeight(int height, QObject* parent) : QStyledItemDelegate(parent), Height(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(Height);
        return size;
    }

private:
    int Height;
};

// An editable combo whose field holds exactly what the user typed: no inline
// completion, and Enter adds nothing to the list.
QComboBox* MakeCombo(QWidget* parent, const char* name, const Place& place) {
    auto* combo = Make<vemo::ComboBox>(parent, name, place);
    combo->setEditable(true);
    combo->setCompleter(nullptr);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setItemDelegate(new FixedRowHeight(Layout::ItemHeight, combo));
    // A line edit keeps 2 pixels free inside its field on either side. Within
    // the combo's sunken frame 1 pixel on the left is enough, and none on the
    // right, where the arrow button's own edge follows: so that the longest
    // item, "LOG LINEAR", fits a mode combo whole.
    combo->lineEdit()->setTextMargins(-1, 0, -2, 0);
    return combo;
}

// A horizontal bar from 0 to maximum, moving by 1 from its arrows and its
// trough. It clamps a position set from code; tracking reports every position
// while the thumb is dragged.
vemo::ScrollBar* MakeBar(QWidget* parent, const char* name, const Place& place, int maximum) {
    auto* bar = Make<vemo::ScrollBar>(parent, name, place);
    bar->setOrientation(Qt::Horizontal);
    bar->setRange(0, maximum);
    bar->setSingleStep(1);
    bar->setPageStep(1);
    bar->setValue(0);
    bar->setTracking(true);
    bar->setFocusPolicy(Qt::StrongFocus);
    return bar;
}

// What an axis panel's first (Par1) or second (Par2) bar sets in the mode
// named, as its tooltip says it beside its value.
QString BarMeaning(const QString& mode, bool first) {
    const QString noEffect = QStringLiteral("no effect in %1").arg(mode);
    const QString saturation =
        QStringLiteral("saturation: this many steps before either end already give the end");
    if (mode == QLatin1String("DIGITAL")) {
        return first ? QStringLiteral("threshold: within this many steps of the centre the output stays at "
                                      "the centre, beyond them it is at the end")
                     : noEffect;
    }
    if (mode == QLatin1String("LINEAR")) {
        return first ? QStringLiteral("dead zone: this many steps either side of the centre give the centre")
                     : saturation;
    }
    if (mode == QLatin1String("SQUARE")) {
        return first ? QStringLiteral("power in tenths: the curve rises as the input to the power of this "
                                      "over 10 (10 and below: a straight line)")
                     : saturation;
    }
    if (mode == QLatin1String("LOG")) {
        return first ? noEffect
                     : QStringLiteral("saturation: 4 times this many steps before either end already give "
                                      "the end");
    }
    if (mode == QLatin1String("LOG LINEAR")) {
        return noEffect + QStringLiteral(": the axis keeps the curve it had");
    }
    return QStringLiteral(
        "sets nothing until the mode is one of DIGITAL, LINEAR, SQUARE, LOG and LOG LINEAR");
}

// The tooltip of an axis bar: the axis, the parameter, its value and what it
// does in the panel's mode, told anew whenever the mode's text changes, from
// code too.
void DescribeAxisBar(vemo::ScrollBar* bar, const QString& axis, bool first, const QComboBox* mode) {
    bar->Describe = [axis, first, mode](int value) {
        return QStringLiteral("%1 %2 = %3: %4")
            .arg(axis, first ? QStringLiteral("Par1") : QStringLiteral("Par2"), QString::number(value),
                 BarMeaning(mode->currentText(), first));
    };
    QObject::connect(mode, &QComboBox::currentTextChanged, bar, [bar] { bar->ShowValue(); });
    bar->ShowValue();
}

// An axis panel's group box, mode combo, curve image, first and second bar.
using AxisPanel = std::tuple<QGroupBox*, QComboBox*, TImage*, QScrollBar*, QScrollBar*>;

AxisPanel MakeAxisPanel(QWidget* parent, const char* axis, int left) {
    const QString name = QString::fromLatin1(axis);
    auto* group = new QGroupBox(QStringLiteral("Control Mode ") + name, parent);
    group->setObjectName(QStringLiteral("grp") + name);
    group->setGeometry(QRect(QPoint(left, Layout::PanelTop), Layout::PanelSize));
    QComboBox* mode = MakeCombo(group, ("cmbMod" + name).toLatin1().constData(), Layout::PanelMode);
    auto* image = Make<TImage>(group, ("img" + name).toLatin1().constData(), Layout::PanelImage);
    vemo::ScrollBar* first =
        MakeBar(group, ("scr" + name).toLatin1().constData(), Layout::PanelFirst, Layout::FirstMaximum);
    vemo::ScrollBar* second = MakeBar(group, ("scr" + name + "_2").toLatin1().constData(),
                                      Layout::PanelSecond, Layout::SecondMaximum);
    DescribeAxisBar(first, name, true, mode);
    DescribeAxisBar(second, name, false, mode);
    return {group, mode, image, first, second};
}

// Connects a button's click, a bar's position or a combo's user action to a
// handler of the window.
template <class Handler> void OnClick(QPushButton* button, Handler handler) {
    QObject::connect(button, &QPushButton::clicked, button, vemo::Guarded(handler));
}

template <class Handler> void OnPosition(QScrollBar* bar, Handler handler) {
    QObject::connect(bar, &QScrollBar::valueChanged, bar, vemo::Guarded(handler));
}

// Only the user's actions run a combo's handler: choosing an item, or editing
// the text. Setting items, text or index from code runs nothing.
template <class Handler> void OnUserChange(QComboBox* combo, Handler handler) {
    QObject::connect(combo, &QComboBox::textActivated, combo, vemo::Guarded(handler));
    QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo, vemo::Guarded(handler));
}

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    Form1 = this;
    // The boxes centre on this window while no window is active.
    vemo::SetBoxOwner(this);
    InitPictures();
    BuildControls();
    FormCreate();
    ConnectHandlers();
    Settings_ = std::make_unique<vemo::SettingsWindow>(vemo::SettingsWindow{
        *AxisX1,
        *AxisY1,
        *AxisX2,
        *AxisY2,
        *ButtonMap,
        *ControllerType,
        {{
            {cmbModX1, scrX1, scrX1_2, [this] { scrX1Change(scrX1); }},
            {cmbModY1, scrY1, scrY1_2, [this] { scrY1Change(scrY1); }},
            {cmbModX2, scrX2, scrX2_2, [this] { scrX2Change(scrX2); }},
            {cmbModY2, scrY2, scrY2_2, [this] { scrY2Change(scrY2); }},
        }},
        cmbController,
        [this] { cmbControllerChange(cmbController); },
        cmbFirmware,
    });
    Run = std::make_unique<vemo::RunWorker>();
    EndOnSignal = vemo::EndProgramOnSignal;
    Live = std::make_unique<vemo::LiveView>(vemo::LiveView::Target{
        {Previews[0].get(), Previews[1].get(), Previews[2].get(), Previews[3].get()},
        *bmpDualshock,
        *ButtonMap,
        [] {
            // The button-mapping window is made after this one.
            return Form2 != nullptr ? std::span<QLineEdit* const>(Form2->edt) : std::span<QLineEdit* const>();
        },
        [this](const QString& message) { AddMessage(message); },
    });
}

void TForm1::FollowAtStart() {
    // The firmware a run would load now says which IDs the adapter comes back under.
    if (const std::optional<vemo::StartFollow> start =
            vemo::StartPort(cmbFirmware->currentText().toStdString(), FirmwareDirs)) {
        Live->Follow(start->Port);
        AddMessage(start->Message);
    }
}

TForm1::~TForm1() {
    // A run still going ends first; then the live view, while the controls it
    // draws in are still there.
    Run.reset();
    Live.reset();
    if (Form1 == this) {
        Form1 = nullptr;
    }
}

void TForm1::BuildControls() {
    setObjectName(QStringLiteral("Form1"));
    resize(Layout::ClientSize);
    setFont(Font("MS Sans Serif", Layout::FontHeight, false));

    // Created first, so that everything else lies above it.
    StaticText1 = Make<QLabel>(this, "StaticText1", Layout::StaticText1);
    StaticText1->setText(QStringLiteral("VEMO"));
    QFont mark = Font("Arial", 35, true);
    // Narrowed a little, so that the whole word fits its place.
    mark.setStretch(QFont::SemiCondensed);
    StaticText1->setFont(mark);
    StaticText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    StaticText2 = Make<QLabel>(this, "StaticText2", Layout::StaticText2);
    StaticText2->setText(QStringLiteral("Vemolink"));
    StaticText2->setFont(Font("Arial", 12, true));
    StaticText2->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Label1 = Make<QLabel>(this, "Label1", Layout::Label1);
    Label1->setText(QStringLiteral("2"));
    Label1->setFont(Font("Arial", 48, true, true));
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Red text in every state, through the palette rather than a style
    // sheet: a style sheet would bring the style sheet machinery to the
    // window for this one colour.
    QPalette red = Label1->palette();
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        red.setColor(role, QColor(255, 0, 0));
    }
    Label1->setPalette(red);

    cmbControllerNr = MakeCombo(this, "cmbControllerNr", Layout::cmbControllerNr);
    cmbControllerNr->setEditText(QStringLiteral("cmbControllerNr"));
    cmbController = MakeCombo(this, "cmbController", Layout::cmbController);

    bmpDualshock = Make<TImage>(this, "bmpDualshock", Layout::Picture);
    bmpPotis = Make<TImage>(this, "bmpPotis", Layout::Picture);
    // Read when first shown: only one of the two is, at start.
    bmpDualshock->SetPictureFile(QStringLiteral(":/dualshock.png"), QStringLiteral(":/dualshock.svg"));
    bmpPotis->SetPictureFile(QStringLiteral(":/potis.png"), QStringLiteral(":/potis.svg"));

    grpDirBut = Make<QGroupBox>(this, "grpDirBut", Layout::grpDirBut);
    grpDirBut->setTitle(QStringLiteral("Button Mapping"));
    butDefineButton = Make<vemo::PushButton>(grpDirBut, "butDefineButton", Layout::butDefineButton);
    butDefineButton->setText(QStringLiteral("Define"));

    GroupBox1 = Make<QGroupBox>(this, "GroupBox1", Layout::GroupBox1);
    GroupBox1->setTitle(QStringLiteral("Axis Copy"));
    butX1toALL = Make<vemo::PushButton>(GroupBox1, "butX1toALL", Layout::butX1toALL);
    butX1toALL->setText(QStringLiteral("X1 to ALL"));

    GroupBox2 = Make<QGroupBox>(this, "GroupBox2", Layout::GroupBox2);
    GroupBox2->setTitle(QStringLiteral("Settings"));
    butLoad = Make<vemo::PushButton>(GroupBox2, "butLoad", Layout::butLoad);
    butLoad->setText(QStringLiteral("Load"));
    butSave = Make<vemo::PushButton>(GroupBox2, "butSave", Layout::butSave);
    butSave->setText(QStringLiteral("Save"));

    GroupBox3 = Make<QGroupBox>(this, "GroupBox3", Layout::GroupBox3);
    GroupBox3->setTitle(QStringLiteral("Special"));
    cmbFirmware = MakeCombo(GroupBox3, "cmbFirmware", Layout::cmbFirmware);

    std::tie(grpX1, cmbModX1, imgX1, scrX1, scrX1_2) = MakeAxisPanel(this, "X1", Layout::PanelLeftX1);
    std::tie(grpY1, cmbModY1, imgY1, scrY1, scrY1_2) = MakeAxisPanel(this, "Y1", Layout::PanelLeftY1);
    std::tie(grpY2, cmbModY2, imgY2, scrY2, scrY2_2) = MakeAxisPanel(this, "Y2", Layout::PanelLeftY2);
    std::tie(grpX2, cmbModX2, imgX2, scrX2, scrX2_2) = MakeAxisPanel(this, "X2", Layout::PanelLeftX2);

    butDownloadHex = Make<vemo::PushButton>(this, "butDownloadHex", Layout::butDownloadHex);
    butDownloadHex->setText(QStringLiteral(">RUN<"));
    butDownloadHex->setFont(Font("MS Sans Serif", 16, true));

    butCalibrate = Make<vemo::PushButton>(this, "butCalibrate", Layout::butCalibrate);
    butCalibrate->setText(QStringLiteral("Calibrate..."));

    listBoxAusgabe = Make<QListWidget>(this, "listBoxAusgabe", Layout::listBoxAusgabe);
    listBoxAusgabe->setItemDelegate(new FixedRowHeight(Layout::ItemHeight, listBoxAusgabe));
    listBoxAusgabe->setUniformItemSizes(true);

    // The controls keep their design places on a canvas of the design size,
    // which scrolls in a smaller window and stays in the middle of a larger one.
    Scroll = vemo::FitWindow(*this, Layout::WindowPosition, vemo::WindowScrolling::Always);

    // Tab order as the window shows its controls, from the message list,
    // where the window opens, round to the top: the controller combos and
    // "Calibrate...", the commands left of the picture, those right of it, the axis panels left
    // to right (each its mode, then its bars), ">RUN<".
    const QWidget* order[] = {listBoxAusgabe, cmbControllerNr, cmbController, butCalibrate, butDefineButton,
                              butX1toALL,     butLoad,         butSave,       cmbFirmware,  cmbModX1,
                              scrX1,          scrX1_2,         cmbModY1,      scrY1,        scrY1_2,
                              cmbModY2,       scrY2,           scrY2_2,       cmbModX2,     scrX2,
                              scrX2_2,        butDownloadHex};
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(const_cast<QWidget*>(order[i - 1]), const_cast<QWidget*>(order[i]));
    }
    // The window opens with the focus on the first control of that order.
    const_cast<QWidget*>(order[0])->setFocus();
}

void TForm1::FormCreate() {
    // First contents. Nothing here runs a handler: none is connected yet.
    setWindowTitle(QStringLiteral("VEMO"));

    const QString dualShock = vemo::Caption(vemo::ControllerName(CtrlCtrl::DualShock));
    cmbController->addItem(dualShock);
    cmbController->addItem(vemo::Caption(vemo::ControllerName(CtrlCtrl::Potis)));
    cmbController->setEditText(dualShock);

    bmpDualshock->show();
    bmpPotis->hide();

    for (QComboBox* mode : {cmbModX1, cmbModX2, cmbModY1, cmbModY2}) {
        mode->addItems({QStringLiteral("DIGITAL"), QStringLiteral("LINEAR"), QStringLiteral("SQUARE"),
                        QStringLiteral("LOG"), QStringLiteral("LOG LINEAR")});
        mode->setCurrentIndex(1);
    }

    for (const char* entry : vemo::FirmwareEntries) {
        cmbFirmware->addItem(QString::fromLatin1(entry));
    }
    cmbFirmware->addItem(QString::fromLatin1(vemo::DefaultFirmwareEntry));
    cmbFirmware->setCurrentIndex(0);

    listBoxAusgabe->clear();
    listBoxAusgabe->addItem(QStringLiteral("SET: DEFAULT MODE (LINEAR AXES)"));

    // The model objects.
    AxisX1 = new AxisCtrl(1);
    AxisY1 = new AxisCtrl(2);
    AxisX2 = new AxisCtrl(3);
    AxisY2 = new AxisCtrl(4);
    ButtonMap = new ButtonCtrl();

    Previews = {std::make_unique<vemo::CurvePreview>(*imgX1, *AxisX1),
                std::make_unique<vemo::CurvePreview>(*imgY1, *AxisY1),
                std::make_unique<vemo::CurvePreview>(*imgX2, *AxisX2),
                std::make_unique<vemo::CurvePreview>(*imgY2, *AxisY2)};
    for (const auto& preview : Previews) {
        preview->Draw();
        // On a screen of another device pixel ratio the previews are drawn
        // anew in its pixels.
        preview->Image().OnScaleChange = [preview = preview.get()] { preview->Draw(); };
    }

    HexBuffer = new TovoHex();
    ControllerType = new CtrlCtrl();
}

void TForm1::ConnectHandlers() {
    OnUserChange(cmbController, [this] { cmbControllerChange(cmbController); });

    OnUserChange(cmbModX1, [this] { cmbModX1Change(cmbModX1); });
    OnUserChange(cmbModY1, [this] { cmbModY1Change(cmbModY1); });
    OnUserChange(cmbModY2, [this] { cmbModY2Change(cmbModY2); });
    OnUserChange(cmbModX2, [this] { cmbModX2Change(cmbModX2); });
    OnPosition(scrX1, [this] { scrX1Change(scrX1); });
    OnPosition(scrY1, [this] { scrY1Change(scrY1); });
    OnPosition(scrY2, [this] { scrY2Change(scrY2); });
    OnPosition(scrX2, [this] { scrX2Change(scrX2); });
    OnPosition(scrX1_2, [this] { scrX1_2Change(scrX1_2); });
    OnPosition(scrY1_2, [this] { scrY1_2Change(scrY1_2); });
    OnPosition(scrY2_2, [this] { scrY2_2Change(scrY2_2); });
    OnPosition(scrX2_2, [this] { scrX2_2Change(scrX2_2); });

    OnClick(butX1toALL, [this] { butX1toALLClick(butX1toALL); });
    OnClick(butDefineButton, [this] { butDefineButtonClick(butDefineButton); });
    OnClick(butLoad, [this] { butLoadClick(butLoad); });
    OnClick(butSave, [this] { butSaveClick(butSave); });
    OnClick(butDownloadHex, [this] { butDownloadHexClick(butDownloadHex); });
    OnClick(butCalibrate, [this] { butCalibrateClick(butCalibrate); });
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (!Run || !Run->Running()) {
        QWidget::closeEvent(event);
        return;
    }
    // Stopped between two of its transfers, the run would leave the chip
    // held in reset and half written: it is let finish.
    event->ignore();
    if (CloseAfterRun) {
        return;
    }
    CloseAfterRun = true;
    listBoxAusgabe->addItem(QStringLiteral("Closing once the run has ended"));
    Run->WhenIdle([this] {
        CloseAfterRun = false;
        close();
    });
}

void TForm1::AddMessage(const QString& message) {
    listBoxAusgabe->addItem(QString::fromStdString(vemo::OneLine(message.toStdString())));
}

void TForm1::cmbControllerChange(QObject* /*Sender*/) {
    QString message;
    if (cmbController->currentText() == vemo::Caption(vemo::ControllerName(CtrlCtrl::DualShock))) {
        bmpDualshock->show();
        bmpPotis->hide();
        grpX1->show();
        grpX2->show();
        grpY1->show();
        grpY2->show();
        grpDirBut->show();
        ControllerType->SetType(1);
        message = QStringLiteral("enabling Dualshock Interface");
    }
    if (cmbController->currentText() == vemo::Caption(vemo::ControllerName(CtrlCtrl::Potis))) {
        bmpPotis->show();
        bmpDualshock->hide();
        grpX1->show();
        grpX2->hide();
        grpY1->show();
        grpY2->hide();
        grpDirBut->hide();
        ControllerType->SetType(2);
        message = QStringLiteral("enabling Potis Interface");
    }
    listBoxAusgabe->clear();
    listBoxAusgabe->addItem(message);
}

void TForm1::UpdateAxisPanel(QComboBox* mode, QScrollBar* first, QScrollBar* second, AxisCtrl& axis,
                             vemo::CurvePreview& preview) {
    // The name goes to the model as 8-bit text, the way the settings file
    // holds it; a character beyond Latin-1 matches no mode name.
    if (!axis.SetMode(mode->currentText().toLatin1().toStdString(), first->value(), second->value())) {
        return;
    }
    preview.Draw();
}

void TForm1::scrX1Change(QObject* /*Sender*/) {
    UpdateAxisPanel(cmbModX1, scrX1, scrX1_2, *AxisX1, *Previews[0]);
}
void TForm1::scrY1Change(QObject* /*Sender*/) {
    UpdateAxisPanel(cmbModY1, scrY1, scrY1_2, *AxisY1, *Previews[1]);
}
void TForm1::scrY2Change(QObject* /*Sender*/) {
    UpdateAxisPanel(cmbModY2, scrY2, scrY2_2, *AxisY2, *Previews[3]);
}
void TForm1::scrX2Change(QObject* /*Sender*/) {
    UpdateAxisPanel(cmbModX2, scrX2, scrX2_2, *AxisX2, *Previews[2]);
}

void TForm1::cmbModX1Change(QObject* Sender) {
    scrX1Change(Sender);
}
void TForm1::cmbModY1Change(QObject* Sender) {
    scrY1Change(Sender);
}
void TForm1::cmbModY2Change(QObject* Sender) {
    scrY2Change(Sender);
}
void TForm1::cmbModX2Change(QObject* Sender) {
    scrX2Change(Sender);
}
void TForm1::scrX1_2Change(QObject* Sender) {
    scrX1Change(Sender);
}
void TForm1::scrY1_2Change(QObject* Sender) {
    scrY1Change(Sender);
}
void TForm1::scrY2_2Change(QObject* Sender) {
    scrY2Change(Sender);
}
void TForm1::scrX2_2Change(QObject* Sender) {
    scrX2Change(Sender);
}

void TForm1::butX1toALLClick(QObject* Sender) {
    const QString mode = cmbModX1->currentText();
    cmbModY1->setEditText(mode);
    cmbModY2->setEditText(mode);
    cmbModX2->setEditText(mode);

    // Moving a bar runs its panel's routine with partly copied values; the
    // runs below settle every panel on the whole copy.
    const int first = scrX1->value();
    scrY1->setValue(first);
    scrY2->setValue(first);
    scrX2->setValue(first);

    const int second = scrX1_2->value();
    scrY1_2->setValue(second);
    scrY2_2->setValue(second);
    scrX2_2->setValue(second);

    scrX1Change(Sender);
    scrY1Change(Sender);
    scrY2Change(Sender);
    scrX2Change(Sender);
}

void TForm1::butDefineButtonClick(QObject* /*Sender*/) {
    RefreshButtonWindow(*ButtonMap);
    // Non-modal. When already open it stays where it is, but comes to the
    // front with the keyboard focus, also from behind the main window or
    // from the task bar.
    Form2->setWindowState(Form2->windowState() & ~Qt::WindowMinimized);
    Form2->show();
    Form2->raise();
    Form2->activateWindow();
}

QString TForm1::ExecuteFileDialog(const QString& filter, const QString& initialFolder, FileUse use) {
    // Made when a command first needs it: building a file dialog costs more
    // than the rest of the window's start.
    if (diaLoadHexfile == nullptr) {
        diaLoadHexfile = new QFileDialog(this);
        diaLoadHexfile->setObjectName(QStringLiteral("diaLoadHexfile"));
        // A name that does not exist yet is accepted: that is how "Save" makes new files.
        diaLoadHexfile->setFileMode(QFileDialog::AnyFile);
        // Replacing a file is asked below, in the same words whichever
        // dialog the platform shows.
        diaLoadHexfile->setOption(QFileDialog::DontConfirmOverwrite);
    }
    // The one dialog serves every command: it says what the command does.
    const bool saving = use == FileUse::Save;
    diaLoadHexfile->setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    diaLoadHexfile->setWindowTitle(saving ? QStringLiteral("Save") : QStringLiteral("Open"));
    diaLoadHexfile->setLabelText(QFileDialog::Accept,
                                 saving ? QStringLiteral("&Save") : QStringLiteral("&Open"));
    diaLoadHexfile->setNameFilter(filter);
    diaLoadHexfile->setDirectory(initialFolder.isEmpty() ? QDir::currentPath() : initialFolder);
    diaLoadHexfile->selectFile(diaLoadHexfileFileName);
    // A name typed without an extension gets the filter's, so that the file
    // shows in the lists of "Load" and "Save" afterwards.
    const auto named = [saving, &filter](QString name) {
        if (saving && !name.isEmpty() && !QFileInfo(name).fileName().contains(QLatin1Char('.')) &&
            filter.startsWith(QStringLiteral("*."))) {
            name += filter.mid(1);
        }
        return name;
    };
    QString chosen = named(vemo::ExecFileDialog(*diaLoadHexfile));
    // "No" to replacing a file goes back to the dialog, as the user may pick
    // another name there.
    while (saving && !chosen.isEmpty() && QFileInfo::exists(chosen) &&
           !vemo::AskQuestion(TVemoApplication::Title(),
                              QStringLiteral("%1 already exists.\nDo you want to replace it?")
                                  .arg(QFileInfo(chosen).fileName()))) {
        diaLoadHexfile->selectFile(chosen);
        chosen = named(vemo::ExecFileDialog(*diaLoadHexfile));
    }
    if (!chosen.isEmpty()) {
        diaLoadHexfileFileName = chosen;
    }
    return chosen;
}

void TForm1::butSaveClick(QObject* /*Sender*/) {
    const QString chosen = ExecuteFileDialog(QStringLiteral("*.cfg"), QString(), FileUse::Save);
    if (chosen.isEmpty()) {
        return;
    }
    SaveSettingsFile(QFile::encodeName(chosen).toStdString());
}

void TForm1::butLoadClick(QObject* /*Sender*/) {
    const QString chosen = ExecuteFileDialog(QStringLiteral("*.cfg"), QString(), FileUse::Open);
    if (chosen.isEmpty()) {
        return;
    }
    LoadSettingsFile(QFile::encodeName(chosen).toStdString());
}

void TForm1::SaveSettingsFile(const std::string& fileName) {
    ::SaveSettingsFile(fileName, *Settings_);
}

void TForm1::LoadSettingsFile(const std::string& fileName) {
    // A load that stops throws: its box says where, and the lines before the
    // stop stay applied.
    const std::size_t settingLines = LoadSettings(fileName, *Settings_);
    const QString file = QFile::decodeName(fileName.c_str());
    AddMessage(settingLines == 0 ? QStringLiteral("%1 holds no settings: nothing changed").arg(file)
                                 : QStringLiteral("Loaded %1").arg(file));
    listBoxAusgabe->scrollToBottom();
}

void TForm1::butLoadHexFileClick(QObject* /*Sender*/) {
    const QString chosen = ExecuteFileDialog(QStringLiteral("*.hex"),
                                             QStringLiteral("c:\\programs\\vemo2\\winapp"), FileUse::Open);
    if (chosen.isEmpty()) {
        return;
    }
    HexBuffer->LoadHexFile(QFile::encodeName(chosen).toStdString());
}

void TForm1::butDownloadHexClick(QObject* /*Sender*/) {
    RunParameters(CurrentParameters(*Settings_));
}

void TForm1::butCalibrateClick(QObject* /*Sender*/) {
    const vemo::CalibrateWindow window{
        *Settings_,
        *Run,
        *Live,
        [this](vemo::ParameterSet parameters, std::function<void(std::exception_ptr)> failed) {
            RunParameters(std::move(parameters), std::move(failed));
        },
        [this] {
            for (const auto& preview : Previews) {
                preview->Draw();
            }
        },
        [this](const QString& line) {
            AddMessage(line);
            listBoxAusgabe->scrollToBottom();
        },
    };
    // It goes when it closes.
    (new vemo::CalibrateDialog(this, window, CalibrateSteps))->open();
}

void TForm1::RunParameters(vemo::ParameterSet parameters, std::function<void(std::exception_ptr)> failed) {
    const std::string firmwareChoice = cmbFirmware->currentText().toStdString();
    // The run goes on a thread of its own, with the parameter set, the
    // firmware and the options as they are now; its failure comes back here.
    // It writes through a buffer of its own, a copy of HexBuffer: what it
    // left there becomes HexBuffer's contents once it has ended, back here.
    const auto buffer = std::make_shared<TovoHex>();
    buffer->CopyFrom(*HexBuffer);
    auto run = [parameters = std::move(parameters), backend = UsbBackend, buffer,
                firmware = vemo::FirmwareImage::OfChoice(firmwareChoice, FirmwareDirs),
                options = RunOptions](const vemo::CancelToken& cancel) {
        vemo::ProgrammingOptions stoppable = options;
        stoppable.Cancel = &cancel;
        return vemo::ProgramAdapter(*backend(), parameters, *buffer, firmware, stoppable);
    };
    const vemo::RunWindow window{
        *Run,
        *Live,
        [this](bool locked) { LockForRun(locked); },
        [this](const QString& line) {
            AddMessage(line);
            listBoxAusgabe->scrollToBottom();
        },
        [this](int signal, const std::string& message) { EndOnSignal(signal, message); },
    };
    vemo::StartWindowRun(
        window, run, [buffer] { HexBuffer->CopyFrom(*buffer); },
        [this, firmwareChoice, dirs = FirmwareDirs, failed = std::move(failed)](std::exception_ptr error) {
            if (failed) {
                failed(error);
            } else {
                ShowRunFailure(error, firmwareChoice, dirs);
            }
        });
}

void TForm1::LockForRun(bool locked) {
    QWidget* const buttonWindow = Form2 != nullptr ? Form2->GroupBox1 : nullptr;
    QWidget* const controls[] = {butDownloadHex,  butLoad,      cmbController, cmbControllerNr, cmbFirmware,
                                 butX1toALL,      grpX1,        grpY1,         grpX2,           grpY2,
                                 butDefineButton, buttonWindow, butCalibrate};
    QWidget* const windows[] = {this, Form2};
    vemo::LockForRun(controls, windows, locked);
}

// Whether e says that the firmware file was in none of the folders it was
// looked for in.
static bool IsFirmwareNotFound(const Exception& e) {
    return e.Why() == Reason::FirmwareNotFound;
}

void TForm1::ShowRunFailure(std::exception_ptr error, const std::string& firmwareChoice,
                            const std::vector<std::filesystem::path>& firmwareDirs) {
    try {
        std::rethrow_exception(error);
    } catch (const EIntelHex& e) {
        const vemo::FirmwareLookup lookup =
            vemo::FindFirmware(vemo::FirmwareFileName(firmwareChoice), firmwareDirs);
        // The details say why it failed, which file was looked for, and where.
        const QString details = vemo::FirmwareFailureDetails(e, lookup);
        // A file that is in none of the folders can be added from here; one
        // that is there but broken or unreadable is mended where it is.
        if (!IsFirmwareNotFound(e)) {
            TVemoApplication::ShowException(std::current_exception(), details);
        } else if (vemo::ShowCriticalMessageWithAction(
                       TVemoApplication::Title(),
                       QString::fromStdString(vemo::ExceptionDisplayText(e.Message())) + QLatin1Char('\n') +
                           vemo::FirmwareNotFoundLine(firmwareChoice, lookup),
                       details, QStringLiteral("Add firmware file..."))) {
            AddFirmwareFile(firmwareChoice);
        }
    } catch (const EUsb& e) {
        if (e.Why() == Reason::NoAdapter) {
            TVemoApplication::ShowException(std::current_exception(), vemo::AdapterSearchDetails());
            return;
        }
        // What to do about a refused or lost adapter, and libusb's name of it.
        const QString details = vemo::UsbFailureDetails(e);
        if (details.isEmpty()) {
            throw;
        }
        TVemoApplication::ShowException(std::current_exception(), details);
    }
}

void TForm1::AddFirmwareFile(const std::string& firmwareChoice) {
    // A dialog of its own: the window's shared one remembers the settings
    // file for "Save" and "Load".
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("diaAddFirmware"));
    dialog.setWindowTitle(QStringLiteral("Add firmware file"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("&Add"));
    dialog.setNameFilter(QStringLiteral("*.hex"));
    const QString chosen = vemo::ExecFileDialog(dialog);
    if (chosen.isEmpty()) {
        return;
    }
    const std::filesystem::path source = QFile::encodeName(chosen).toStdString();
    vemo::FirmwareSource read;
    try {
        read = vemo::ReadFirmwareSource(source);
    } catch (const vemo::EFirmwareRefused& e) {
        QString details;
        if (!e.Explanation.empty()) {
            details = QStringLiteral("Why: %1\n").arg(QString::fromStdString(e.Explanation));
        }
        details += QStringLiteral("File: %1\n").arg(QString::fromStdString(e.File.string()));
        vemo::ShowCriticalMessage(TVemoApplication::Title(),
                                  QString::fromStdString(vemo::ExceptionDisplayText(e.Problem)), details);
        return;
    }
    // The file is for the choice the run was for (any text but the two
    // variants is the default one), whatever its own name: the next run of
    // that choice loads it.
    const std::string choice = *vemo::ChoiceOfFileName(vemo::FirmwareFileName(firmwareChoice));
    for (const std::string& warning : read.Check.Warnings()) {
        AddMessage(QString::fromStdString(warning));
    }
    if (const auto named = vemo::ChoiceOfFileName(source.filename().string()); named && *named != choice) {
        AddMessage(vemo::OtherChoiceNote(source.filename().string(), *named, choice));
    }
    vemo::FirmwareAdded added;
    try {
        added = vemo::InstallFirmware(read, choice, vemo::MakeUserFirmwareFolder(), FirmwareDirs);
    } catch (const Exception&) {
        // The system's reason alone names no file: the details say which copy failed.
        const std::filesystem::path target = vemo::UserFirmwareDir() / vemo::FirmwareFileName(choice);
        TVemoApplication::ShowException(
            std::current_exception(),
            QStringLiteral("Copying %1 to %2\n")
                .arg(QString::fromStdString(source.string()), QString::fromStdString(target.string())));
        return;
    }
    AddMessage(QString::fromStdString(added.Line));
    if (!added.Note.empty()) {
        AddMessage(QString::fromStdString(added.Note));
    }
    listBoxAusgabe->scrollToBottom();
}
