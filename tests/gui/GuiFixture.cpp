/*
 * Runs the program's real windows inside a test, with the modal dialogs replaced by scripted
 * answers. The handlers capture the fixture: each one records what its dialog showed and takes the
 * next answer from a queue, so a test fills the queues before it triggers the dialog. They are
 * installed before the windows are created and cleared after the windows are destroyed. The
 * helpers that reach controls or runs go through the global Form1 and Form2, so they need started
 * windows.
 */
#include "GuiFixture.h"

#include "app/ButtonForm.h"
#include "app/Dialogs.h"
#include "app/Drawman.h"
#include "app/Globals.h"
#include "app/MainForm.h"
#include "app/RunWorker.h"
#include "app/Startup.h"
#include "app/TImage.h"
#include "firmware/FirmwareLookup.h"
#include "programming/ProgrammedPort.h"
#include "usb/SimAdapter.h"

#include "FirmwareFiles.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <system_error>

void GuiTest::SetUp() {
    // The handlers must be in place first, so that a message box raised while the windows start is
    // recorded instead of blocking the test.
    AnswerDialogs();
    StartWindows();
}

void GuiTest::AnswerDialogs() {
    vemo::CriticalMessage() = [this](const QString& caption, const QString& text, const QString& details) {
        Messages.push_back({caption, text, details, QString()});
    };
    vemo::CriticalAction() = [this](const QString& caption, const QString& text, const QString& details,
                                    const QString& action) {
        Messages.push_back({caption, text, details, action});
        // front() and pop_front() on an empty deque are undefined, so both lines test for that
        // first; an empty queue gives false.
        const bool pressed = !ActionAnswers.empty() && ActionAnswers.front();
        if (!ActionAnswers.empty()) {
            ActionAnswers.pop_front();
        }
        return pressed;
    };
    vemo::Question() = [this](const QString& caption, const QString& text) {
        Questions.push_back({caption, text, QString(), QString()});
        if (QuestionAnswers.empty()) {
            return false;
        }
        const bool answer = QuestionAnswers.front();
        QuestionAnswers.pop_front();
        return answer;
    };
    vemo::FileDialog() = [this](QFileDialog& dialog) {
        // A cancelled dialog is recorded too, so one index describes the same dialog in all three
        // vectors.
        DialogFilters.push_back(dialog.nameFilters());
        DialogOffered.push_back(dialog.selectedFiles());
        DialogTitles.push_back(dialog.windowTitle());
        if (FileAnswers.empty()) {
            return QString();
        }
        QString answer = FileAnswers.front();
        FileAnswers.pop_front();
        return answer;
    };
}

void GuiTest::StartWindows() {
    vemo::CreateForms();
    Form1->show();
}

void GuiTest::TearDown() {
    // The windows go before the handlers, so a dialog raised while closing is still answered. The
    // handlers hold this and must not outlive the fixture.
    vemo::DestroyForms();
    vemo::CriticalMessage() = nullptr;
    vemo::CriticalAction() = nullptr;
    vemo::Question() = nullptr;
    vemo::FileDialog() = nullptr;
    // The port a run of this test recorded is not the next test's adapter:
    // the windows of the next would follow it from their start.
    std::error_code ignored;
    // The error_code overload does not throw, so a test that never recorded a port passes here as
    // well.
    std::filesystem::remove(vemo::ProgrammedPortFile(), ignored);
    // Nor is its firmware the next test's.
    for (const std::filesystem::path& image : StartFirmware) {
        std::filesystem::remove(image, ignored);
    }
    StartFirmware.clear();
}

void GuiTest::InstallStartFirmware(const char* name, std::uint16_t vendor, std::uint16_t product) {
    const std::filesystem::path folder = vemo::UserFirmwareDir();
    ASSERT_FALSE(folder.empty());
    const std::filesystem::path image = folder / name;
    // Noted before the write, so TearDown removes the file even when an assertion below fails.
    StartFirmware.push_back(image);
    testfiles::Write(image, testfiles::ImageWithDescriptor(vendor, product));
    // Write returns nothing that is checked here, so reading the file back proves that the image
    // arrived. A failed ASSERT leaves only this function, not the calling test.
    ASSERT_EQ(testfiles::Read(image), testfiles::ImageWithDescriptor(vendor, product));
}

void DefaultCfgStart::SetUp() {
    ASSERT_TRUE(Folder.isValid());
    // The windows are not started yet, because default.cfg has to exist before they are.
    AnswerDialogs();
}

