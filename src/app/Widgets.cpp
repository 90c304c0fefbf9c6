#include "app/Widgets.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>

namespace vemo {

namespace {

// One axis of FitIntoArea: the start of a stretch of length size, as near to
// position as it can lie within the stretch from first of length extent.
int FitIntoStretch(int position, int size, int first, int extent) {
    if (size >= extent) {
        return first;
    }
    return std::clamp(position, first, first + extent - size);
}

} // namespace

QPoint FitIntoArea(QPoint designPosition, QSize frameSize, const QRect& available) {
    if (available.isEmpty()) {
        return designPosition;
    }
    return {FitIntoStretch(designPosition.x(), frameSize.width(), available.left(), available.width()),
            FitIntoStretch(designPosition.y(), frameSize.height(), available.top(), available.height())};
}

void PlaceWindow(QWidget& window, QPoint designPosition, QSize frameSize) {
    QScreen* screen = QGuiApplication::screenAt(designPosition);
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
    // A top-level window's position is that of its frame.
    window.move(FitIntoArea(designPosition, frameSize, available));
}

ScrollBar::ScrollBar(QWidget* parent) : QScrollBar(parent) {
    ShowValue();
}

void ScrollBar::sliderChange(SliderChange change) {
    QScrollBar::sliderChange(change);
    if (change == SliderValueChange) {
        ShowValue();
    }
}

void ScrollBar::ShowValue() {
    const QString text = QString::number(value());
    setToolTip(text);
    setAccessibleDescription(text);
}

void PushButton::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

void ComboBox::wheelEvent(QWheelEvent* event) {
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

} // namespace vemo
