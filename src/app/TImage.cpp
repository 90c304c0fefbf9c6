#include "app/TImage.h"

#include <QEvent>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <system_error>

namespace {

QImage ReadPng(const QString& file) {
    QImageReader reader(file, "png");
    // QtGui's own reader alone: detecting the format would first load every
    // image format plugin to ask it whether it reads the file.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace

TImage::TImage(QWidget* parent) : QWidget(parent) {}

const QImage& TImage::Picture() const {
    if (Reading_.valid()) {
        Picture_ = Reading_.get();
        PendingFile_.clear();
    } else if (!PendingFile_.isEmpty()) {
        Picture_ = ReadPng(PendingFile_);
        PendingFile_.clear();
    }
    return Picture_;
}

void TImage::SetPicture(QImage picture) {
    Reading_ = {};
    PendingFile_.clear();
    VectorFile_.clear();
    Rendered_ = QImage();
    RenderedRatio_ = 0;
    Picture_ = std::move(picture);
    update();
}

void TImage::SetPictureFile(QString file, QString vectorFile) {
    Reading_ = {};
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

void TImage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown, the picture is painted soon: it is read on a thread of its own
    // from now on, while the rest of the window is laid out and painted.
    if (!PendingFile_.isEmpty() && !Reading_.valid()) {
        try {
            Reading_ = std::async(std::launch::async, ReadPng, PendingFile_);
        } catch (const std::system_error&) {
            // No thread to spare: it is read when first painted.
        }
    }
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
