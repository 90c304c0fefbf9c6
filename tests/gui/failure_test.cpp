// The exception display, and ">RUN<" without an adapter.
#include "FirmwareFiles.h"
#include "GuiFixture.h"
#include "ProcessHelpers.h"

#include "app/Application.h"
#include "app/ButtonForm.h"
#include "app/Dialogs.h"
#include "app/ExceptionText.h"
#include "app/Globals.h"
#include "app/MainForm.h"
#include "autoload/UdevRule.h"
#include "chip/AdapterMap.h"
#include "curves/Axisctrl.h"
#include "error/Exception.h"
#include "firmware/FirmwareChoice.h"
#include "firmware/FirmwareLookup.h"
#include "hexbuffer/Tovohex.h"
#include "usb/AdapterIds.h"
#include "usb/SimAdapter.h"
#include "usb/USB.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// Checks how a failure reaches the user: the text and title of the message box, the details of a
// failed run, and the button that adds a missing firmware file. The window tests click the main
// window's run button, wait for the run to end and then read what the fixture collected in
// Messages. From FirmwareFailure on, the run talks to a simulated adapter, so its request log and
// its count of CPU starts show how far a run got. Answers to boxes and dialogs must be set before
// the click, because those open while the run is being handled. The fixtures build on each other:
// FirmwareFailure supplies adapter and folders, AddFirmware puts the user's own folder in place of
// the second.
TEST(ExceptionDisplayText, AppendsAFullStopAfterCodesAboveIt) {
    // The last character decides, by its code: '.' is 46, so "a/" (47) gains a full stop, while
    // "minus-" (45), "list," (44), "(x)" (41) and a trailing blank (32) stay as they are. An empty
    // message has no last character and stays empty.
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

// The folder part goes first, with either kind of slash, then everything from the first dot on.
// The first letter keeps its case and the rest is lowered: "C:\Tools\VEMOLINK.EXE" becomes
// "VEMOLINK", then "Vemolink", while "vemo" keeps its small v.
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
        QTest::mouseClick(Control<QPushButton>("butDownloadHex"), Qt::LeftButton);
        ASSERT_TRUE(WaitForRun());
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
        // The widget lives in an inner block together with the leak checker's pause. It is
        // declared after the pause and so destroyed before it, and leaks are looked for again from
        // the end of the block.
        FailingWidget widget;
        widget.resize(20, 20);
        widget.show();
        QTest::mouseClick(&widget, Qt::LeftButton);
    }
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, "Can't open firmware file.");
    // The title has to follow from the path of the running program, so the expected value is
    // computed here from that path; a fixed word would break when the test binary is renamed.
    EXPECT_EQ(TVemoApplication::Title(), QString::fromStdString(vemo::ApplicationTitle(
                                             QCoreApplication::applicationFilePath().toStdString())));
}

// The real box, not the test's hook: its own button beside OK, and which of
// the two closed it.
// A box opens over the active window, and over the main window while none is
// active (as when a file dialog has just closed), never over the bare screen.
TEST_F(Failure, BoxesOpenOverTheWindow) {
    Form2->show();
    Form2->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form2));
    EXPECT_EQ(vemo::BoxParent(), static_cast<QWidget*>(Form2));
    Form2->hide();
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    EXPECT_EQ(vemo::BoxParent(), static_cast<QWidget*>(Form1));

    Form1->hide();
    ASSERT_TRUE(ProcessUntil([] { return QApplication::activeWindow() == nullptr; }));
    EXPECT_EQ(vemo::BoxParent(), static_cast<QWidget*>(Form1));
    // The real box, over the main window.
    vemo::CriticalMessage() = nullptr;
    QWidget* parent = nullptr;
    QTimer close;
    close.start(10);
    QObject::connect(&close, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            close.stop();
            parent = box->parentWidget();
            box->accept();
        }
    });
    vemo::ShowCriticalMessage("Vemo", "Cannot write a.cfg.");
    EXPECT_EQ(parent, static_cast<QWidget*>(Form1));
}

