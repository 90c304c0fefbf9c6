#include "app/Drawman.h"

#include "app/TImage.h"
#include "curves/Axisctrl.h"
#include "input/CurveMarker.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

constexpr QRgb Navy = 0xff000080;
constexpr QRgb Red = 0xffff0000;
constexpr QRgb White = 0xffffffff;

// Draws the line from `from` to `to` as a pen 2 pixels wide with round ends
// draws it without antialiasing: every pixel of picture whose centre lies
// less than 1 pixel from the segment takes colour. (The previews redraw on
// every step of a bar; this is a good deal cheaper than a general painter's
// wide-pen stroke, and gives its pixels but for centres on the pen's very
// edge, which its fixed-point outline may leave out.)
//
// Worked in half pixels, where pixel (x, y) has its centre at (2x + 1, 2y + 1)
// and the pen's reach is 2: all of it in integers, exactly. On a picture of a
// device pixel ratio above 1 the pen is that many times wider (reach 2 x ratio,
// its square rounded to whole quarter pixels).
void StrokeSegment(QImage& picture, QPoint from, QPoint to, QRgb colour) {
    const qreal ratio = picture.devicePixelRatio();
    const int margin = static_cast<int>(std::ceil(ratio));
    const int left = std::max(0, std::min(from.x(), to.x()) - margin);
    const int right = std::min(picture.width() - 1, std::max(from.x(), to.x()) + margin - 1);
    const int top = std::max(0, std::min(from.y(), to.y()) - margin);
    const int bottom = std::min(picture.height() - 1, std::max(from.y(), to.y()) + margin - 1);

    const std::int64_t px = 2 * from.x(), py = 2 * from.y();
    const std::int64_t dx = 2 * (to.x() - from.x()), dy = 2 * (to.y() - from.y());
    const std::int64_t length2 = dx * dx + dy * dy;
    const std::int64_t Reach2 = std::llround(4 * ratio * ratio);

    for (int y = top; y <= bottom; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        const std::int64_t wy = 2 * y + 1 - py;
        for (int x = left; x <= right; ++x) {
            const std::int64_t wx = 2 * x + 1 - px;
            const std::int64_t along = wx * dx + wy * dy; // the centre's projection, times length2
            bool inside;
            if (along <= 0) { // nearest to `from`
                inside = wx * wx + wy * wy < Reach2;
            } else if (along >= length2) { // nearest to `to`
                const std::int64_t ex = wx - dx, ey = wy - dy;
                inside = ex * ex + ey * ey < Reach2;
            } else { // nearest to a point between: its distance squared, times length2
                inside = (wx * wx + wy * wy) * length2 - along * along < Reach2 * length2;
            }
            if (inside) {
                row[x] = colour;
            }
        }
    }
}

// A marker: every pixel whose centre lies less than LiveMarkerRadius (times
// the picture's device pixel ratio) from the point (a pixel corner, as the
// polyline's vertices are). A point nearer an edge than that is moved in, so
// that the whole disc shows: a value at an axis' end marks its corner whole.
void FillDisc(QImage& picture, QPoint point, QRgb colour) {
    const qreal radius = LiveMarkerRadius * picture.devicePixelRatio();
    const int R = static_cast<int>(std::ceil(radius));
    const QPoint centre(std::clamp(point.x(), R, std::max(R, picture.width() - R)),
                        std::clamp(point.y(), R, std::max(R, picture.height() - R)));
    const std::int64_t Reach2 = std::llround(4 * radius * radius); // in half pixels
    const int left = std::max(0, centre.x() - R), right = std::min(picture.width() - 1, centre.x() + R - 1);
    const int top = std::max(0, centre.y() - R), bottom = std::min(picture.height() - 1, centre.y() + R - 1);
    for (int y = top; y <= bottom; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        const std::int64_t wy = 2 * (y - centre.y()) + 1;
        for (int x = left; x <= right; ++x) {
            const std::int64_t wx = 2 * (x - centre.x()) + 1;
            if (wx * wx + wy * wy < Reach2) {
                row[x] = colour;
            }
        }
    }
}

} // namespace

void DrawCurve(TImage& image, const AxisCtrl& axis) {
    DrawCurve(image, axis, {});
}

void DrawCurve(TImage& image, const AxisCtrl& axis, std::span<const int> markers) {
    DrawCurve(image, std::span<const std::int32_t, AxisCtrl::TableSize>(axis.Table), markers);
}

void DrawCurve(TImage& image, std::span<const std::int32_t, 256> table, std::span<const int> markers) {
    // Drawn in the screen's pixels: at a device pixel ratio above 1 the
    // picture has that many more pixels each way and is shown at the control's
    // size; at 1 x it is the control's size.
    const qreal ratio = std::max<qreal>(1, image.devicePixelRatioF());
    const int W = static_cast<int>(std::ceil(image.width() * ratio));
    const int H = static_cast<int>(std::ceil(image.height() * ratio));

    QImage picture(std::max(W, 0), std::max(H, 0), QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Navy);
    if (W <= 0 || H <= 0) {
        image.SetPicture(std::move(picture));
        return;
    }

    StrokeSegment(picture, {0, H / 2}, {W, H / 2}, Red);
    StrokeSegment(picture, {W / 2, 0}, {W / 2, H}, Red);

    // 1/256 is exact in binary, so x and y are exact before the truncation.
    const double xStep = W / 256.0;
    const double yStep = H / 256.0;
    QPoint penPosition;
    for (int i = 0; i < AxisCtrl::TableSize; ++i) {
        const int y = static_cast<int>(H - table[static_cast<std::size_t>(i)] * yStep);
        if (i == 0) {
            penPosition = QPoint(0, y);
            continue;
        }
        const QPoint to(static_cast<int>(i * xStep), y);
        StrokeSegment(picture, penPosition, to, White);
        penPosition = to;
    }
    for (const int i : markers) {
        if (i >= 0 && i < AxisCtrl::TableSize) {
            FillDisc(picture,
                     {static_cast<int>(i * xStep),
                      static_cast<int>(H - table[static_cast<std::size_t>(i)] * yStep)},
                     LiveMarkerColour);
        }
    }

    image.SetPicture(std::move(picture));
}

namespace vemo {

std::vector<int> CurvePreview::Markers(const AxisTable& table) const {
    if (!Value_) {
        return {};
    }
    return MarkerPositions(table, *Value_);
}

void CurvePreview::Draw() {
    const AxisTable table = Axis_.PackedTable();
    Drawn_ = Markers(table);
    DrawCurve(Image_, table, Drawn_);
}

void CurvePreview::SetLiveValue(std::optional<int> value) {
    Value_ = value;
    const AxisTable table = Axis_.PackedTable();
    std::vector<int> markers = Markers(table);
    if (markers != Drawn_) {
        Drawn_ = std::move(markers);
        DrawCurve(Image_, table, Drawn_);
    }
}

} // namespace vemo
