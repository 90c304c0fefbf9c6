// The curve preview.
#include "GuiFixture.h"

#include "app/Drawman.h"
#include "app/TImage.h"
#include "curves/Axisctrl.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Written as 0xAARRGGBB, with alpha ff because pixel() returns opaque colours for an RGB32 image.
constexpr QRgb Navy = 0xff000080;
constexpr QRgb Red = 0xffff0000;
constexpr QRgb White = 0xffffffff;

} // namespace

TEST(DrawCurve, StartCurveOverTheCrossOnNavy) {
    const QImage picture = Drawn(AxisCtrl(1));
    ASSERT_EQ(picture.size(), QSize(89, 89));
    struct Pixel {
        int X, Y;
        QRgb Colour;
    };
    // The untouched curve climbs from the bottom left corner to the top right. The navy points lie
    // off both curve and cross; the red ones lie on the cross, at 89 / 2 = 44, away from the
    // middle where the curve covers it.
    for (const Pixel& p : {Pixel{10, 10, Navy}, Pixel{80, 70, Navy}, Pixel{5, 44, Red}, Pixel{80, 44, Red},
                           Pixel{44, 5, Red}, Pixel{44, 80, Red}, Pixel{0, 88, White}, Pixel{88, 0, White}}) {
        EXPECT_EQ(picture.pixel(p.X, p.Y), p.Colour) << p.X << "," << p.Y;
    }
}

TEST(DrawCurve, DeadZoneLiesFlatOnTheCentreRow) {
    // Entry 128 lands at 128 * 89 / 256 = 44.5, cut to column 44, and its value 128 at 89 - 44.5,
    // cut to row 44. Beyond the dead zone the curve runs along the top, so the cross shows again
    // at column 80.
    AxisCtrl axis(1);
    axis.SetDigital(20, 0);
    const QImage picture = Drawn(axis);
    // Entries 128..147 are 128, drawn on row 44 from column 44 to 51.
    EXPECT_EQ(picture.pixel(48, 44), White);
    EXPECT_EQ(picture.pixel(80, 0), White);
    EXPECT_EQ(picture.pixel(80, 44), Red);
}

TEST(DrawCurve, DrawingAgainGivesTheSamePicture) {
    TImage image;
    image.resize(89, 89);
    AxisCtrl axis(1);
    DrawCurve(image, axis);
    const QImage first = image.Picture();
    // The different curve in between shows that the comparison can tell pictures apart, and that
    // the last drawing leaves nothing of it behind.
    axis.SetSquare(100, 30);
    DrawCurve(image, axis);
    EXPECT_FALSE(image.Picture() == first);
    axis.SetLinear(0, 0);
    DrawCurve(image, axis);
    EXPECT_TRUE(image.Picture() == first);
}

