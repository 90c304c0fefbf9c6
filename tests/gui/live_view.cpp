// The windows with the adapter's game controller live, on controllers
// emulated by umockdev: the curve markers, the pad picture and the button
// window's number fields, what a run says about the controller, and a window
// that goes on answering while a run is held.
#include "GuiFixture.h"

#include "EmulatedInput.h"
#include "app/ButtonForm.h"
#include "app/Drawman.h"
#include "app/Globals.h"
#include "app/LiveView.h"
#include "app/MainForm.h"
#include "app/RunWorker.h"
#include "app/SettingsGlue.h"
#include "app/TImage.h"
#include "buttons/Buttonctrl.h"
#include "curves/Axisctrl.h"
#include "programming/ProgrammedPort.h"
#include "usb/SimAdapter.h"

#include "ProcessHelpers.h"

#include <QAbstractEventDispatcher>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <system_error>
#include <utility>

namespace {

using vemo::test::Abs;
using vemo::test::Button;
using vemo::test::EmulatedInput;
using vemo::test::Syn;

constexpr const char* Port = "1-2";
constexpr const char* Node = "/dev/input/event5";
// The pad's four axes (X1, Y1, X2, Y2 in the mapping) run over 0..255, so a
// raw value is its value.
constexpr unsigned AxisCodes[] = {ABS_X, ABS_Y, ABS_Z, ABS_RZ};

// The main window's live state shows value on axis (0..3: X1, Y1, X2, Y2).
bool ShowsValue(std::size_t axis, int value) {
    const auto& shown = Form1->Live->Shown();
    return shown && shown->Axes[axis] && shown->Axes[axis]->Value == value;
}

bool Lists(const QString& message) {
    return !Control<QListWidget>("listBoxAusgabe")->findItems(message, Qt::MatchExactly).isEmpty();
}

// The columns of picture that hold a pixel of colour.
std::set<int> ColumnsOf(const QImage& picture, QRgb colour) {
    std::set<int> columns;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) == colour) {
                columns.insert(x);
            }
        }
    }
    return columns;
}

// The columns the markers at positions cover on a preview width pixels wide:
// a marker nearer an edge than its radius is moved in whole.
std::set<int> MarkerColumns(const std::vector<std::pair<int, int>>& positions, int width) {
    std::set<int> columns;
    for (const auto& [first, last] : positions) {
        for (int i = first; i <= last; ++i) {
            const int x =
                std::clamp(static_cast<int>(i * (width / 256.0)), LiveMarkerRadius, width - LiveMarkerRadius);
            for (int c = x - LiveMarkerRadius; c < x + LiveMarkerRadius; ++c) {
                columns.insert(c);
            }
        }
    }
    return columns;
}

