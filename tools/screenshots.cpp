// Takes the README's pictures of the program's two windows, as the program
// draws them: vemo_screenshots <folder> writes main-window.png and
// button-window.png there. Runs headless (QT_QPA_PLATFORM=offscreen unless set
// otherwise) in a fresh working folder whose "default.cfg" gives each axis
// panel another mode, so that the previews show four kinds of curve.
#include "app/Application.h"
#include "app/ButtonForm.h"
#include "app/Globals.h"
#include "app/MainForm.h"
#include "app/Startup.h"

#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr const char* StartSettings = "X1 Mode=LINEAR Par1=10 Par2=0\r\n"
                                      "Y1 Mode=SQUARE Par1=20 Par2=5\r\n"
                                      "X2 Mode=DIGITAL Par1=30 Par2=0\r\n"
                                      "Y2 Mode=LOG Par1=0 Par2=10\r\n";

bool Save(QWidget& window, const QDir& folder, const char* name) {
    const QString path = folder.filePath(QString::fromLatin1(name));
    if (!window.grab().save(path, "PNG")) {
        std::fprintf(stderr, "vemo_screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TVemoApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vemo_screenshots <folder>\n");
        return 2;
    }
    const QDir output(QDir(QString::fromLocal8Bit(argv[1])).absolutePath());
    if (!output.exists() && !QDir().mkpath(output.path())) {
        std::fprintf(stderr, "vemo_screenshots: cannot make %s\n", qPrintable(output.path()));
        return 1;
    }

    QTemporaryDir folder;
    QFile settings(folder.filePath(QStringLiteral("default.cfg")));
    if (!folder.isValid() || !settings.open(QIODevice::WriteOnly) || settings.write(StartSettings) < 0) {
        std::fprintf(stderr, "vemo_screenshots: cannot prepare a working folder\n");
        return 1;
    }
    settings.close();
    QDir::setCurrent(folder.path());

    vemo::CreateForms();
    Form1->show();
    Form1->findChild<QPushButton*>(QStringLiteral("butDefineButton"))->click();
    TVemoApplication::processEvents();
    const bool saved = Save(*Form1, output, "main-window.png") && Save(*Form2, output, "button-window.png");
    vemo::DestroyForms();
    return saved ? 0 : 1;
}