// The real box, not the test's hook: its own button beside OK, and which of
// the two closed it.
TEST_F(Failure, TheBoxWithAButtonOfItsOwnSaysWhetherThatClosedIt) {
    // With the hook gone the call below opens a real modal box and returns only when that is
    // closed. The timer must therefore be started before the call; it fires inside the box's own
    // event loop.
    vemo::CriticalAction() = nullptr;
    for (const bool action : {true, false}) {
        SCOPED_TRACE(action);
        QStringList offered;
        QTimer press;
        press.start(10);
        QObject::connect(&press, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The timer may tick before the box is up; such a tick does nothing and the next one,
            // 10 ms later, looks again.
            if (box == nullptr) {
                return;
            }
            // Stopped before the click, so that no later tick can press a second time.
            press.stop();
            // OK is the choice unless this round wants the other button, which then replaces it in
            // the loop below. The loop still visits all buttons, as their texts are checked after
            // the box has closed.
            QAbstractButton* chosen = box->button(QMessageBox::Ok);
            EXPECT_NE(chosen, nullptr) << "OK beside it";
            for (QAbstractButton* button : box->buttons()) {
                offered << button->text();
                if (action && button->text() == "Add firmware file...") {
                    chosen = button;
                }
            }
            if (chosen != nullptr) {
                chosen->click();
            } else {
                // Without a button to press the box is closed all the same: the test then fails on
                // its expectations and does not hang in the modal loop.
                box->reject();
            }
        });
        EXPECT_EQ(vemo::ShowCriticalMessageWithAction("Vemo", "Firmware file not found.", "details",
                                                      "Add firmware file..."),
                  action);
        EXPECT_TRUE(offered.contains("Add firmware file...")) << Utf8(offered.join(", "));
    }
}

// ---- What a failed ">RUN<" adds as details ---------------------------------------

namespace {

// The lines of a detailed text, each without its leading blanks.
QStringList DetailLines(const QString& details) {
    QStringList lines;
    for (const QString& line : details.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        lines << line.trimmed();
    }
    return lines;
}

// Where each of texts first appears among lines (as a whole line or its
// start), -1 for none.
std::vector<qsizetype> Positions(const QStringList& lines, const QStringList& texts) {
    std::vector<qsizetype> positions;
    for (const QString& text : texts) {
        qsizetype at = -1;
        // The condition on at ends the search at the first match. Comparing only the start of a
        // line lets a folder be found even when a remark such as "(holds the file)" follows its
        // path.
        for (qsizetype i = 0; i < lines.size() && at < 0; ++i) {
            if (lines[i].startsWith(text)) {
                at = i;
            }
        }
        positions.push_back(at);
    }
    return positions;
}

QString Folder(const std::filesystem::path& dir) {
    return QString::fromStdString(dir.string());
}

} // namespace

TEST_F(Failure, NoAdapterDetailsListTheUsbIdsAndPointToTheReadme) {
    QTest::mouseClick(Control<QPushButton>("butDownloadHex"), Qt::LeftButton);
    ASSERT_TRUE(WaitForRun());
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, "No VEMO-Adapter connected!");
    EXPECT_TRUE(Messages[0].Action.isEmpty()) << "no adapter is reported before the firmware";

    QStringList ids;
    for (const vemo::UsbId& id : vemo::AdapterUsbIds) {
        ids << QString::asprintf("%04x:%04x", id.Vendor, id.Product);
    }
    const QStringList lines = DetailLines(Messages[0].Details);
    const std::vector<qsizetype> at = Positions(lines, ids);
    for (std::size_t i = 0; i < at.size(); ++i) {
        ASSERT_GE(at[i], 0) << Utf8(ids[static_cast<qsizetype>(i)]) << " in\n" << Utf8(Messages[0].Details);
        if (i > 0) {
            EXPECT_GT(at[i], at[i - 1]) << "in the table's order";
        }
    }
    EXPECT_TRUE(Messages[0].Details.contains("\"USB access without root\" in README.md"))
        << Utf8(Messages[0].Details);
}