// The pixels of colour in picture.
int PixelsOf(const QImage& picture, QRgb colour) {
    int count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            count += picture.pixel(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

// The previews and their panels' controls, in axis order X1, Y1, X2, Y2.
TImage* Preview(std::size_t axis) {
    return std::array{Control<TImage>("imgX1"), Control<TImage>("imgY1"), Control<TImage>("imgX2"),
                      Control<TImage>("imgY2")}[axis];
}
const AxisCtrl& Model(std::size_t axis) {
    return *std::array{AxisX1, AxisY1, AxisX2, AxisY2}[axis];
}
// The preview of the axis' curve without markers: drawn from a copy of its
// model, which no live value belongs to.
QImage Plain(std::size_t axis) {
    const AxisCtrl copy = Model(axis);
    return Drawn(copy);
}
void SetCurve(std::size_t axis, const char* mode, int par1, int par2) {
    QComboBox* modes[] = {Control<QComboBox>("cmbModX1"), Control<QComboBox>("cmbModY1"),
                          Control<QComboBox>("cmbModX2"), Control<QComboBox>("cmbModY2")};
    QScrollBar* firsts[] = {Control<QScrollBar>("scrX1"), Control<QScrollBar>("scrY1"),
                            Control<QScrollBar>("scrX2"), Control<QScrollBar>("scrY2")};
    QScrollBar* seconds[] = {Control<QScrollBar>("scrX1_2"), Control<QScrollBar>("scrY1_2"),
                             Control<QScrollBar>("scrX2_2"), Control<QScrollBar>("scrY2_2")};
    modes[axis]->setEditText(QString::fromLatin1(mode));
    firsts[axis]->setValue(par1);
    seconds[axis]->setValue(par2);
    switch (axis) {
    case 0:
        Form1->scrX1Change();
        break;
    case 1:
        Form1->scrY1Change();
        break;
    case 2:
        Form1->scrX2Change();
        break;
    default:
        Form1->scrY2Change();
        break;
    }
}

// The windows started with the adapter's controller at its port, the only
// one present, and the first firmware choice's image giving the adapter its
// IDs: the window follows it from the start.
class LiveWindow : public GuiTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(EmulatedInput::Available()) << "run under LD_PRELOAD=libumockdev-preload.so.0";
        InstallStartFirmware("vemo2_1.hex", 0x0547, 0x1002);
        if (PlugAtStart) {
            Input.Plug(Port, 0, 5);
        }
        GuiTest::SetUp();
        Pad = QImage(QStringLiteral(":/dualshock.png"));
        ASSERT_FALSE(Pad.isNull());
    }

    // Sends one frame and lets the window take it.
    void Frame(std::vector<input_event> events, const std::function<bool()>& shown) {
        events.push_back(Syn());
        Input.Send(Node, events);
        ASSERT_TRUE(ProcessUntil(shown)) << "the frame was not shown";
    }

    // The pad picture as the screen shows it, the live state painted over it.
    static QImage ShownPad() {
        return Control<TImage>("bmpDualshock")->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    bool PlugAtStart = true;
    EmulatedInput Input;
    QImage Pad; // the pad picture as the window shows it without a controller
};

struct MarkerCase {
    const char* Name;
    std::size_t Axis;
    const char* Mode;
    int Par1, Par2;
    int Value;
    std::vector<std::pair<int, int>> Positions; // first and last input position of each run
};
void PrintTo(const MarkerCase& c, std::ostream* os) {
    *os << c.Name;
}

class CurveMarkers : public LiveWindow, public testing::WithParamInterface<MarkerCase> {};

TEST_P(CurveMarkers, SitWhereTheLiveValueMeetsTheCurve) {
    const MarkerCase& c = GetParam();
    SetCurve(c.Axis, c.Mode, c.Par1, c.Par2);
    if (c.Value != 128) {
        Frame({Abs(AxisCodes[c.Axis], c.Value)}, [&] { return ShowsValue(c.Axis, c.Value); });
    }
    const QImage& picture = Preview(c.Axis)->Picture();
    EXPECT_EQ(ColumnsOf(picture, LiveMarkerColour), MarkerColumns(c.Positions, picture.width()));
    // Beside the markers the preview is the curve's.
    const QImage plain = Plain(c.Axis);
    ASSERT_EQ(plain.size(), picture.size());
    EXPECT_TRUE(ColumnsOf(plain, LiveMarkerColour).empty()) << "a colour of its own";
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) != LiveMarkerColour) {
                ASSERT_EQ(picture.pixel(x, y), plain.pixel(x, y)) << x << "," << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, CurveMarkers,
    testing::Values(MarkerCase{"linear_one_entry_equal", 0, "LINEAR", 0, 0, 10, {{9, 9}}},
                    MarkerCase{"linear_centre_two_entries", 1, "LINEAR", 0, 0, 128, {{128, 129}}},
                    MarkerCase{"linear_none_equal_the_nearest", 2, "LINEAR", 0, 0, 0, {{0, 0}}},
                    MarkerCase{"digital_a_whole_step", 3, "DIGITAL", 30, 0, 255, {{158, 255}}},
                    MarkerCase{"digital_between_steps_the_nearer", 0, "DIGITAL", 30, 0, 200, {{158, 255}}},
                    MarkerCase{"square_two_equally_near", 1, "SQUARE", 20, 5, 10, {{9, 10}}},
                    MarkerCase{"square_flat_centre", 2, "SQUARE", 20, 5, 128, {{128, 138}}},
                    MarkerCase{"log_steep_end", 3, "LOG", 0, 10, 200, {{245, 245}}}),
    CaseName<MarkerCase>);

