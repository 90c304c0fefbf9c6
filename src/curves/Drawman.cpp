/*
 * Draws an axis table as a white line over red centre lines on a blue ground, in an off-screen
 * picture of the image's size that is then handed to the image.
 */
#include "curves/Drawman.h"

#include "app/TImage.h"
#include "curves/Axisctrl.h"

#include <QImage>
#include <QPainter>
#include <QPen>

void DrawCurve(TImage& image, const AxisCtrl& axis) {
    const int W = image.width();
    const int H = image.height();

    QImage picture(W, H, QImage::Format_RGB32);
    QPainter canvas(&picture);
    canvas.setRenderHint(QPainter::Antialiasing, false);

    QPen pen;
    pen.setWidth(2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);

    canvas.fillRect(0, 0, W, H, QColor(0, 0, 128));

    pen.setColor(QColor(255, 0, 0));
    canvas.setPen(pen);
    canvas.drawLine(0, H / 2, W, H / 2);
    canvas.drawLine(W / 2, 0, W / 2, H);

    pen.setColor(QColor(255, 255, 255));
    canvas.setPen(pen);

    // 1/256 is exact in binary, so x and y are exact before the truncation.
    const double xStep = W / 256.0;
    const double yStep = H / 256.0;
    QPoint penPosition;
    for (int i = 0; i < AxisCtrl::TableSize; ++i) {
        // Rows count downwards, so the scaled value is subtracted from H: with H = 200, value 128
        // gives 200 - 128 * 0.78125 = 100, half way up.
        const int y = static_cast<int>(H - axis.Value(i) * yStep);
        if (i == 0) {
            penPosition = QPoint(0, y);
            continue;
        }
        const QPoint to(static_cast<int>(i * xStep), y);
        canvas.drawLine(penPosition, to);
        penPosition = to;
    }
    // The painter must let go of the picture before it is moved away.
    canvas.end();

    image.SetPicture(std::move(picture));
}