// ">RUN<" on a simulated adapter, with the firmware looked for in two fresh
// folders of the test's own.
class FirmwareFailure : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(First.isValid() && Second.isValid());
        // Each call makes a new connection object, but all of them work on the fixture's one
        // Adapter. That is why the tests can read its log and counters after the run has let go of
        // its connection.
        Form1->UsbBackend = [this] { return std::make_unique<vemo::SimUsbIo>(Adapter); };
        // The run's waits return at once, so the tests do not spend real time on them.
        Form1->RunOptions.Sleep = [](int) {};
        // The order matters: First is searched before Second, and the tests below rely on it when
        // they place a file or compare the listed folders.
        Form1->FirmwareDirs = {Path(First), Path(Second)};
    }

    static std::filesystem::path Path(const QTemporaryDir& dir) { return dir.path().toStdString(); }
    static void Write(const QTemporaryDir& dir, const char* name, const QByteArray& text) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(text), text.size());
    }
    void Run(const char* firmwareChoice) {
        Control<QComboBox>("cmbFirmware")->setEditText(QString::fromLatin1(firmwareChoice));
        QTest::mouseClick(Control<QPushButton>("butDownloadHex"), Qt::LeftButton);
        ASSERT_TRUE(WaitForRun());
    }

    vemo::SimAdapter Adapter;
    QTemporaryDir First, Second;
};

TEST_F(FirmwareFailure, AFirmwareThatIsThereRunsWithoutAMessage) {
    // One data record, with the single byte 00 at address 0, and the end record. Its checksum FF
    // makes the sum of the record's bytes 01 + 00 + 00 + 00 + 00 + FF end in 00. The file lies in
    // the second folder, so the search must go on past the empty first one.
    Write(Second, "vemo2_1.hex", ":0100000000FF\n:00000001FF\n");
    Run("Sliders");
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(Adapter.CpuStarts, 1);
}

// A reset request the adapter refuses while it stays on the bus: the first
// hold, and the release after the one firmware record.
TEST_F(FirmwareFailure, AFailedResetRequestIsShown) {
    Write(Second, "vemo2_1.hex", ":0100000000FF\n:00000001FF\n");
    // Request numbers count from 0, so the sum 1 + 67 + 1 + 1 = 70 refuses the 71st request. It
    // depends on the one-record file above: other firmware would move the release to another
    // number.
    for (const std::size_t request : {std::size_t{0}, std::size_t{1 + 67 + 1 + 1}}) {
        SCOPED_TRACE(request);
        // Both rounds share one adapter and one message list. The checks below count from zero, so
        // the traces of the first round have to go before the second.
        Adapter.PowerUp();
        Messages.clear();
        Adapter.FailRequest(request, vemo::UsbStatus::Pipe);
        Run("Sliders");
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Messages[0].Caption, TVemoApplication::Title());
        // libusb's pipe error is -9, shown as an unsigned number of 32 bits: 0x100000000 - 9 =
        // 0xFFFFFFF7.
        EXPECT_EQ(Utf8(Messages[0].Text), "Reset request failed. Error code 0xFFFFFFF7: Pipe error.");
        EXPECT_EQ(
            DetailLines(Messages[0].Details),
            QStringList({"What to do: the adapter stopped answering: unplug it, plug it in and run again",
                         "libusb: LIBUSB_ERROR_PIPE (Pipe error)"}));
        // The refused request is logged as well: refusing number 0 leaves 1 entry, refusing number
        // 70 leaves 71.
        EXPECT_EQ(Adapter.Log.size(), request + 1) << "nothing after the refused request";
        EXPECT_EQ(Adapter.CpuStarts, 0);
    }
}

// The window's buffer once a run has ended: what the run left in the buffer
// of its own it wrote through, the window's buffer as it was when it began.
// A run that finished cleared it; one that failed before its first parameter
// write left it as it was; one that failed within a block holds that block.
struct BufferCase {
    const char* Name;
    std::optional<std::size_t> FailedRequest; // none: the run goes through
    enum { Cleared, AsItWas, FirstBlock } Holds;
};