// A value at an axis' end marks the curve's corner with the whole disc, as
// many pixels as a marker in the middle, all inside the preview.
TEST_F(LiveWindow, AMarkerAtAnEndShowsWhole) {
    SetCurve(0, "LINEAR", 0, 0);
    Frame({Abs(ABS_X, 100)}, [] { return ShowsValue(0, 100); });
    const int whole = PixelsOf(Control<TImage>("imgX1")->Picture(), LiveMarkerColour);
    ASSERT_GT(whole, 4 * LiveMarkerRadius);
    for (const int value : {255, 0}) {
        Frame({Abs(ABS_X, value)}, [value] { return ShowsValue(0, value); });
        const QImage& picture = Control<TImage>("imgX1")->Picture();
        EXPECT_EQ(PixelsOf(picture, LiveMarkerColour), whole) << value;
        const std::set<int> columns = ColumnsOf(picture, LiveMarkerColour);
        ASSERT_FALSE(columns.empty());
        EXPECT_EQ(*columns.rbegin() - *columns.begin() + 1, 2 * LiveMarkerRadius) << value;
    }
}

TEST_F(LiveWindow, MarkersFollowTheCurveWhenItChanges) {
    Frame({Abs(ABS_X, 10)}, [] { return ShowsValue(0, 10); });
    SetCurve(0, "LINEAR", 0, 0);
    const int width = Control<TImage>("imgX1")->Picture().width();
    EXPECT_EQ(ColumnsOf(Control<TImage>("imgX1")->Picture(), LiveMarkerColour),
              MarkerColumns({{9, 9}}, width));
    SetCurve(0, "LOG", 0, 10);
    EXPECT_EQ(ColumnsOf(Control<TImage>("imgX1")->Picture(), LiveMarkerColour),
              MarkerColumns({{2, 2}}, width));
}

TEST_F(LiveWindow, PressedButtonsShowOnThePadAndInTheButtonWindow) {
    // Triangle (map index 4) is button 1 as well as L2 (index 0).
    ButtonMap->SetButton(4, 0);
    RefreshButtonWindow(*ButtonMap);
    Frame(
        {Button(1, true), Button(16, true), Abs(ABS_X, 255), Abs(ABS_Y, 0), Abs(ABS_Z, 0), Abs(ABS_RZ, 255)},
        [] {
            const auto& shown = Form1->Live->Shown();
            return shown && shown->Buttons.Contains(16);
        });
    const std::set<int> pressed = {0, 4, 15};
    const QImage picture = ShownPad();
    for (int i = 0; i < ButtonCtrl::ButtonCount; ++i) {
        const QPoint at = vemo::PadButtonCentre(i);
        const bool on = pressed.contains(i);
        EXPECT_EQ(picture.pixel(at), on ? vemo::LivePressedColour : Pad.pixel(at)) << "pad button " << i;
        const QColor field = Form2->edt[static_cast<std::size_t>(i)]->palette().color(QPalette::Base);
        EXPECT_EQ(field.rgb() == QColor::fromRgb(vemo::LivePressedColour).rgb(), on) << "number field " << i;
    }
    // The left stick right up, the right one left down; neither at rest.
    EXPECT_EQ(picture.pixel(vemo::StickPoint(0, 255, 0)), vemo::LiveStickColour);
    EXPECT_EQ(picture.pixel(vemo::StickPoint(1, 0, 255)), vemo::LiveStickColour);
    for (int stick = 0; stick < 2; ++stick) {
        const QPoint rest = vemo::StickPoint(stick, 128, 128);
        EXPECT_NE(vemo::StickPoint(stick, 255, 0), rest);
        EXPECT_EQ(picture.pixel(rest), Pad.pixel(rest)) << "stick " << stick;
    }

    Frame({Button(1, false)}, [] { return !Form1->Live->Shown()->Buttons.Contains(1); });
    const QImage after = ShownPad();
    for (int i = 0; i < ButtonCtrl::ButtonCount; ++i) {
        const bool on = i == 15;
        EXPECT_EQ(after.pixel(vemo::PadButtonCentre(i)) == vemo::LivePressedColour, on) << "pad button " << i;
        const QColor field = Form2->edt[static_cast<std::size_t>(i)]->palette().color(QPalette::Base);
        EXPECT_EQ(field.rgb() == QColor::fromRgb(vemo::LivePressedColour).rgb(), on) << "number field " << i;
    }
}

// What each paint of a control shows: the recorder takes the paint over and
// paints the control into a picture instead.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* control) : Control(control) { control->installEventFilter(this); }
    std::vector<QImage> Pictures;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != Control || event->type() != QEvent::Paint || Recording) {
            return false;
        }
        Recording = true; // the grab paints through here too
        Pictures.push_back(Control->grab().toImage().convertToFormat(QImage::Format_RGB32));
        Recording = false;
        return true;
    }

