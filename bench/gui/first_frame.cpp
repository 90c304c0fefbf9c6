// Launch to first frame, as a process of its own: `vemo_first_frame vemo`
// starts the way the program does (the application object, both windows,
// the main window shown); `vemo_first_frame minimal` shows a plain QWidget
// window of the same size instead, the yardstick. When the shown window's
// first frame is on the screen (its first paint and the flush that follows
// it are done) it prints one line, "<CLOCK_MONOTONIC ns> <VmHWM KiB>", and
// exits; bench/first_frame.sh starts both in turns and compares.
#include "app/Application.h"
#include "app/Globals.h"
#include "app/MainForm.h"
#include "app/Startup.h"
#include "app/Widgets.h"

#include <QEvent>
#include <QMetaObject>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>

namespace {

long long MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The process's peak resident size so far, in KiB.
long PeakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// On the window's first paint: once the event that paints it (and the flush
// behind it) is done, the time and the peak are printed and the loop ends.
class FirstFrame : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !Seen) {
            Seen = true;
            QMetaObject::invokeMethod(
                this,
                [] {
                    const long long at = MonotonicNanoseconds();
                    std::printf("%lld %ld\n", at, PeakKiB());
                    std::fflush(stdout);
                    QApplication::exit(0);
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool Seen = false;
};

} // namespace

int main(int argc, char** argv) {
    const bool minimal = argc > 1 && std::strcmp(argv[1], "minimal") == 0;
    FirstFrame first;
    if (minimal) {
        QApplication application(argc, argv);
        QWidget window;
        window.resize(vemo::ClientSizeOf({515, 630})); // the main window's client size
        window.installEventFilter(&first);
        window.show();
        return QApplication::exec();
    }
    TVemoApplication application(argc, argv);
    TVemoApplication::setDesktopFileName(QStringLiteral("vemo"));
    vemo::CreateForms();
    Form1->installEventFilter(&first);
    Form1->show();
    const int code = TVemoApplication::exec();
    vemo::DestroyForms();
    return code;
}
