#include "app/TImage.h"

#include <QEvent>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

TImage::TImage(QWidget* parent) : QWidget(parent) {}

const QImage& TImage::Picture() const {
    if (!PendingFile_.isEmpty()) {
        QImageReader reader(PendingFile_, "png");
        // QtGui's own reader alone: detecting the format would first load
        // every image format plugin to ask it whether it reads the file.
        reader.setAutoDetectImageFormat(false);
        Picture_ = reader.read();
        PendingFile_.clear();
    }
    return Picture_;
}

void TImage::SetPicture(QImage picture) {
    PendingFile_.clear();
    VectorFile_.clear();
    Rendered_ = QImage();
    RenderedRatio_ = 0;
    Picture_ = std::move(picture);
    update();
}

void TImage::SetPictureFile(QString file, QString vectorFile) {
    Picture_ = QImage();
    PendingFile_ = std::move(file);
    VectorFile_ = std::move(vectorFile);
    Rendered_ = QImage();
    RenderedRatio_ = 0;
    update();
}

QImage TImage::Shown(qreal dpr) const {
    const QImage& picture = Picture();
    // At 1 x the picture file is shown as it is; the drawing only above, where
    // scaling the picture up would blur it.
    if (dpr <= 1 || VectorFile_.isEmpty() || picture.isNull()) {
        return picture;
    }
    if (RenderedRatio_ != dpr) {
        QSvgRenderer renderer(VectorFile_);
        if (!renderer.isValid()) {
            return picture;
        }
        const QSize size(static_cast<int>(std::ceil(picture.width() * dpr)),
                         static_cast<int>(std::ceil(picture.height() * dpr)));
        QImage rendered(size, QImage::Format_RGB32);
        rendered.fill(Qt::white); // the picture files are flattened on white
        QPainter painter(&rendered);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
        painter.end();
        rendered.setDevicePixelRatio(dpr);
        Rendered_ = std::move(rendered);
        RenderedRatio_ = dpr;
    }
    return Rendered_;
}

void TImage::SetOverlay(Overlay overlay) {
    Overlay_ = std::move(overlay);
    update();
}

bool TImage::event(QEvent* event) {
    // Qt sends this one when the control's window moves to another screen; the
    // ratio is compared, as a screen of the same ratio needs no new drawing.
    if (event->type() == QEvent::ScreenChangeInternal && PaintedRatio_ != 0 &&
        PaintedRatio_ != devicePixelRatioF()) {
        PaintedRatio_ = devicePixelRatioF();
        if (OnScaleChange) {
            OnScaleChange();
        }
        update();
    }
    return QWidget::event(event);
}

void TImage::paintEvent(QPaintEvent* /*event*/) {
    PaintedRatio_ = devicePixelRatioF();
    QPainter painter(this);
    painter.drawImage(0, 0, Shown(PaintedRatio_));
    if (Overlay_) {
        painter.setRenderHint(QPainter::Antialiasing);
        Overlay_(painter);
    }
}