private:
    QWidget* Control;
    bool Recording = false;
};

// The window draws the last frame of a batch, but a press that came and went
// within it shows on the pad picture for one paint; the paint after that
// shows the buttons as they are.
TEST_F(LiveWindow, APressThatCameAndWentShowsForOnePaint) {
    PaintRecorder paints(Control<TImage>("bmpDualshock"));
    Frame({Abs(ABS_X, 10)}, [&paints] { return ShowsValue(0, 10) && !paints.Pictures.empty(); });
    paints.Pictures.clear();

    // The pad buttons of button numbers 1 and 2.
    auto padButton = [](int number) {
        vemo::ButtonSet set;
        set.Set(number, true);
        const std::vector<int> indices = vemo::PressedPadButtons(set, *ButtonMap);
        return indices.empty() ? QPoint() : vemo::PadButtonCentre(indices.front());
    };
    const QPoint one = padButton(1), two = padButton(2);
    ASSERT_NE(one, two);
    // Button 1 down and up again, and button 2 down and held, in one burst.
    Input.Send(Node, {Button(1, true), Syn(), Button(1, false), Button(2, true), Abs(ABS_X, 20), Syn()});
    ASSERT_TRUE(ProcessUntil([&paints] { return ShowsValue(0, 20) && !paints.Pictures.empty(); }));
    EXPECT_FALSE(Form1->Live->Shown()->Buttons.Contains(1)) << "the state shown is the last frame's";
    EXPECT_TRUE(Form1->Live->Shown()->Buttons.Contains(2));
    EXPECT_EQ(paints.Pictures[0].pixel(one), vemo::LivePressedColour) << "the press was not shown";
    EXPECT_EQ(paints.Pictures[0].pixel(two), vemo::LivePressedColour);
    ASSERT_TRUE(ProcessUntil([&paints] { return paints.Pictures.size() >= 2; }))
        << "no paint after the press";
    EXPECT_EQ(paints.Pictures[1].pixel(one), Pad.pixel(one)) << "the press stayed after its paint";
    EXPECT_EQ(paints.Pictures[1].pixel(two), vemo::LivePressedColour) << "a held button is shown on";
    EXPECT_TRUE(Form1->Live->Latched().Empty());

    // The curve marker is the last frame's value alone.
    SetCurve(0, "LINEAR", 0, 0);
    EXPECT_EQ(ColumnsOf(Control<TImage>("imgX1")->Picture(), LiveMarkerColour),
              MarkerColumns({{19, 19}}, Control<TImage>("imgX1")->Picture().width()));
}

TEST_F(LiveWindow, EverythingGoesWithTheController) {
    const QColor normalField = Form2->edt[0]->palette().color(QPalette::Base);
    Frame({Button(1, true), Abs(ABS_X, 10)}, [] { return ShowsValue(0, 10); });
    ASSERT_FALSE(ColumnsOf(Control<TImage>("imgX1")->Picture(), LiveMarkerColour).empty());

    Input.Unplug(Port);
    ASSERT_TRUE(ProcessUntil([] { return !Form1->Live->Shown(); })) << "the removal was not seen";
    for (std::size_t axis = 0; axis < vemo::AxisCount; ++axis) {
        EXPECT_EQ(Preview(axis)->Picture(), Plain(axis)) << "preview " << axis;
    }
    EXPECT_FALSE(Control<TImage>("bmpDualshock")->HasOverlay());
    EXPECT_EQ(Control<TImage>("bmpDualshock")->Picture(), Pad) << "the picture itself was changed";
    EXPECT_EQ(Form2->edt[0]->palette().color(QPalette::Base), normalField);

    // And comes back with it.
    Input.Plug(Port, 0, 6);
    EXPECT_TRUE(ProcessUntil([] { return Form1->Live->Shown().has_value(); }));
}

TEST_F(LiveWindow, NothingWakesTheWindowWhileNothingMoves) {
    Frame({Abs(ABS_X, 10)}, [] { return ShowsValue(0, 10); });
    const int woken = Form1->Live->Wakeups();
    EXPECT_GT(woken, 0) << "the frame came through a notifier";
    // The event loop left to itself for a while: its only wake-up is the
    // test's own timer.
    bool over = false;
    QTimer::singleShot(300, [&over] { over = true; });
    ASSERT_TRUE(ProcessUntil([&over] { return over; }));
    EXPECT_EQ(Form1->Live->Wakeups(), woken);
    EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(Form1->Live.get()).isEmpty());
}

