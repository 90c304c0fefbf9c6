#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// An image control: shows its picture unscaled from its top-left corner and
// keeps showing it until a new one is set. A picture larger than the control
// is cut off at the control's edges.
class TImage : public QWidget {
public:
    explicit TImage(QWidget* parent = nullptr);

    // The picture; one set by SetPictureFile is read at the first call.
    const QImage& Picture() const;
    void SetPicture(QImage picture);
    // Sets the picture in the image file (or resource) file, read when it is
    // first painted or asked for: a control that stays hidden never decodes it.
    void SetPictureFile(QString file);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    mutable QImage Picture_;
    mutable QString PendingFile_; // read into Picture_ when first needed
};
