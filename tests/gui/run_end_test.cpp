// The end of the program while ">RUN<"'s run goes on: a close of the main
// window waits for the run's end, and SIGINT, SIGTERM or SIGHUP stop the run
// between two transfers, the adapter released, before the program ends.
#include "GuiFixture.h"

#include "app/Globals.h"
#include "app/MainForm.h"
#include "app/RunWorker.h"
#include "usb/SimAdapter.h"

#include <QCoreApplication>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace {

// Holds the run in its first pause, after the X1 table, until opened.
class FirstPause {
public:
    ~FirstPause() { Open(); }
    vemo::SleepFunction Sleep() {
        return [this](int) {
            std::unique_lock lock(Mutex);
            if (Reached.exchange(true))
                return;
            // Wakes the window's event loop, which waits for it.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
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
    // Holds the next run again.
    void Close() {
        const std::lock_guard lock(Mutex);
        Opened = false;
        Reached = false;
    }
    std::atomic<bool> Reached{false};

private:
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Opened = false;
};

// The simulated adapter's link, counting the times it let the adapter go.
class CountedLink : public vemo::SimUsbIo {
public:
    CountedLink(vemo::SimAdapter& adapter, std::shared_ptr<std::atomic<int>> released)
        : SimUsbIo(adapter), Released(std::move(released)) {}
    void Close() override {
        if (IsOpen)
            ++*Released;
        SimUsbIo::Close();
    }

private:
    std::shared_ptr<std::atomic<int>> Released;
};

class RunEnd : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(Firmware.isValid());
        for (const char* name : {"vemo2.hex", "vemo2_1.hex", "vemo2_2.hex"}) {
            QFile file(Firmware.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_GT(file.write(":0100000000FF\n:00000001FF\n"), 0);
        }
        Form1->FirmwareDirs = {Firmware.path().toStdString()};
        Form1->UsbBackend = [this] { return std::make_unique<CountedLink>(Adapter, Released); };
        Form1->RunOptions.Sleep = Pause.Sleep();
        Form1->EndOnSignal = [this](int signal, const std::string& message) { Ended = {signal, message}; };
    }

    // Presses ">RUN<" and lets the window run until the run is held.
    bool StartHeldRun() {
        QTest::mouseClick(Control<QPushButton>("butDownloadHex"), Qt::LeftButton);
        return ProcessUntil([this] { return Pause.Reached.load(); });
    }

    static void (*HandlerOf(int signal))(int) {
        struct sigaction now {};
        ::sigaction(signal, nullptr, &now);
        return now.sa_handler;
    }

    static int Count(const QString& line) {
        return static_cast<int>(Lines(Control<QListWidget>("listBoxAusgabe")).count(line));
    }

    vemo::SimAdapter Adapter;
    QTemporaryDir Firmware;
    FirstPause Pause;
    std::shared_ptr<std::atomic<int>> Released = std::make_shared<std::atomic<int>>(0);
    std::optional<std::pair<int, std::string>> Ended;
};

// The whole stream: the hold, 67 parameter lines, the hold again, the one
// record, the release.
constexpr std::size_t WholeRun = 1 + 67 + 1 + 1 + 1;

TEST_F(RunEnd, ASignalStopsTheRunBetweenTwoTransfersAndThenEndsTheProgram) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        void (*const before)(int) = HandlerOf(signal);
        Adapter.PowerUp();
        *Released = 0;
        Ended.reset();
        Pause.Close();
        ASSERT_TRUE(StartHeldRun());
        ASSERT_EQ(std::raise(signal), 0) << "taken by the run, not the program's end";
        Pause.Open();
        ASSERT_TRUE(WaitForRun());
        ASSERT_TRUE(Ended);
        EXPECT_EQ(Ended->first, signal);
        EXPECT_EQ(Ended->second, "interrupted by " + vemo::SignalName(signal) +
                                     ": the 8051 is held in reset with the parameter set partly written (X1 "
                                     "table); run again to program it");
        EXPECT_EQ(Adapter.Log.size(), 17u) << "nothing after the pause the signal came in";
        EXPECT_TRUE(Adapter.CpuHeld());
        EXPECT_EQ(*Released, 1) << "the adapter is let go before the program ends";
        EXPECT_TRUE(Messages.empty()) << "no failure box for a program that ends";
        EXPECT_EQ(HandlerOf(signal), before) << "between runs the signal ends the program as before";
        EXPECT_TRUE(Control<QPushButton>("butDownloadHex")->isEnabled());
    }
}

// A run without a signal ends as ever, and nothing ends the program.
TEST_F(RunEnd, ARunWithoutASignalDoesNotEndTheProgram) {
    ASSERT_TRUE(StartHeldRun());
    Pause.Open();
    ASSERT_TRUE(WaitForRun());
    EXPECT_FALSE(Ended);
    EXPECT_EQ(Adapter.Log.size(), WholeRun);
    EXPECT_EQ(Adapter.CpuStarts, 1);
}

TEST_F(RunEnd, ClosingTheWindowDuringARunWaitsForItsEndThenEndsTheProgram) {
    ASSERT_TRUE(StartHeldRun());
    EXPECT_FALSE(Form1->close()) << "not while the run goes on";
    EXPECT_FALSE(Form1->close());
    EXPECT_TRUE(Form1->isVisible());
    EXPECT_TRUE(Form1->Run->Running());
    EXPECT_EQ(Count(QStringLiteral("Closing once the run has ended")), 1) << "said once";

    // The program's loop, which ends when the last window closes; should it
    // not, the watchdog ends it and the test fails.
    bool closed = true;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&closed] {
        closed = false;
        QCoreApplication::quit();
    });
    watchdog.start(10000);
    QTimer::singleShot(0, [this] { Pause.Open(); });
    QCoreApplication::exec();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_FALSE(Form1->Run->Running());
    EXPECT_EQ(Adapter.Log.size(), WholeRun) << "the run went on to its end";
    EXPECT_EQ(Adapter.CpuStarts, 1);
    EXPECT_EQ(*Released, 1);
    EXPECT_FALSE(Ended);
}

// What the program does after such a run: its event loop ends with 128
// plus the signal, which main returns.
TEST_F(RunEnd, TheProgramEndsWith128PlusTheSignal) {
    QTimer::singleShot(0, [] { vemo::EndProgramOnSignal(SIGTERM, "interrupted by SIGTERM: test"); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    watchdog.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 143);
}

TEST_F(RunEnd, ClosingTheWindowWithoutARunClosesItAtOnce) {
    EXPECT_TRUE(Form1->close());
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_EQ(Count(QStringLiteral("Closing once the run has ended")), 0);
}

} // namespace