// The "2nd Joystick" firmware's two controllers at the adapter's port, the
// only ones present: the window follows both from its start, X2 and Y2 from
// the second (X at 10, Y at 20) and the buttons of both.
class TwoControllersWindow : public LiveWindow {
protected:
    void SetUp() override {
        PlugAtStart = false;
        vemo::test::PadDescription second;
        second.Name = "VEMO Adapter 2nd Joystick";
        second.Axes = {{ABS_X, 0, 255, 10}, {ABS_Y, 0, 255, 20}};
        Input.Plug(Port, 0, 5);
        Input.Plug(Port, 1, 6, second);
        LiveWindow::SetUp();
    }
};

TEST_F(TwoControllersWindow, AreOneAdapterFromTheStart) {
    EXPECT_EQ(Form1->Live->Port(), Port);
    ASSERT_TRUE(Form1->Live->Shown());
    EXPECT_TRUE(ShowsValue(0, 128));
    EXPECT_TRUE(ShowsValue(2, 10)) << "X2 is the second controller's X";
    EXPECT_TRUE(ShowsValue(3, 20));
    Input.Send("/dev/input/event6", {Abs(ABS_X, 200), Button(3, true), Syn()});
    Input.Send(Node, {Button(1, true), Syn()});
    ASSERT_TRUE(ProcessUntil([] {
        const auto& shown = Form1->Live->Shown();
        return ShowsValue(2, 200) && shown->Buttons.Contains(1) && shown->Buttons.Contains(3);
    }));
    EXPECT_TRUE(ShowsValue(0, 128));
}

// ---- Which controller the window follows from its start --------------------------------

struct StartCase {
    const char* Name;
    bool Recorded; // a run recorded the port before the start
    int Vendor;    // the USB IDs of the lone pad at the port
    int Product;
    // The IDs the device descriptor of the first choice's image (vemo2_1.hex)
    // gives the adapter; -1: there is no image.
    int ImageVendor;
    int ImageProduct;
    const char* Said; // the message list's line; nullptr: the window follows nothing
};
void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.Name;
}

// The windows started with one game controller present, at port 1-2.
class StartFollowing : public GuiTest, public testing::WithParamInterface<StartCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(EmulatedInput::Available()) << "run under LD_PRELOAD=libumockdev-preload.so.0";
        std::error_code ignored;
        std::filesystem::remove(vemo::ProgrammedPortFile(), ignored);
        if (GetParam().Recorded) {
            ASSERT_TRUE(vemo::RecordProgrammedPort(Port));
        }
        if (GetParam().ImageVendor >= 0) {
            InstallStartFirmware("vemo2_1.hex", static_cast<std::uint16_t>(GetParam().ImageVendor),
                                 static_cast<std::uint16_t>(GetParam().ImageProduct));
        }
        vemo::test::PadDescription pad;
        pad.Name = "Some Pad";
        pad.Vendor = GetParam().Vendor;
        pad.Product = GetParam().Product;
        Input.Plug(Port, 0, 5, pad);
        GuiTest::SetUp();
    }
    EmulatedInput Input;
};

// The window follows nothing: it says nothing, and the controller's moves
// reach nothing.
void FollowsNothing(EmulatedInput& input) {
    EXPECT_EQ(Form1->Live->Port(), "");
    EXPECT_FALSE(Form1->Live->Shown());
    EXPECT_EQ(Lines(Control<QListWidget>("listBoxAusgabe")), QStringList{"SET: DEFAULT MODE (LINEAR AXES)"});
    input.Send(Node, {Abs(ABS_X, 200), Syn()});
    QCoreApplication::processEvents();
    EXPECT_FALSE(Form1->Live->Shown());
}

TEST_P(StartFollowing, OnlyTheRecordedPortOrTheFirmwaresIdsAndSaysWhich) {
    const StartCase& c = GetParam();
    if (c.Said == nullptr) {
        FollowsNothing(Input);
        return;
    }
    EXPECT_EQ(Form1->Live->Port(), Port);
    EXPECT_TRUE(Form1->Live->Shown());
    EXPECT_EQ(Lines(Control<QListWidget>("listBoxAusgabe")),
              (QStringList{"SET: DEFAULT MODE (LINEAR AXES)", QString::fromLatin1(c.Said)}));
}

