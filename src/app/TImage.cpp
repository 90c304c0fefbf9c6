#include "app/TImage.h"

#include <QPainter>

TImage::TImage(QWidget* parent) : QWidget(parent) {}

const QImage& TImage::Picture() const {
    if (!PendingFile_.isEmpty()) {
        Picture_ = QImage(PendingFile_);
        PendingFile_.clear();
    }
    return Picture_;
}

void TImage::SetPicture(QImage picture) {
    PendingFile_.clear();
    Picture_ = std::move(picture);
    update();
}

void TImage::SetPictureFile(QString file) {
    Picture_ = QImage();
    PendingFile_ = std::move(file);
    update();
}

void TImage::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.drawImage(0, 0, Picture());
}
