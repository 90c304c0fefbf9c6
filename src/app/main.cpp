#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/Globals.h"
#include "app/MainForm.h"
#include "app/Startup.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifndef VEMO_VERSION
#define VEMO_VERSION "unknown"
#endif

namespace {

// A fatal message while the toolkit starts is its platform plugin failing
// (no display it can reach): its warnings before it say why, then ours stands
// for the fatal one (whose advice to reinstall the application does not
// fit), and exit status 1 instead of an abort.
void StartupMessages(QtMsgType type, const QMessageLogContext& /*context*/, const QString& message) {
    if (type != QtFatalMsg) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    } else {
        std::fprintf(stderr, "vemo: cannot open the window: the display could not be reached. Start it in a "
                             "desktop session, or set QT_QPA_PLATFORM=offscreen to run it without one\n");
        std::fflush(stderr);
        std::_Exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (const auto option = vemo::OwnOption(arguments)) {
        if (*option == "--help") {
            std::fputs(vemo::UsageText(VEMO_VERSION).c_str(), stdout);
        } else {
            std::printf("vemo %s\n", VEMO_VERSION);
        }
        return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
    }
    if (const auto unknown = vemo::UnknownOption(arguments)) {
        std::fprintf(stderr, "vemo: unknown option %s (vemo --help lists the options)\n", unknown->c_str());
        return 1;
    }
    if (const auto reason = vemo::NoDisplayReason(
            arguments, [](const char* name) -> const char* { return std::getenv(name); })) {
        std::fprintf(stderr, "vemo: %s\n", reason->c_str());
        return 1;
    }

    const QtMessageHandler previous = qInstallMessageHandler(StartupMessages);
    TVemoApplication application(argc, argv);
    qInstallMessageHandler(previous);
    TVemoApplication::setDesktopFileName(QStringLiteral(VEMO_APPSTREAM_ID));
    // 0, or 128 plus the signal that stopped a run (EndProgramOnSignal).
    int code = 0;
    try {
        vemo::CreateForms();
        Form1->show();
        code = TVemoApplication::exec();
    } catch (...) {
        TVemoApplication::ShowException(std::current_exception());
    }
    vemo::DestroyForms();
    return code;
}