constexpr const char* RecordedSaid = "Following the adapter on 1-2 (the port the last run programmed)";

INSTANTIATE_TEST_SUITE_P(
    Controllers, StartFollowing,
    testing::Values(
        StartCase{"the_image_s_ids", false, 0x0547, 0x1002, 0x0547, 0x1002,
                  "Following \"Some Pad\" on 1-2 (USB ID 0547:1002, the ID vemo2_1.hex gives the adapter)"},
        StartCase{"other_ids_the_image_gives", false, 0x1234, 0xabcd, 0x1234, 0xabcd,
                  "Following \"Some Pad\" on 1-2 (USB ID 1234:abcd, the ID vemo2_1.hex gives the adapter)"},
        StartCase{"the_image_gives_other_ids", false, 0x0547, 0x1002, 0x0547, 0x1003, nullptr},
        StartCase{"no_image", false, 0x0547, 0x1002, -1, -1, nullptr},
        StartCase{"another_pad", false, 0x045e, 0x028e, 0x0547, 0x1002, nullptr},
        StartCase{"the_loader_s_ids", false, 0x0547, 0x2131, 0x0547, 0x1002, nullptr},
        StartCase{"another_pad_at_the_recorded_port", true, 0x045e, 0x028e, 0x0547, 0x1002, RecordedSaid},
        StartCase{"the_image_s_ids_at_the_recorded_port", true, 0x0547, 0x1002, 0x0547, 0x1002, RecordedSaid},
        StartCase{"the_recorded_port_without_an_image", true, 0x0547, 0x1002, -1, -1, RecordedSaid}),
    CaseName<StartCase>);

// The windows started with a lone pad of IDs 0547:1002 at port 1-2, the
// default firmware's image giving the adapter those IDs and the "Sliders"
// image others: which the window follows by is the choice's at its start.
class StartFollowingTheChoice : public DefaultCfgStart {
protected:
    void SetUp() override {
        ASSERT_TRUE(EmulatedInput::Available()) << "run under LD_PRELOAD=libumockdev-preload.so.0";
        DefaultCfgStart::SetUp();
        InstallStartFirmware("vemo2.hex", 0x0547, 0x1002);
        InstallStartFirmware("vemo2_1.hex", 0x0547, 0x2000);
        Input.Plug(Port, 0, 5);
    }
    EmulatedInput Input;
};

TEST_F(StartFollowingTheChoice, ByTheImageOfTheFirmwareTheStartLoadSets) {
    StartWithDefault(QByteArray("FW=2\r\n"));
    EXPECT_EQ(Control<QComboBox>("cmbFirmware")->currentText(), "Default");
    EXPECT_EQ(Form1->Live->Port(), Port);
    EXPECT_EQ(Lines(Control<QListWidget>("listBoxAusgabe")).last(),
              "Following \"VEMO Adapter\" on 1-2 (USB ID 0547:1002, the ID vemo2.hex gives the adapter)");
}

TEST_F(StartFollowingTheChoice, NotByAnotherChoicesImage) {
    StartWithDefault(std::nullopt);
    EXPECT_EQ(Control<QComboBox>("cmbFirmware")->currentText(), "Sliders");
    FollowsNothing(Input);
}

// ---- What a run says about its controller ------------------------------------------------

class RunMessages : public LiveWindow {
protected:
    void SetUp() override {
        PlugAtStart = false;
        LiveWindow::SetUp();
        RunOnSimulatedAdapter(Adapter, Firmware, Port);
    }

    void Run() {
        QTest::mouseClick(Control<QPushButton>("butDownloadHex"), Qt::LeftButton);
        ASSERT_TRUE(WaitForRun());
        ASSERT_TRUE(Messages.empty()) << Utf8(Messages.front().Text);
        ASSERT_TRUE(Lists("Adapter on 1-2 programmed"));
    }

    vemo::SimAdapter Adapter;
    QTemporaryDir Firmware;
};

const QString RunningAs = QStringLiteral("running as \"VEMO Adapter\" (4 axes, 16 buttons)");

