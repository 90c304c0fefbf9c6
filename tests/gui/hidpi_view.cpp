// The window on a screen of device pixel ratio 2 (run with QT_SCALE_FACTOR=2):
// the pictures and the previews are drawn in the screen's pixels, not the
// 1 x pictures scaled up.
#include "GuiFixture.h"

#include "app/Globals.h"
#include "app/LiveView.h"
#include "app/MainForm.h"
#include "app/TImage.h"
#include "buttons/Buttonctrl.h"
#include "input/GamepadState.h"

#include <QColor>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

int Grey(QRgb pixel) {
    return qGray(pixel);
}

// How much the picture (device pixel ratio 2) holds that one of half its size
// cannot: the mean over its 2 x 2 blocks of the blocks' grey range. A 1 x
// picture scaled up to twice its size by repeating pixels gives 0.
double DetailBeyondHalf(const QImage& image) {
    double sum = 0;
    int blocks = 0;
    for (int y = 0; y + 1 < image.height(); y += 2) {
        for (int x = 0; x + 1 < image.width(); x += 2) {
            const int a = Grey(image.pixel(x, y)), b = Grey(image.pixel(x + 1, y));
            const int c = Grey(image.pixel(x, y + 1)), d = Grey(image.pixel(x + 1, y + 1));
            sum += std::max({a, b, c, d}) - std::min({a, b, c, d});
            ++blocks;
        }
    }
    return blocks ? sum / blocks : 0;
}

// The mean grey difference between the picture at half size (each 2 x 2
// block's mean) and the 1 x picture, over the area both cover.
double DifferenceAtHalf(const QImage& image, const QImage& picture) {
    double sum = 0;
    int count = 0;
    for (int y = 0; y < picture.height() && 2 * y + 1 < image.height(); ++y) {
        for (int x = 0; x < picture.width() && 2 * x + 1 < image.width(); ++x) {
            const double mean =
                (Grey(image.pixel(2 * x, 2 * y)) + Grey(image.pixel(2 * x + 1, 2 * y)) +
                 Grey(image.pixel(2 * x, 2 * y + 1)) + Grey(image.pixel(2 * x + 1, 2 * y + 1))) /
                4.0;
            sum += std::abs(mean - Grey(picture.pixel(x, y)));
            ++count;
        }
    }
    return count ? sum / count : 0;
}

class HiDpi : public GuiTest {};

TEST_F(HiDpi, RunsAtTwiceTheScale) {
    ASSERT_EQ(Form1->devicePixelRatioF(), 2.0) << "needs QT_SCALE_FACTOR=2";
}

struct PictureCase {
    const char* Name;
    const char* Image; // the control's object name
};

// What the screen shows of each picture: grabbed at 2 x, it is the same
// picture as at 1 x (block for block) and has detail within the blocks that
// the 1 x picture scaled up has not.
TEST_F(HiDpi, PicturesHaveMoreDetailThanThe1xPictureScaledUp) {
    const PictureCase cases[] = {{"pad", "bmpDualshock"}, {"sketch", "bmpPotis"}};
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TImage& image = *Control<TImage>(c.Image);
        const QImage picture = image.Picture();
        ASSERT_EQ(picture.size(), QSize(250, 168));
        const QImage shown = image.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.devicePixelRatio(), 2.0);
        ASSERT_EQ(shown.size(), image.size() * 2);

        // The 1 x picture as a 2 x screen would show it scaled up, repeated
        // pixels and smoothed.
        const QImage repeated =
            picture.scaled(picture.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                .copy(QRect(QPoint(0, 0), shown.size()));
        const QImage smoothed =
            picture.scaled(picture.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .copy(QRect(QPoint(0, 0), shown.size()));

        EXPECT_LT(DifferenceAtHalf(shown, picture), 12.0) << "not the same picture in the same place";
        const double detail = DetailBeyondHalf(shown);
        EXPECT_EQ(DetailBeyondHalf(repeated), 0.0);
        EXPECT_GT(detail, 1.25 * DetailBeyondHalf(smoothed))
            << "detail " << detail << ", the 1 x picture smoothed " << DetailBeyondHalf(smoothed);
    }
}

// The live state is painted over the picture as the screen shows it: the
// rest of the pad stays the 2 x drawing, and a pressed button's disc has
// the screen's pixels (four times those of a 1 x disc).
TEST_F(HiDpi, LiveStateIsPaintedOverTheCrispPicture) {
    TImage& pad = *Control<TImage>("bmpDualshock");
    const auto shown = [&pad] { return pad.grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const QImage before = shown();
    const int triangle = 4; // map index; button 1 by the default map
    vemo::GamepadState state;
    state.Buttons.Set(ButtonMap->GetButton(triangle) + 1, true);
    Form1->Live->Show(state);
    const QImage after = shown();

    const QPoint centre = vemo::PadButtonCentre(triangle) * 2 + QPoint(1, 1);
    EXPECT_EQ(after.pixel(centre), vemo::LivePressedColour);
    int pressed = 0, changedFarAway = 0;
    const int reach = 2 * vemo::PadButtonRadius + 2;
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
            const bool near = std::abs(x - centre.x()) <= reach && std::abs(y - centre.y()) <= reach;
            pressed += after.pixel(x, y) == vemo::LivePressedColour ? 1 : 0;
            changedFarAway += !near && after.pixel(x, y) != before.pixel(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(changedFarAway, 0) << "the picture around the disc is no longer the 2 x drawing";
    const double disc = 3.14159 * vemo::PadButtonRadius * vemo::PadButtonRadius;
    EXPECT_GT(pressed, 3 * disc) << "not a disc of the button's size at 2 x";
    EXPECT_LT(pressed, 5 * disc);

    Form1->Live->Clear();
    EXPECT_EQ(shown(), before);
}

// The previews: twice the pixels each way, the cross's lines 4 pixels wide.
TEST_F(HiDpi, PreviewsAreDrawnInTheScreensPixels) {
    TImage& image = *Control<TImage>("imgX1");
    const QImage& picture = image.Picture();
    EXPECT_EQ(picture.devicePixelRatio(), 2.0);
    ASSERT_EQ(picture.size(), image.size() * 2);

    // The red line through the centre, down a column near the left edge.
    int red = 0;
    for (int y = 0; y < picture.height(); ++y) {
        red += picture.pixel(4, y) == 0xffff0000 ? 1 : 0;
    }
    EXPECT_EQ(red, 4);

    const QImage shown = image.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, picture.convertToFormat(QImage::Format_RGB32));
}

} // namespace
