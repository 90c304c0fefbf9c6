// The exception display, and ">RUN<" without an adapter.
#include "GuiFixture.h"

#include "app/Application.h"
#include "app/ExceptionText.h"
#include "app/Globals.h"
#include "app/MainForm.h"
#include "firmware/FirmwareChoice.h"
#include "firmware/FirmwareLookup.h"
#include "platform/Exception.h"
#include "usb/AdapterIds.h"
#include "usb/SimAdapter.h"
#include "usb/USB.h"
#include "usb/UdevRule.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <memory>
#include <ostream>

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
    QTest::mouseClick(Form1->butDownloadHex, Qt::LeftButton);
    ASSERT_TRUE(WaitForRun());
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, "No VEMO-Adapter connected!");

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
        Form1->UsbBackend = [this] { return std::make_unique<vemo::SimUsbIo>(Adapter); };
        Form1->RunOptions.Sleep = [](int) {};
        Form1->FirmwareDirs = {Path(First), Path(Second)};
    }

    static std::filesystem::path Path(const QTemporaryDir& dir) { return dir.path().toStdString(); }
    static void Write(const QTemporaryDir& dir, const char* name, const QByteArray& text) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(text), text.size());
    }
    void Run(const char* firmwareChoice) {
        Form1->cmbFirmware->setEditText(QString::fromLatin1(firmwareChoice));
        QTest::mouseClick(Form1->butDownloadHex, Qt::LeftButton);
        ASSERT_TRUE(WaitForRun());
    }

    vemo::SimAdapter Adapter;
    QTemporaryDir First, Second;
};

TEST_F(FirmwareFailure, AFirmwareThatIsThereRunsWithoutAMessage) {
    Write(Second, "vemo2_1.hex", ":0100000000FF\n:00000001FF\n");
    Run("Sliders");
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(Adapter.CpuStarts, 1);
}

// A reset request the adapter refuses while it stays on the bus: the first
// hold, and the release after the one firmware record.
TEST_F(FirmwareFailure, AFailedResetRequestIsShown) {
    Write(Second, "vemo2_1.hex", ":0100000000FF\n:00000001FF\n");
    for (const std::size_t request : {std::size_t{0}, std::size_t{1 + 67 + 1 + 1}}) {
        SCOPED_TRACE(request);
        Adapter.PowerUp();
        Messages.clear();
        Adapter.FailRequest(request, vemo::UsbStatus::Pipe);
        Run("Sliders");
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Messages[0].Caption, TVemoApplication::Title());
        EXPECT_EQ(Utf8(Messages[0].Text), "Reset request failed. Error code 0xFFFFFFF7: Pipe error.");
        EXPECT_EQ(
            DetailLines(Messages[0].Details),
            QStringList({"What to do: the adapter stopped answering: unplug it, plug it in and run again",
                         "libusb: LIBUSB_ERROR_PIPE (Pipe error)"}));
        EXPECT_EQ(Adapter.Log.size(), request + 1) << "nothing after the refused request";
        EXPECT_EQ(Adapter.CpuStarts, 0);
    }
}

// The system refuses the adapter: the details name this install's rule file.
TEST_F(FirmwareFailure, AccessDeniedNamesTheRuleFile) {
    Write(Second, "vemo2_1.hex", ":0100000000FF\n:00000001FF\n");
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

struct MissingFirmware {
    const char* Name;
    const char* Choice;
    const char* File;       // what the choice looks for
    int Holder;             // the folder that has something of that name: 0, 1, or -1 for none
    bool HolderIsDirectory; // else it holds a malformed file
    const char* Message;
    const char* Why; // the details' first line; nullptr: none, nothing more is known
};
void PrintTo(const MissingFirmware& c, std::ostream* os) {
    *os << c.Name;
}

class FirmwareDetails : public FirmwareFailure, public testing::WithParamInterface<MissingFirmware> {};

TEST_P(FirmwareDetails, NameTheFileAndTheFoldersInSearchOrder) {
    const MissingFirmware& c = GetParam();
    const QTemporaryDir* folders[] = {&First, &Second};
    if (c.Holder >= 0) {
        const QTemporaryDir& holder = *folders[c.Holder];
        if (c.HolderIsDirectory) {
            ASSERT_TRUE(QDir(holder.path()).mkdir(QString::fromLatin1(c.File)));
        } else {
            Write(holder, c.File, "not a hex record\n");
        }
    }
    Adapter.Memory[0x7F92] = 0; // the chip runs a firmware already
    Run(c.Choice);

    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Caption, TVemoApplication::Title());
    EXPECT_EQ(Utf8(Messages[0].Text), c.Message);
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
    testing::Values(MissingFirmware{"Sliders_nowhere", "Sliders", "vemo2_1.hex", -1, false,
                                    "Firmware file not found.", nullptr},
                    MissingFirmware{"second_joystick_malformed_in_the_second_folder", "2nd Joystick",
                                    "vemo2_2.hex", 1, false, "Firmware file has no valid structure.",
                                    "Why: line 1: starts with 'n', not ':'"},
                    MissingFirmware{"default_unreadable_in_the_first_folder", "", "vemo2.hex", 0, true,
                                    "Can't open firmware file.", "Why: Is a directory"}),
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
    EXPECT_EQ(Messages[0].Text, "Firmware file not found.");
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