TEST_F(RunMessages, ProgrammedThenRunningAsWhenTheControllerAppears) {
    ASSERT_FALSE(Form1->Live->Shown());
    Run();
    EXPECT_FALSE(Lists(RunningAs));
    Input.Plug(Port, 0, 5);
    ASSERT_TRUE(ProcessUntil([] { return Lists(RunningAs); }));
    EXPECT_TRUE(Form1->Live->Shown());
    const int rows = Control<QListWidget>("listBoxAusgabe")->count();
    EXPECT_EQ(Control<QListWidget>("listBoxAusgabe")->item(rows - 1)->text(), RunningAs);
    EXPECT_EQ(Control<QListWidget>("listBoxAusgabe")->item(rows - 2)->text(), "Adapter on 1-2 programmed");
}

// The name is the device's: a line end in it would split the message list's
// line in two. The list shows it escaped, one line per message.
TEST_F(RunMessages, AControllerNameWithALineEndIsOneLine) {
    vemo::test::PadDescription pad;
    pad.Name = "VEMO\nAdapter\r";
    Input.Plug(Port, 0, 5, pad);
    Run();
    const QStringList lines = Lines(Control<QListWidget>("listBoxAusgabe"));
    EXPECT_EQ(lines.back(), QStringLiteral("running as \"VEMO\\nAdapter\\r\" (4 axes, 16 buttons)"));
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r'))) << Utf8(line);
    }
}

TEST_F(RunMessages, AControllerAlreadyThereRunsAtOnce) {
    Input.Plug(Port, 0, 5);
    Run();
    EXPECT_TRUE(Lists(RunningAs));
}

TEST_F(RunMessages, AControllerAtAnotherPortIsNotTheAdapters) {
    Form1->Live->AppearTimeout = std::chrono::milliseconds(100);
    Run();
    Input.Plug("1-4", 0, 7);
    ASSERT_TRUE(
        ProcessUntil([] { return Lists(QStringLiteral("started, but no game controller appeared")); }));
    EXPECT_FALSE(Lists(RunningAs));
    EXPECT_FALSE(Form1->Live->Shown());
}

TEST_F(RunMessages, NoneAppearingIsSaidOnceTheWaitIsOver) {
    Form1->Live->AppearTimeout = std::chrono::milliseconds(50);
    Run();
    ASSERT_TRUE(
        ProcessUntil([] { return Lists(QStringLiteral("started, but no game controller appeared")); }));
    // A controller that comes later is shown, and not announced.
    Input.Plug(Port, 0, 5);
    ASSERT_TRUE(ProcessUntil([] { return Form1->Live->Shown().has_value(); }));
    EXPECT_FALSE(Lists(RunningAs));
}

// A run whose port cannot be kept says why among its messages, once, and
// still follows the adapter it programmed.
TEST_F(RunMessages, APortThatCannotBeRecordedIsSaid) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                          QFile::ReadOther | QFile::WriteOther |
                                                          QFile::ExeOther));
    const testutil::ScopedEnv variable("XDG_RUNTIME_DIR", runtime.path().toStdString());
    const QString warning =
        QStringLiteral("warning: not recording the programmed port: %1 is open to other users")
            .arg(runtime.path());
    Run();
    EXPECT_EQ(Control<QListWidget>("listBoxAusgabe")->findItems(warning, Qt::MatchExactly).size(), 1);
    EXPECT_TRUE(QDir(runtime.path()).isEmpty());
    Input.Plug(Port, 0, 5);
    ASSERT_TRUE(ProcessUntil([] { return Lists(RunningAs); }));

    // Where it can be kept, nothing more is said.
    ASSERT_TRUE(
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const int rows = Control<QListWidget>("listBoxAusgabe")->count();
    Run();
    for (int row = rows; row < Control<QListWidget>("listBoxAusgabe")->count(); ++row) {
        EXPECT_FALSE(
            Control<QListWidget>("listBoxAusgabe")->item(row)->text().startsWith(QStringLiteral("warning:")))
            << Utf8(Control<QListWidget>("listBoxAusgabe")->item(row)->text());
    }
    EXPECT_EQ(vemo::ProgrammedPort(), Port);
}

// ---- The window during a run --------------------------------------------------------------

// A run's pause that holds the run until the test opens it (or the test
// ends); the first pause tells the event loop that the run reached it.
class Gate {
public:
    ~Gate() { Open(); }
    vemo::SleepFunction Pause() {
        return [this](int) {
            if (!Reached.exchange(true)) {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
            }
            std::unique_lock lock(Mutex);
            Changed.wait(lock, [this] { return Opened; });
        };
    }
    void Open() {
        {
            const std::lock_guard lock(Mutex);
            Opened = true;
        }
        Changed.notify_all();
    }
    std::atomic<bool> Reached{false};

private:
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Opened = false;
};