TEST_F(FirmwareFailure, TheWindowsBufferHoldsWhatTheRunLeftThere) {
    Write(Second, "vemo2_1.hex", ":0100000000FF\n:00000001FF\n");
    const std::string loaded = ":0300000002000BF0\r\n:0200100001027A\r\n:00000001FF\r\n";
    const BufferCase cases[] = {
        {"finished", std::nullopt, BufferCase::Cleared},
        {"failed_at_the_reset_hold", 0, BufferCase::AsItWas},
        {"failed_at_the_first_line", 1, BufferCase::FirstBlock},
    };
    for (const BufferCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Adapter.PowerUp();
        Messages.clear();
        if (c.FailedRequest) {
            Adapter.FailRequest(*c.FailedRequest, vemo::UsbStatus::Pipe);
        }
        ASSERT_EQ(HexBuffer->LoadHexText(loaded), 2);
        Run("Sliders");
        EXPECT_EQ(Messages.size(), c.FailedRequest ? 1u : 0u);

        TovoHex expected;
        if (c.Holds == BufferCase::AsItWas) {
            expected.LoadHexText(loaded);
        } else if (c.Holds == BufferCase::FirstBlock) {
            AxisX1->Pack(AdapterMap::AxisX1Table, expected);
        }
        std::size_t differ = 0;
        for (std::size_t i = 0; i < TovoHex::LineCount; ++i) {
            const HexLine& is = (*static_cast<const TovoHex*>(HexBuffer))[i];
            const HexLine& was = static_cast<const TovoHex&>(expected)[i];
            if (is.ByteCount != was.ByteCount || is.Address != was.Address ||
                is.RecordType != was.RecordType ||
                !std::equal(std::begin(is.Data), std::end(is.Data), std::begin(was.Data))) {
                ++differ;
            }
        }
        EXPECT_EQ(differ, 0u) << "records other than the run left";
        EXPECT_EQ(HexBuffer->LinesInUse(), expected.LinesInUse());
    }
}

// The system refuses the adapter: the details name this install's rule file.
TEST_F(FirmwareFailure, AccessDeniedNamesTheRuleFile) {
    Write(Second, "vemo2_1.hex", ":0100000000FF\n:00000001FF\n");
    // Replaces the backend that SetUp installed, so this has to happen before Run. The refusal is
    // set on the connection and hits the opening, which is why the adapter's log stays empty.
    Form1->UsbBackend = [this] {
        auto io = std::make_unique<vemo::SimUsbIo>(Adapter);
        io->OpenStatus = vemo::UsbStatus::Access;
        return io;
    };
    Run("Sliders");
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Utf8(Messages[0].Text), TUsb::AccessDeniedMessage);
    const QStringList lines = DetailLines(Messages[0].Details);
    ASSERT_EQ(lines.size(), 2) << Utf8(Messages[0].Details);
    EXPECT_EQ(Utf8(lines[0]), "What to do: " + vemo::AccessDeniedAdvice());
    EXPECT_TRUE(lines[0].contains(QString::fromStdString(vemo::UdevRuleFile().string())));
    EXPECT_EQ(Utf8(lines[1]), "libusb: LIBUSB_ERROR_ACCESS (Access denied (insufficient permissions))");
    EXPECT_TRUE(Adapter.Log.empty());
}

// The chip left the bus with the release and no firmware's device came in
// its place: it went before its 8051 was started, and the box says so. When
// the firmware's device does come, the run has done its job.
TEST_F(FirmwareFailure, AReleaseAfterWhichTheAdapterLeftIsAFailureUnlessItsFirmwareCame) {
    Write(Second, "vemo2_1.hex", ":0100000000FF\n:00000001FF\n");
    for (const bool comes : {false, true}) {
        SCOPED_TRACE(comes);
        Adapter.PowerUp();
        Messages.clear();
        Adapter.DropOffAtCpuStart(vemo::UsbStatus::NoDevice);
        Form1->UsbBackend = [this, comes] {
            auto io = std::make_unique<vemo::SimUsbIo>(Adapter);
            if (comes) {
                io->AfterCpuStart = vemo::DeviceSeen{0x0547, 0x1002, "VEMO Joystick", ""};
            }
            return io;
        };
        Run("Sliders");
        EXPECT_EQ(Adapter.CpuStarts, 1);
        if (comes) {
            EXPECT_TRUE(Messages.empty());
            continue;
        }
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Utf8(Messages[0].Text),
                  "Reset request failed. Error code 0xFFFFFFFC: No such device (it may hav.");
        EXPECT_EQ(
            DetailLines(Messages[0].Details),
            QStringList({"What to do: the adapter left the bus before its 8051 was started: plug it in and "
                         "run again",
                         "libusb: LIBUSB_ERROR_NO_DEVICE (No such device (it may have been disconnected))"}));
    }
}

