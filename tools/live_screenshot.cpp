// Takes the README's picture of the main window showing a game controller
// live: vemo_live_screenshot <folder> writes live-view.png there. The
// controller is emulated by umockdev (run under
// LD_PRELOAD=libumockdev-preload.so.0), at rest but for its axes and two
// pressed buttons; the window follows it as the only controller present, under
// the IDs a firmware image of the tool's own (in a user data folder of its
// own) gives the adapter. The four previews show four kinds of curve, as in
// the main window's picture.
#include "EmulatedInput.h"
#include "FirmwareFiles.h"
#include "app/Application.h"
#include "app/Globals.h"
#include "app/LiveView.h"
#include "app/MainForm.h"
#include "app/Startup.h"
#include "firmware/FirmwareLookup.h"

#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr const char* StartSettings = "X1 Mode=LINEAR Par1=10 Par2=0\r\n"
                                      "Y1 Mode=SQUARE Par1=20 Par2=5\r\n"
                                      "X2 Mode=DIGITAL Par1=30 Par2=0\r\n"
                                      "Y2 Mode=LOG Par1=0 Par2=10\r\n";

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: vemo_live_screenshot <folder>\n");
        return 2;
    }
    vemo::test::EmulatedInput input;
    if (!vemo::test::EmulatedInput::Available()) {
        std::fprintf(stderr, "vemo_live_screenshot: run under LD_PRELOAD=libumockdev-preload.so.0\n");
        return 1;
    }
    vemo::test::PadDescription pad;
    pad.Name = "VEMO Adapter";
    pad.Axes = {{ABS_X, 0, 255, 200}, {ABS_Y, 0, 255, 60}, {ABS_Z, 0, 255, 30}, {ABS_RZ, 0, 255, 170}};
    pad.Pressed = {BTN_TRIGGER, BTN_TRIGGER + 5}; // buttons 1 and 6: L2 and Circle
    input.Plug("1-2", 0, 5, pad);

    TVemoApplication application(argc, argv);
    const QDir output(QDir(QString::fromLocal8Bit(argv[1])).absolutePath());
    if (!output.exists() && !QDir().mkpath(output.path())) {
        std::fprintf(stderr, "vemo_live_screenshot: cannot make %s\n", qPrintable(output.path()));
        return 1;
    }
    QTemporaryDir folder;
    QFile settings(folder.filePath(QStringLiteral("default.cfg")));
    if (!folder.isValid() || !settings.open(QIODevice::WriteOnly) || settings.write(StartSettings) < 0) {
        std::fprintf(stderr, "vemo_live_screenshot: cannot prepare a working folder\n");
        return 1;
    }
    settings.close();
    QDir::setCurrent(folder.path());
    // The first firmware choice's image, whose device descriptor gives the
    // adapter the pad's IDs: the window follows the pad by them.
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("data"))));
    const std::filesystem::path image = vemo::UserFirmwareDir() / "vemo2_1.hex";
    const std::string text = testfiles::ImageWithDescriptor(static_cast<std::uint16_t>(pad.Vendor),
                                                            static_cast<std::uint16_t>(pad.Product));
    testfiles::Write(image, text);
    if (testfiles::Read(image) != text) {
        std::fprintf(stderr, "vemo_live_screenshot: cannot write %s\n", image.c_str());
        return 1;
    }

    vemo::CreateForms();
    Form1->show();
    TVemoApplication::processEvents();
    bool saved = false;
    if (!Form1->Live->Shown()) {
        std::fprintf(stderr, "vemo_live_screenshot: the window does not show the controller\n");
    } else {
        const QString path = output.filePath(QStringLiteral("live-view.png"));
        saved = Form1->grab().save(path, "PNG");
        std::printf("%s\n", qPrintable(path));
        if (!saved) {
            std::fprintf(stderr, "vemo_live_screenshot: cannot write %s\n", qPrintable(path));
        }
    }
    vemo::DestroyForms();
    return saved ? 0 : 1;
}
