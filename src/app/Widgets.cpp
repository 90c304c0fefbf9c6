#include "app/Widgets.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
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

// The available area of the screen holding position, or of the primary
// screen when none does; empty without a screen.
QRect AvailableAreaAt(QPoint position) {
    QScreen* screen = QGuiApplication::screenAt(position);
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

} // namespace

QPoint FitIntoArea(QPoint designPosition, QSize frameSize, const QRect& available) {
    if (available.isEmpty()) {
        return designPosition;
    }
    return {FitIntoStretch(designPosition.x(), frameSize.width(), available.left(), available.width()),
            FitIntoStretch(designPosition.y(), frameSize.height(), available.top(), available.height())};
}

QSize ScrolledClientSize(QSize content, QSize available, int barExtent) {
    bool horizontal = content.width() > available.width();
    bool vertical = content.height() > available.height();
    // A bar on one axis narrows the other: twice round settles it.
    for (int i = 0; i < 2; ++i) {
        vertical = vertical || content.height() + (horizontal ? barExtent : 0) > available.height();
        horizontal = horizontal || content.width() + (vertical ? barExtent : 0) > available.width();
    }
    return {std::min(content.width() + (vertical ? barExtent : 0), available.width()),
            std::min(content.height() + (horizontal ? barExtent : 0), available.height())};
}

QScrollArea* FitWindow(QWidget& window, QPoint designPosition, WindowScrolling scrolling) {
    const QSize content = window.size();
    const QSize frame = content.grownBy(DesignFrame);
    const QRect available = AvailableAreaAt(designPosition);
    const bool fits =
        available.isEmpty() || (frame.width() <= available.width() && frame.height() <= available.height());
    if (fits && scrolling == WindowScrolling::WhenTooLarge) {
        window.move(FitIntoArea(designPosition, frame, available));
        return nullptr;
    }

    // The children move to the scroll area's widget in their places. The
    // window is not shown yet, so each keeps whether it was hidden on purpose;
    // they stay in the same window, so the tab order stays too. The widget
    // keeps the design size: a smaller window scrolls it, a larger one shows
    // it in its middle.
    const QList<QWidget*> children = window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    auto* scroll = new QScrollArea(&window);
    scroll->setObjectName(QStringLiteral("scrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(false);
    scroll->setAlignment(Qt::AlignCenter);
    auto* contents = new QWidget(scroll);
    contents->setObjectName(QStringLiteral("scrollContents"));
    contents->setFixedSize(content);
    scroll->setWidget(contents);
    for (QWidget* child : children) {
        const QRect place = child->geometry();
        child->setParent(contents);
        child->setGeometry(place);
    }
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    if (fits) {
        window.resize(content);
        window.move(FitIntoArea(designPosition, frame, available));
        return scroll;
    }
    const int bar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
    // An area smaller than the frame itself still leaves the window a client
    // area to scroll in.
    const QSize room = available.size().shrunkBy(DesignFrame).expandedTo(QSize(4 * bar, 4 * bar));
    const QSize client = ScrolledClientSize(content, room, bar);
    window.resize(client);
    window.move(FitIntoArea(designPosition, client.grownBy(DesignFrame), available));
    return scroll;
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
    const QString text = Describe ? Describe(value()) : QString::number(value());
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