// The image lets the 8051 run with a record of its own, and the chip goes
// for that firmware before the next record: the box names that line.
TEST_F(FirmwareFailure, AnImageThatStartedThe8051ItselfIsNamed) {
    Write(Second, "vemo2_1.hex", ":0100000000FF\n:017F920000EE\n:0101000000FE\n:00000001FF\n");
    Adapter.OnCpuStart = [](vemo::SimAdapter& chip) { chip.Present = false; };
    Run("Sliders");
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Utf8(Messages[0].Text),
              "Firmware upload failed. Error code 0xFFFFFFFC: No such device (it may hav.");
    EXPECT_EQ(
        DetailLines(Messages[0].Details),
        QStringList({"What to do: the firmware image writes CPUCS 0x7F92 at line 2 and started the 8051 "
                     "itself: take that record out of the image, then unplug the adapter, plug it in and "
                     "run again",
                     "libusb: LIBUSB_ERROR_NO_DEVICE (No such device (it may have been disconnected))"}));
}

struct MissingFirmware {
    const char* Name;
    const char* Choice;
    const char* File;       // what the choice looks for
    int Holder;             // the folder that has something of that name: 0, 1, or -1 for none
    const char* HolderText; // what the file there holds; nullptr: it is a folder
    const char* Message;    // "<folders>" stands for the two folders, in search order
    const char* Why;        // the details' first line; nullptr: none, nothing more is known
    bool OffersAdd;         // the box has "Add firmware file...": the file is nowhere
};
// GoogleTest finds this by its argument's type and prints the case's name instead of the bytes of
// the struct.
void PrintTo(const MissingFirmware& c, std::ostream* os) {
    *os << c.Name;
}

class FirmwareDetails : public FirmwareFailure, public testing::WithParamInterface<MissingFirmware> {};

TEST_P(FirmwareDetails, NameTheFileAndTheFoldersInSearchOrder) {
    const MissingFirmware& c = GetParam();
    const QTemporaryDir* folders[] = {&First, &Second};
    if (c.Holder >= 0) {
        const QTemporaryDir& holder = *folders[c.Holder];
        if (c.HolderText == nullptr) {
            ASSERT_TRUE(QDir(holder.path()).mkdir(QString::fromLatin1(c.File)));
        } else {
            Write(holder, c.File, c.HolderText);
        }
    }
    Adapter.Memory[0x7F92] = 0; // the chip runs a firmware already
    Run(c.Choice);

    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Caption, TVemoApplication::Title());
    EXPECT_EQ(Messages[0].Text, QString::fromLatin1(c.Message).replace(
                                    "<folders>", First.path() + QStringLiteral(", ") + Second.path()));
    EXPECT_EQ(Messages[0].Action, c.OffersAdd ? QStringLiteral("Add firmware file...") : QString());
    const QStringList lines = DetailLines(Messages[0].Details);
    ASSERT_FALSE(lines.isEmpty());
    if (c.Why != nullptr) {
        EXPECT_EQ(Utf8(lines[0]), c.Why);
    } else {
        EXPECT_FALSE(lines[0].startsWith("Why:")) << Utf8(lines[0]);
    }
    const std::vector<qsizetype> at = Positions(
        lines, {"Firmware file looked for: " + QString::fromLatin1(c.File), First.path(), Second.path()});
    EXPECT_GE(at[0], 0) << Utf8(Messages[0].Details);
    EXPECT_GT(at[1], at[0]) << Utf8(Messages[0].Details);
    EXPECT_GT(at[2], at[1]) << Utf8(Messages[0].Details);
    for (int folder = 0; folder < 2; ++folder) {
        const QString& line = lines[at[static_cast<std::size_t>(folder) + 1]];
        EXPECT_EQ(line.contains("(holds the file)"), folder == c.Holder) << Utf8(line);
    }
    // The firmware is read before anything is sent: the chip keeps running.
    EXPECT_TRUE(Adapter.Log.empty()) << Adapter.Log.size() << " requests sent";
    EXPECT_FALSE(Adapter.CpuHeld());
    EXPECT_EQ(Adapter.CpuStarts, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FirmwareDetails,
    testing::Values(
        MissingFirmware{"Sliders_nowhere", "Sliders", "vemo2_1.hex", -1, nullptr,
                        "Firmware file not found.\nvemo2_1.hex, for \"Sliders\", is in none of: "
                        "<folders>",
                        nullptr, true},
        MissingFirmware{"default_nowhere", "", "vemo2.hex", -1, nullptr,
                        "Firmware file not found.\nvemo2.hex, for the default firmware, is in none "
                        "of: <folders>",
                        nullptr, true},
        MissingFirmware{"default_entry_nowhere", "Default", "vemo2.hex", -1, nullptr,
                        "Firmware file not found.\nvemo2.hex, for \"Default\", is in none of: "
                        "<folders>",
                        nullptr, true},
        MissingFirmware{"second_joystick_malformed_in_the_second_folder", "2nd Joystick", "vemo2_2.hex", 1,
                        "not a hex record\n", "Firmware file has no valid structure.",
                        "Why: line 1: starts with 'n', not ':'", false},
        MissingFirmware{"default_unreadable_in_the_first_folder", "", "vemo2.hex", 0, nullptr,
                        "Can't open firmware file.", "Why: Is a directory", false},
        // An image that writes nothing would start the 8051 with nothing loaded.
        MissingFirmware{"Sliders_without_a_data_record", "Sliders", "vemo2_1.hex", 1, ":00000001FF\n",
                        "Firmware file has no valid structure.", "Why: no data record", false},
        MissingFirmware{"default_empty", "", "vemo2.hex", 0, "", "Firmware file has no valid structure.",
                        "Why: no data record", false}),
    CaseName<MissingFirmware>);

