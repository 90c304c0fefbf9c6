#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <future>

class QPainter;

// An image control: shows its picture unscaled from its top-left corner and
// keeps showing it until a new one is set. A picture larger than the control
// is cut off at the control's edges. A picture whose device pixel ratio is
// above 1 is shown at its size divided by that ratio. An overlay, when set,
// is painted over the picture.
class TImage : public QWidget {
public:
    explicit TImage(QWidget* parent = nullptr);

    // The picture; one set by SetPictureFile is read at the first call.
    const QImage& Picture() const;
    void SetPicture(QImage picture);
    // Sets the picture in the PNG file (or resource) file, read when it is
    // first painted or asked for: a control that stays hidden never decodes it.
    // Once the control is shown the reading starts on a thread of its own,
    // and the first paint waits for it.
    // On a screen of a device pixel ratio above 1, the picture is shown from
    // vectorFile (an SVG drawing of the same picture), rendered at the
    // picture's size times that ratio, when one is given.
    void SetPictureFile(QString file, QString vectorFile = {});

    // What the control paints at the device pixel ratio dpr: the picture, or
    // its vector drawing rendered for dpr above 1 when the picture is the one
    // from SetPictureFile.
    QImage Shown(qreal dpr) const;

    // Paints over the picture each time the control is painted, in the
    // control's coordinates and at the screen's resolution (antialiased);
    // none paints nothing. The picture itself stays as it is.
    using Overlay = std::function<void(QPainter& painter)>;
    void SetOverlay(Overlay overlay);
    bool HasOverlay() const { return static_cast<bool>(Overlay_); }

    // Called when the control moves to a screen of another device pixel ratio,
    // for an owner that draws the picture at that ratio.
    std::function<void()> OnScaleChange;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    mutable QImage Picture_;
    mutable QString PendingFile_;         // read into Picture_ when first needed
    mutable std::future<QImage> Reading_; // PendingFile_, being read since the control was shown
    QString VectorFile_;                  // of the picture from SetPictureFile; empty after SetPicture
    mutable QImage Rendered_;             // VectorFile_ rendered at RenderedRatio_
    mutable qreal RenderedRatio_ = 0;
    qreal PaintedRatio_ = 0; // of the last paint
    Overlay Overlay_;
};