namespace {

// The preview as a general painter draws it with a 2-pixel pen with round
// ends, one line after the other: what DrawCurve's own rasterising must
// match pixel for pixel.
QImage PaintedWithPen(const AxisCtrl& axis, QSize size) {
    const int W = size.width(), H = size.height();
    QImage picture(W, H, QImage::Format_RGB32);
    QPainter canvas(&picture);
    canvas.setRenderHint(QPainter::Antialiasing, false);
    QPen pen;
    pen.setWidth(2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    // The order matters: the ground covers the whole picture, then the white curve goes over the
    // red axes.
    canvas.fillRect(0, 0, W, H, QColor(0, 0, 128));
    pen.setColor(QColor(255, 0, 0));
    canvas.setPen(pen);
    canvas.drawLine(0, H / 2, W, H / 2);
    canvas.drawLine(W / 2, 0, W / 2, H);
    pen.setColor(QColor(255, 255, 255));
    canvas.setPen(pen);
    // A value of 0 gives y = H, one past the last row, and the pen's width still reaches into the
    // picture. The cast drops fractions, so at height 89 a value of 128 gives 44.
    QPoint at(0, static_cast<int>(H - axis.Value(0) * (H / 256.0)));
    for (int i = 1; i < AxisCtrl::TableSize; ++i) {
        const QPoint to(static_cast<int>(i * (W / 256.0)), static_cast<int>(H - axis.Value(i) * (H / 256.0)));
        canvas.drawLine(at, to);
        at = to;
    }
    canvas.end();
    return picture;
}

QImage Drawn(const AxisCtrl& axis, QSize size) {
    TImage image;
    image.resize(size);
    DrawCurve(image, axis);
    return image.Picture();
}

// The lines of a preview: the two axes, then the curve's segments.
std::vector<std::pair<QPointF, QPointF>> Lines(const AxisCtrl& axis, QSize size) {
    const int W = size.width(), H = size.height();
    std::vector<std::pair<QPointF, QPointF>> lines{{QPointF(0, H / 2), QPointF(W, H / 2)},
                                                   {QPointF(W / 2, 0), QPointF(W / 2, H)}};
    QPointF at(0, static_cast<int>(H - axis.Value(0) * (H / 256.0)));
    for (int i = 1; i < AxisCtrl::TableSize; ++i) {
        // These points must be rounded exactly as in PaintedWithPen, or the distances would be
        // measured to lines that were not painted.
        const QPointF to(static_cast<int>(i * (W / 256.0)),
                         static_cast<int>(H - axis.Value(i) * (H / 256.0)));
        lines.emplace_back(at, to);
        at = to;
    }
    return lines;
}

double Distance(QPointF point, QPointF from, QPointF to) {
    const QPointF d = to - from;
    const double length2 = QPointF::dotProduct(d, d);
    // Clamping t keeps the nearest point on the segment, which matches the pen's round ends: from
    // (0,0) to (4,0), the point (6,0) gives t = 1.5, cut to 1, and a distance of 2. Neighbouring
    // entries can round to the same point; such a segment has length 0 and takes t = 0 to avoid
    // dividing by zero.
    const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(point - from, d) / length2, 0.0, 1.0) : 0.0;
    const QPointF nearest = from + t * d;
    return std::hypot(point.x() - nearest.x(), point.y() - nearest.y());
}

// Compares DrawCurve's picture with the painter's. They may differ only in
// pixels whose centres lie on the very edge of a line (within 1/64 pixel of
// the pen's reach of 1), where the painter's fixed-point outline decides the
// tie one way or the other.
void ExpectSamePixelsAsThePen(const AxisCtrl& axis, QSize size, const std::string& what) {
    const QImage drawn = Drawn(axis, size);
    const QImage painted = PaintedWithPen(axis, size);
    ASSERT_EQ(drawn.size(), painted.size());
    ASSERT_EQ(drawn.format(), painted.format());
    const auto lines = Lines(axis, size);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            if (drawn.pixel(x, y) == painted.pixel(x, y)) {
                continue;
            }
            // The start value 2 is far above the tolerance, so a differing pixel passes only if
            // some line's edge is close to its centre. A distance of 1.01 leaves 0.01, below 1/64,
            // and passes; 1.02 fails.
            double edge = 2;
            for (const auto& [from, to] : lines) {
                edge = std::min(edge, std::abs(Distance(QPointF(x + 0.5, y + 0.5), from, to) - 1));
            }
            ASSERT_LT(edge, 1.0 / 64) << what << ": pixel " << x << "," << y;
        }
    }
}

} // namespace

TEST(DrawCurve, GivesThePixelsOfATwoPixelPenForEveryModeAndParameter) {
    using Operation = void (AxisCtrl::*)(int, int);
    for (const Operation operation :
         {&AxisCtrl::SetDigital, &AxisCtrl::SetLinear, &AxisCtrl::SetSquare, &AxisCtrl::SetLog}) {
        for (int par1 = 0; par1 <= 100; par1 += 5) {
            for (int par2 = 0; par2 <= 30; par2 += 6) {
                AxisCtrl axis(1);
                (axis.*operation)(par1, par2);
                // A fatal assertion leaves just the helper it is in. This wrapper ends the test as
                // well, so the first bad picture is reported without hundreds of others following
                // it.
                ASSERT_NO_FATAL_FAILURE(ExpectSamePixelsAsThePen(
                    axis, {89, 89}, axis.Mode + " " + std::to_string(par1) + " " + std::to_string(par2)));
            }
        }
    }
}

TEST(DrawCurve, GivesThePixelsOfATwoPixelPenForAnyTableAndSize) {
    // The fixed seed repeats the same tables on each run, so the size and round in a failure
    // message are enough to find the case again.
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> entry(0, 255), step(-40, 40);
    for (const QSize size : {QSize(89, 89), QSize(256, 256), QSize(300, 120), QSize(40, 61), QSize(2, 3)}) {
        for (int round = 0; round < 40; ++round) {
            AxisCtrl axis(1);
            // Wild tables, and walks with steps of every slope.
            int value = entry(random);
            for (auto& v : axis.Table) {
                // Even rounds draw each entry independently, which gives steep jumps. Odd rounds
                // move at most 40 from the entry before and stay within 0..255, so 250 + 40
                // becomes 255.
                value = round % 2 == 0 ? entry(random) : std::clamp(value + step(random), 0, 255);
                v = value;
            }
            ASSERT_NO_FATAL_FAILURE(ExpectSamePixelsAsThePen(axis, size,
                                                             std::to_string(size.width()) + "x" +
                                                                 std::to_string(size.height()) + " table " +
                                                                 std::to_string(round)));
        }
    }
}