TEST_F(FirmwareFailure, WithoutFoldersOfItsOwnTheRunNamesTheDefaultFolders) {
    Form1->FirmwareDirs.clear();
    const std::string file = vemo::FirmwareFileName("Sliders");
    QStringList folders;
    for (const std::filesystem::path& dir : vemo::DefaultFirmwareDirs()) {
        if (std::filesystem::exists(dir / file)) {
            GTEST_SKIP() << file << " is installed in " << dir;
        }
        folders << Folder(dir);
    }
    Run("Sliders");

    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, "Firmware file not found.\nvemo2_1.hex, for \"Sliders\", is in none of: " +
                                    folders.join(QStringLiteral(", ")));
    const QStringList lines = DetailLines(Messages[0].Details);
    const std::vector<qsizetype> at = Positions(lines, folders);
    ASSERT_GE(at.size(), 2u);
    for (std::size_t i = 0; i < at.size(); ++i) {
        EXPECT_GE(at[i], 0) << Utf8(folders[static_cast<qsizetype>(i)]) << " in\n"
                            << Utf8(Messages[0].Details);
        if (i > 0) {
            EXPECT_GT(at[i], at[i - 1]) << "in the search's order";
        }
    }
}

// ---- "Add firmware file..." of the not-found box ----------------------------------

// The user's own firmware folder under an XDG_DATA_HOME of the test's own,
// which the window's search takes after the first folder.
class AddFirmware : public FirmwareFailure {
protected:
    void SetUp() override {
        FirmwareFailure::SetUp();
        // Set after the base class, which would otherwise overwrite it with its own two folders.
        // User is not created here; whether a run makes it is part of what the cases check.
        Form1->FirmwareDirs = {Path(First), User};
    }

    // Members are initialised in this order: DataHome and User both use Root's path, so Root must
    // stay first. The variable is set while the fixture is constructed, before SetUp runs.
    testfiles::TempDir Root;
    testutil::ScopedEnv DataHome{"XDG_DATA_HOME", (Root.Path / "data").string()};
    const std::filesystem::path User = Root.Path / "data" / "vemo" / "firmware";

    // One data record of three bytes and the end record, which is what the message list reports as
    // "1 records, 3 bytes".
    const std::string Good = testfiles::DataRecord(0x0000, {2, 1, 0}) + "\n" + testfiles::EndRecord + "\n";
};

