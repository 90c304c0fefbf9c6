// How a desktop shell knows the windows: their icon and their class, which
// must be those of the desktop entry.
#include "GuiFixture.h"

#include "app/Application.h"
#include "app/ButtonForm.h"
#include "app/Globals.h"
#include "app/MainForm.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace {

// The value of key in the desktop entry's main group; empty when it has none.
QString DesktopEntryValue(const QString& key) {
    QFile entry(QStringLiteral(VEMO_DESKTOP_ENTRY));
    if (!entry.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ADD_FAILURE() << "cannot read " << VEMO_DESKTOP_ENTRY;
        return {};
    }
    const QString prefix = key + '=';
    for (const QString& line : QString::fromUtf8(entry.readAll()).split('\n')) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size()).trimmed();
        }
    }
    return {};
}

// How many pixels of the image are not transparent.
int PaintedPixels(const QImage& image) {
    int painted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            painted += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    return painted;
}

} // namespace

using Identity = GuiTest;

// X11's WM_CLASS of a window is the application's name: the entry's
// StartupWMClass. On Wayland the desktop file name is the entry's.
TEST_F(Identity, WindowClassIsTheDesktopEntrysStartupWMClass) {
    const QString wmClass = DesktopEntryValue(QStringLiteral("StartupWMClass"));
    ASSERT_FALSE(wmClass.isEmpty());
    EXPECT_EQ(QGuiApplication::applicationName(), wmClass);
    EXPECT_EQ(DesktopEntryValue(QStringLiteral("Exec")), wmClass)
        << "the entry starts the program of that class";
}

TEST_F(Identity, BothWindowsShowTheProgramIconAtEverySize) {
    for (QWidget* window : {static_cast<QWidget*>(Form1), static_cast<QWidget*>(Form2)}) {
        SCOPED_TRACE(NameOf(window));
        const QIcon icon = window->windowIcon();
        ASSERT_FALSE(icon.isNull());
        for (const int size : {16, 32, 48, 256}) {
            const QImage image = icon.pixmap(size, size).toImage();
            EXPECT_EQ(image.size(), QSize(size, size));
            // Drawn, not empty: a good part of the square holds the picture.
            EXPECT_GT(PaintedPixels(image), size * size / 4) << size;
        }
    }
}