void DefaultCfgStart::TearDown() {
    GuiTest::TearDown();
    if (!PreviousFolder.isEmpty()) {
        // Done before the member Folder is destroyed: its destructor deletes the directory, which
        // some platforms refuse while it is the current one.
        QDir::setCurrent(PreviousFolder);
    }
}

void DefaultCfgStart::StartWithDefault(const std::optional<QByteArray>& text) {
    if (Form1 != nullptr) {
        vemo::DestroyForms();
    }
    if (text) {
        // The inner scope closes the file, and so flushes it, before the windows start. WriteOnly
        // truncates, so a later call's text fully replaces the earlier one.
        QFile file(Folder.filePath(QStringLiteral("default.cfg")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(*text), text->size());
    }
    // Only the first call moves. A second would otherwise save Folder itself as the place to
    // return to.
    if (PreviousFolder.isEmpty()) {
        PreviousFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(Folder.path()));
    }
    StartWindows();
}

bool GuiTest::WaitForRun(int timeoutMilliseconds) {
    // Shared: a run that outlasts the wait still finds it.
    const auto ended = std::make_shared<bool>(false);
    Form1->Run->WhenIdle([ended] { *ended = true; });
    return ProcessUntil([&ended] { return *ended; }, timeoutMilliseconds);
}

bool GuiTest::ProcessUntil(const std::function<bool()>& done, int timeoutMilliseconds) {
    // The guard's time-out wakes the loop if nothing else does.
    QTimer guard;
    // Single-shot, because the loop reads isActive() as "time left" and a repeating timer would
    // stay active. done() is tested first, so a condition that already holds succeeds without any
    // event being processed.
    guard.setSingleShot(true);
    guard.start(timeoutMilliseconds);
    while (!done()) {
        if (!guard.isActive()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void GuiTest::TypeInto(QComboBox* combo, const QString& text) {
    // The first key replaces the selection. Each key changes the text, so every prefix is reported
    // on the way; an empty text types nothing and leaves the old one.
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), text);
}

void GuiTest::PickNextItem(QComboBox* combo) {
    QTest::keyClick(combo, Qt::Key_Down);
}

QImage Drawn(const AxisCtrl& axis) {
    TImage image;
    image.resize(89, 89);
    DrawCurve(image, axis);
    return image.Picture();
}

void RunOnSimulatedAdapter(vemo::SimAdapter& adapter, const QTemporaryDir& firmware, const char* port) {
    // The adapter is captured by reference and must outlive the runs, while port is copied. Each
    // call makes a new SimUsbIo on the same adapter.
    Form1->UsbBackend = [&adapter, port = std::string(port)] {
        auto io = std::make_unique<vemo::SimUsbIo>(adapter);
        io->Info.Port = port;
        return io;
    };
    Form1->RunOptions.Sleep = [](int) {};
    Form1->FirmwareDirs = {firmware.path().toStdString()};
    for (const char* name : {"vemo2.hex", "vemo2_1.hex", "vemo2_2.hex"}) {
        QFile file(firmware.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One data record and the end record. The first holds the byte 00 at address 0; its
        // checksum FF brings the sum to 01 + FF = 100 hex, whose low byte is 0.
        ASSERT_GT(file.write(":0100000000FF\n:00000001FF\n"), 0);
    }
}

QImage DrawnTable(const std::array<std::int32_t, 256>& table) {
    TImage image;
    image.resize(89, 89);
    DrawCurve(image, table, {});
    return image.Picture();
}

bool OnScreen(QSize size, qreal pixelRatio) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen->geometry().size() == size && screen->devicePixelRatio() == pixelRatio;
}

QStringList Lines(const QListWidget* list) {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i) {
        lines << list->item(i)->text();
    }
    return lines;
}

std::string Utf8(const QString& text) {
    return text.toStdString();
}

std::string NameOf(const QObject* object) {
    return object->objectName().toStdString();
}

QWidget* ControlNamed(const char* name) {
    // The main window comes first, so it wins when both have the name. A window that does not
    // exist is skipped.
    for (QWidget* window : {static_cast<QWidget*>(Form1), static_cast<QWidget*>(Form2)}) {
        if (window != nullptr) {
            if (auto* control = window->findChild<QWidget*>(QString::fromLatin1(name))) {
                return control;
            }
        }
    }
    return nullptr;
}