struct AddCase {
    const char* Name;
    const char* RunChoice; // the firmware field's text of the failed run
    bool Pressed;          // the box's button, else OK
    const char* File;      // chosen in the dialog, under the test's folder; nullptr: cancelled
    std::string Text;      // the file's; empty: a good image
    const char* Copy;      // made in the user's folder; nullptr: nothing copied
    // In the texts below lines are parted by '\n'; "<file>" stands for the
    // chosen file, "<user>" for the user's folder.
    const char* Listed;         // the lines the message list gains
    const char* Refused;        // the second box's text; nullptr: none
    const char* Details;        // its detail lines
    bool FileForFolder = false; // a file stands where the user's folder goes
    // A folder of this name stands where the copy goes, and the run does not
    // search the user's folder.
    const char* FolderForCopy = nullptr;
};
void PrintTo(const AddCase& c, std::ostream* os) {
    *os << c.Name;
}

class AddFirmwareCases : public AddFirmware, public testing::WithParamInterface<AddCase> {
protected:
    QStringList Filled(const char* text) const {
        QString filled = QString::fromUtf8(text).replace("<file>", Source).replace("<user>", Folder(User));
        // Skipping empty parts turns "" into an empty list, so a case that lists nothing expects
        // the message list exactly as it was before.
        return filled.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString Source;
};

TEST_P(AddFirmwareCases, ChecksTheFileAndCopiesItIntoTheUsersFolder) {
    const AddCase& c = GetParam();
    const std::string text = c.Text.empty() ? Good : c.Text;
    const std::filesystem::path source = Root.Path / "in" / (c.File != nullptr ? c.File : "none.hex");
    testfiles::Write(source, text);
    Source = QString::fromStdString(source.string());
    ActionAnswers = {c.Pressed};
    if (c.File != nullptr) {
        FileAnswers = {Source};
    }
    if (c.FileForFolder) {
        testfiles::Write(User, "");
    }
    if (c.FolderForCopy != nullptr) {
        std::filesystem::create_directories(User / c.FolderForCopy);
        // A search of the user's folder would find the folder and fail to
        // read it: this run looks in the first folder alone.
        Form1->FirmwareDirs = {Path(First)};
    }
    const QStringList before = Lines(Control<QListWidget>("listBoxAusgabe"));
    Run(c.RunChoice);

    ASSERT_FALSE(Messages.empty());
    EXPECT_TRUE(Messages[0].Text.startsWith("Firmware file not found.\n")) << Utf8(Messages[0].Text);
    EXPECT_EQ(DialogTitles, c.Pressed ? std::vector<QString>{"Add firmware file"} : std::vector<QString>{});
    if (c.Pressed) {
        EXPECT_EQ(DialogFilters.back(), QStringList{"*.hex"});
    }
    if (c.Refused != nullptr) {
        ASSERT_EQ(Messages.size(), 2u);
        EXPECT_EQ(Messages[1].Text, Filled(c.Refused).join(QLatin1Char('\n')));
        EXPECT_EQ(DetailLines(Messages[1].Details), Filled(c.Details)) << Utf8(Messages[1].Details);
        EXPECT_TRUE(Messages[1].Action.isEmpty());
    } else {
        EXPECT_EQ(Messages.size(), 1u);
    }
    EXPECT_EQ(Lines(Control<QListWidget>("listBoxAusgabe")), before + Filled(c.Listed));
    if (c.Copy == nullptr) {
        EXPECT_EQ(std::filesystem::exists(User), c.FileForFolder || c.FolderForCopy != nullptr)
            << "nothing copied, no folder made";
        if (c.FolderForCopy != nullptr) {
            EXPECT_TRUE(std::filesystem::is_directory(User / c.FolderForCopy)) << "left as it was";
        }
        return;
    }
    const std::filesystem::path target = User / c.Copy;
    EXPECT_EQ(testfiles::Read(target), text);
    EXPECT_EQ(vemo::FindFirmware(c.Copy, Form1->FirmwareDirs).Found, target) << "the next run's file";
}

INSTANTIATE_TEST_SUITE_P(
    Files, AddFirmwareCases,
    testing::Values(
        AddCase{"another_name_for_the_run_s_choice", "Sliders", true, "mine.hex", "", "vemo2_1.hex",
                "Added <file> for \"Sliders\" as <user>/vemo2_1.hex (1 records, 3 bytes)", nullptr, ""},
        // The run's choice, whatever the file's own name says; the list says so.
        AddCase{"another_choice_s_name_for_the_run_s_choice", "Sliders", true, "vemo2_2.hex", "",
                "vemo2_1.hex",
                "vemo2_2.hex is the file of \"2nd Joystick\": added for \"Sliders\", the run's choice\n"
                "Added <file> for \"Sliders\" as <user>/vemo2_1.hex (1 records, 3 bytes)",
                nullptr, ""},
        AddCase{"the_default_s_name_for_the_second_joystick", "2nd Joystick", true, "vemo2.hex", "",
                "vemo2_2.hex",
                "vemo2.hex is the file of default: added for \"2nd Joystick\", the run's choice\n"
                "Added <file> for \"2nd Joystick\" as <user>/vemo2_2.hex (1 records, 3 bytes)",
                nullptr, ""},
        AddCase{"the_choice_s_own_name", "2nd Joystick", true, "vemo2_2.hex", "", "vemo2_2.hex",
                "Added <file> for \"2nd Joystick\" as <user>/vemo2_2.hex (1 records, 3 bytes)", nullptr, ""},
        AddCase{"the_default_entry", "Default", true, "mine.hex", "", "vemo2.hex",
                "Added <file> for default as <user>/vemo2.hex (1 records, 3 bytes)", nullptr, ""},
        AddCase{"any_other_text_for_the_default", "Joystick", true, "x.hex", "", "vemo2.hex",
                "Added <file> for default as <user>/vemo2.hex (1 records, 3 bytes)", nullptr, ""},
        AddCase{"over_the_parameter_area_and_CPUCS", "", true, "vemo2.hex",
                testfiles::DataRecord(0x0000, {2}) + "\n" + testfiles::DataRecord(0x1B20, {1}) + "\n" +
                    testfiles::DataRecord(0x7F90, {0, 0, 0}) + "\n",
                "vemo2.hex",
                "warning: <file> writes into the parameter area 0x1700-0x1B20 (record 2 at 0x1B20)\n"
                "warning: <file> writes CPUCS 0x7F92, which holds the 8051 in reset while the firmware is "
                "written (record 3)\n"
                "Added <file> for default as <user>/vemo2.hex (3 records, 5 bytes)",
                nullptr, ""},
        AddCase{"broken", "Sliders", true, "vemo2_1.hex", "not a hex record\n", nullptr, "",
                "Firmware file has no valid structure.",
                "Why: line 1: starts with 'n', not ':'\nFile: <file>"},
        AddCase{"a_file_where_the_folder_goes", "Sliders", true, "mine.hex", "", nullptr, "",
                "Not a directory.", "Copying <file> to <user>/vemo2_1.hex", true},
        AddCase{"without_a_data_record", "Sliders", true, "vemo2_1.hex", testfiles::EndRecord + "\n", nullptr,
                "", "Firmware file has no valid structure.", "Why: no data record\nFile: <file>"},
        AddCase{"a_folder_where_the_copy_goes", "Sliders", true, "vemo2_1.hex", "", nullptr, "",
                "Cannot add <file>: <user>/vemo2_1.hex is a folder, not a file.",
                "Copying <file> to <user>/vemo2_1.hex", false, "vemo2_1.hex"},
        AddCase{"dialog_cancelled", "Sliders", true, nullptr, "", nullptr, "", nullptr, ""},
        AddCase{"OK_pressed", "Sliders", false, "vemo2_1.hex", "", nullptr, "", nullptr, ""}),
    CaseName<AddCase>);

// The user runs again: the run loads the file just added, whatever its own
// name (a user who owns only the default image and runs "Sliders", say).
TEST_F(AddFirmware, TheNextRunLoadsTheAddedFile) {
    for (const char* name : {"mine.hex", "vemo2.hex", "vemo2_2.hex"}) {
        std::filesystem::remove_all(User);
        const std::filesystem::path source = Root.Path / "in" / name;
        testfiles::Write(source, Good);
        Messages.clear();
        const int starts = Adapter.CpuStarts;
        ActionAnswers = {true};
        FileAnswers = {QString::fromStdString(source.string())};
        Run("Sliders");
        ASSERT_EQ(Messages.size(), 1u) << name;
        EXPECT_EQ(Adapter.CpuStarts, starts) << name;
        Run("Sliders");
        EXPECT_EQ(Messages.size(), 1u) << name << ": " << Utf8(Messages.back().Text);
        EXPECT_EQ(Adapter.CpuStarts, starts + 1) << name;
    }
}
