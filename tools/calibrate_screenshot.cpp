// Takes the README's picture of the calibration dialog: vemo_calibrate_screenshot
// <folder> writes calibrate.png there. The adapter is simulated, its game
// controller emulated by umockdev (run under
// LD_PRELOAD=libumockdev-preload.so.0): a worn pad whose X1 rests off centre at
// 139..141 and reaches 22..231 only, Y1 short of its ends too, the right stick
// a sound one. The dialog is shown once both steps are over.
#include "EmulatedInput.h"
#include "app/Application.h"
#include "app/CalibrateDialog.h"
#include "app/Globals.h"
#include "app/MainForm.h"
#include "app/RunWorker.h"
#include "app/Startup.h"
#include "usb/SimAdapter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr const char* StartSettings = "X1 Mode=LINEAR Par1=10 Par2=0\r\n"
                                      "Y1 Mode=SQUARE Par1=20 Par2=5\r\n"
                                      "X2 Mode=DIGITAL Par1=30 Par2=0\r\n"
                                      "Y2 Mode=LOG Par1=0 Par2=10\r\n";
constexpr const char* Port = "1-2";
constexpr const char* Node = "/dev/input/event5";

// Lets the event loop run until done() holds, for at most ten seconds.
bool ProcessUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    // The condition is tested ahead of the clock, so one that already holds returns true without
    // handling any event.
    while (!done()) {
        if (clock.elapsed() > 10000) {
            return false;
        }
        TVemoApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

vemo::CalibrateDialog* OpenDialog() {
    // Looked up afresh on each call and null when no dialog is shown; main tests for that before
    // anything dereferences it.
    return vemo::CalibrateDialog::ShownOver(*Form1);
}

// Sends frames of the four axes (X1, Y1, X2, Y2 positions each) and lets the
// dialog take them.
bool Send(vemo::test::EmulatedInput& input, const std::vector<std::array<int, 4>>& frames) {
    std::vector<input_event> events;
    for (const auto& frame : frames) {
        for (std::size_t i = 0; i < frame.size(); ++i) {
            // The place in the frame picks the axis code, so the right stick goes out as ABS_Z and
            // ABS_RZ: {139, 127, 129, 128} becomes X 139, Y 127, Z 129, RZ 128, closed by one Syn.
            events.push_back(vemo::test::Abs(std::array{ABS_X, ABS_Y, ABS_Z, ABS_RZ}[i], frame[i]));
        }
        events.push_back(vemo::test::Syn());
    }
    // Counted before sending, so that no frame of this batch is in it already. Each frame must add
    // exactly one sample: the six at rest raise the count by 6. The comparison is for equality, so
    // a surplus sample would run into the time limit just as a lost one does.
    const std::size_t before = OpenDialog()->Measurement(vemo::Axis::X1).Samples();
    input.Send(Node, events);
    return ProcessUntil(
        [&] { return OpenDialog()->Measurement(vemo::Axis::X1).Samples() == before + frames.size(); });
}

int Fail(const char* message) {
    std::fprintf(stderr, "vemo_calibrate_screenshot: %s\n", message);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // Has to come before the application object, which picks its platform when constructed. A
    // platform the caller has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: vemo_calibrate_screenshot <folder>\n");
        return 2;
    }
    vemo::test::EmulatedInput input;
    if (!vemo::test::EmulatedInput::Available()) {
        return Fail("run under LD_PRELOAD=libumockdev-preload.so.0");
    }
    vemo::test::PadDescription pad;
    // The last number of each axis is the middle of the rest frames sent later: 140 for X1, whose
    // readings run from 139 to 141, and 126 for Y1.
    pad.Axes = {{ABS_X, 0, 255, 140}, {ABS_Y, 0, 255, 126}, {ABS_Z, 0, 255, 128}, {ABS_RZ, 0, 255, 128}};
    input.Plug(Port, 0, 5, pad);

    TVemoApplication application(argc, argv);
    // Made absolute now, because the working directory changes further down and a relative
    // argument would then point into the temporary folder.
    const QDir output(QDir(QString::fromLocal8Bit(argv[1])).absolutePath());
    if (!output.exists() && !QDir().mkpath(output.path())) {
        return Fail("cannot make the output folder");
    }
    QTemporaryDir folder;
    QFile settings(folder.filePath(QStringLiteral("default.cfg")));
    if (!folder.isValid() || !settings.open(QIODevice::WriteOnly) || settings.write(StartSettings) < 0) {
        return Fail("cannot prepare a working folder");
    }
    // Closing flushes the buffered text to disk before the forms are created.
    settings.close();
    // A firmware image of one byte for each choice: the simulated adapter
    // takes any.
    for (const char* name : {"vemo2.hex", "vemo2_1.hex", "vemo2_2.hex"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        if (!file.open(QIODevice::WriteOnly) || file.write(":0100000000FF\n:00000001FF\n") < 0) {
            return Fail("cannot write a firmware file");
        }
    }
    // From here on relative file names resolve in the temporary folder, which holds the settings
    // and firmware just written.
    QDir::setCurrent(folder.path());

    vemo::SimAdapter adapter;
    vemo::CreateForms();
    // Each call makes a new link to the same simulated adapter, captured by reference, so the
    // adapter must outlive the forms. The link reports the port at which the pad was plugged in.
    Form1->UsbBackend = [&adapter] {
        auto io = std::make_unique<vemo::SimUsbIo>(adapter);
        io->Info.Port = Port;
        return io;
    };
    Form1->RunOptions.Sleep = [](int) {};
    Form1->FirmwareDirs = {folder.path().toStdString()};
    // An hour is far longer than this program runs, so the steps end through the NextStep calls
    // below and not by time.
    Form1->CalibrateSteps = {std::chrono::hours(1), std::chrono::hours(1)};
    Form1->show();
    Form1->findChild<QPushButton*>(QStringLiteral("butCalibrate"))->click();

    // Stays a failure until the picture has been saved.
    int result = 1;
    if (!OpenDialog() ||
        !ProcessUntil([] { return OpenDialog()->Step() == vemo::CalibrateDialog::Phase::Rest; })) {
        result = Fail("the dialog did not start its first step");
    } else if (!Send(input, {{139, 127, 129, 128},
                             {141, 126, 128, 127},
                             {140, 125, 127, 128},
                             {141, 126, 128, 129},
                             {139, 127, 129, 128},
                             {140, 126, 128, 128}})) {
        result = Fail("the dialog did not take the frames at rest");
    } else {
        OpenDialog()->NextStep();
        // Three rounds of six frames and a closing one make 19 samples. X1 turns at 22 and 231 and
        // Y1 at 30 and 236, while the right stick covers the full 0 to 255.
        std::vector<std::array<int, 4>> sweeps;
        for (int round = 0; round < 3; ++round) {
            for (const auto& frame : std::vector<std::array<int, 4>>{{100, 90, 60, 200},
                                                                     {22, 30, 0, 255},
                                                                     {100, 90, 60, 200},
                                                                     {180, 170, 200, 60},
                                                                     {231, 236, 255, 0},
                                                                     {180, 170, 200, 60}}) {
                sweeps.push_back(frame);
            }
        }
        // The last position before the picture is taken: the left stick a little off its middle,
        // the right one centred.
        sweeps.push_back({150, 160, 128, 128});
        if (!Send(input, sweeps)) {
            result = Fail("the dialog did not take the frames of the sweeps");
        } else {
            OpenDialog()->NextStep();
            // Handles the events pending after the second step has ended, before the dialog is
            // grabbed.
            TVemoApplication::processEvents();
            const QString path = output.filePath(QStringLiteral("calibrate.png"));
            if (OpenDialog()->grab().save(path, "PNG")) {
                std::printf("%s\n", qPrintable(path));
                result = 0;
            } else {
                result = Fail("cannot write calibrate.png");
            }
        }
    }
    // The dialog's run ends before the windows go.
    ProcessUntil([] { return !Form1->Run->Running(); });
    // Failures inside the dialog steps come through here as well. The forms are destroyed
    // explicitly while the application, the adapter and the temporary folder still exist, even if
    // the wait above ran out.
    vemo::DestroyForms();
    return result;
}
