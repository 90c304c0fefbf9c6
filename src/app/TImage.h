#pragma once

#include <QImage>
#include <QWidget>

// An image control: shows its picture unscaled from its top-left corner and
// keeps showing it until a new one is set. A picture larger than the control
// is cut off at the control's edges.
class TImage : public QWidget {
public:
    explicit TImage(QWidget* parent = nullptr);

    const QImage& Picture() const { return Picture_; }
    void SetPicture(QImage picture);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage Picture_;
};