// An event of the kind counted, handled by the object watched.
class EventCount : public QObject {
public:
    EventCount(QObject* watched, QEvent::Type type) : Type(type) { watched->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        Count += event->type() == Type ? 1 : 0;
        return false;
    }

private:
    QEvent::Type Type;
};

std::vector<QWidget*> ParameterControls() {
    return {Control<QPushButton>("butDownloadHex"),
            Control<QPushButton>("butLoad"),
            Control<QComboBox>("cmbController"),
            Control<QComboBox>("cmbFirmware"),
            Control<QPushButton>("butX1toALL"),
            Control<QPushButton>("butDefineButton"),
            Control<QComboBox>("cmbModX1"),
            Control<QScrollBar>("scrX1"),
            Control<QScrollBar>("scrY1_2"),
            Control<QComboBox>("cmbModX2"),
            Control<QScrollBar>("scrY2"),
            Form2->trk[0],
            Form2->butDB2,
            Form2->butDefault};
}

TEST_F(RunMessages, TheWindowAnswersWhileTheRunIsHeld) {
    for (QWidget* control : ParameterControls()) {
        ASSERT_TRUE(control->isEnabled()) << NameOf(control);
    }
    // What the run is given at the press; the adapter gets it even when the
    // models change while the run goes on.
    vemo::SimAdapter expected;
    {
        vemo::SimUsbIo io(expected);
        vemo::ProgramAdapter(io, CurrentParameters(Form1->Settings()), *HexBuffer,
                             vemo::FirmwareImage::OfChoice("", Form1->FirmwareDirs), Form1->RunOptions);
    }
    Gate gate;
    Form1->RunOptions.Sleep = gate.Pause();
    QTest::mouseClick(Control<QPushButton>("butDownloadHex"), Qt::LeftButton);
    ASSERT_TRUE(ProcessUntil([&gate] { return gate.Reached.load(); }));
    AxisX1->SetMode("DIGITAL", 50, 0);
    ButtonMap->SetButton(0, 9);

    EXPECT_TRUE(Form1->Run->Running());
    for (QWidget* control : ParameterControls()) {
        EXPECT_FALSE(control->isEnabled()) << NameOf(control);
    }
    EXPECT_TRUE(Control<QPushButton>("butSave")->isEnabled()) << "saving changes nothing of the run";
    EXPECT_EQ(Form1->cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(Form2->cursor().shape(), Qt::WaitCursor);
    // It paints, and its timers run.
    EventCount paints(Control<TImage>("imgX1"), QEvent::Paint);
    Control<TImage>("imgX1")->update();
    EXPECT_TRUE(ProcessUntil([&paints] { return paints.Count > 0; }));
    bool timer = false;
    QTimer::singleShot(0, [&timer] { timer = true; });
    EXPECT_TRUE(ProcessUntil([&timer] { return timer; }));
    EXPECT_TRUE(Form1->Run->Running()) << "all of it while the run is held";
    // A second press while the run goes on starts nothing.
    QTest::mouseClick(Control<QPushButton>("butDownloadHex"), Qt::LeftButton);

    gate.Open();
    ASSERT_TRUE(WaitForRun());
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(Adapter.CpuStarts, 1);
    EXPECT_TRUE(Adapter.Memory == expected.Memory) << "the parameter set as it was at the press";
    for (QWidget* control : ParameterControls()) {
        EXPECT_TRUE(control->isEnabled()) << NameOf(control);
    }
    EXPECT_EQ(Form1->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(Form2->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(Lists("Adapter on 1-2 programmed"));
}

TEST_F(RunMessages, AFailedRunIsShownAfterItAndUnlocksTheWindow) {
    Adapter.Present = false;
    QTest::mouseClick(Control<QPushButton>("butDownloadHex"), Qt::LeftButton);
    ASSERT_TRUE(WaitForRun());
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, "No VEMO-Adapter connected!");
    EXPECT_FALSE(Lists("Adapter on 1-2 programmed"));
    for (QWidget* control : ParameterControls()) {
        EXPECT_TRUE(control->isEnabled()) << NameOf(control);
    }
}

} // namespace
