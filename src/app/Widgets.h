#pragma once

#include <QComboBox>
#include <QFont>
#include <QMargins>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QScrollArea>
#include <QScrollBar>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <string_view>

// Small helpers both windows build their fixed pixel layouts with.
namespace vemo {

// A control's place within its parent: left, top, width, height in pixels.
struct Place {
    int Left, Top, Width, Height;
};

inline void SetPlace(QWidget* widget, const Place& place) {
    widget->setGeometry(place.Left, place.Top, place.Width, place.Height);
}

// A new control of kind W, named so that tests and style sheets find it.
template <class W> W* Make(QWidget* parent, const QString& name, const Place& place) {
    auto* widget = new W(parent);
    widget->setObjectName(name);
    SetPlace(widget, place);
    return widget;
}

template <class W> W* Make(QWidget* parent, const char* name, const Place& place) {
    return Make<W>(parent, QString::fromLatin1(name), place);
}

// A caption of the core's (parameters/Captions.h) as the controls take it.
inline QString Caption(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// A font by family and character height in pixels.
inline QFont Font(const char* family, int pixelHeight, bool bold, bool italic = false) {
    QFont font{QString::fromLatin1(family)};
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// The window frame the layouts were designed in: 4-pixel borders around the
// client area and a caption bar, border included, of 23 pixels above it. A
// window's design size is its outer size; its client area is that size less
// this frame.
inline constexpr QMargins DesignFrame{4, 23, 4, 4};

constexpr QSize ClientSizeOf(QSize outerSize) {
    return outerSize.shrunkBy(DesignFrame);
}

// Where a window's frame goes on a screen whose available area (the screen
// less task bars and docks) is available: its design position when the whole
// frame of frameSize fits there, otherwise the position nearest to it at which
// the frame lies wholly within the area. A frame larger than the area on one
// axis starts at the area's start on that axis, so that its caption and its
// top-left controls stay on the screen. An empty area moves nothing.
QPoint FitIntoArea(QPoint designPosition, QSize frameSize, const QRect& available);

// The client size of a window whose contents of size content scroll within
// an area of at most available (the screen's available area less the frame),
// scroll bars of barExtent pixels included: the contents' size, plus a bar on
// each axis the contents do not fit, and no more than available. (A bar on
// one axis takes room from the other, which may need a bar of its own then.)
QSize ScrolledClientSize(QSize content, QSize available, int barExtent);

// When a window's children go into a scroll area: only when the window does
// not fit its screen, or always, so that the user may make the window smaller
// than its design and scroll.
enum class WindowScrolling { WhenTooLarge, Always };

// Moves the top-level window, laid out for a client area of its size now, so
// that its frame goes where FitIntoArea puts it on the screen holding
// designPosition (the primary screen when no screen holds it). When its frame
// (that size grown by DesignFrame) is larger than the available area of its
// screen, or scrolling is Always, the window's children go into a scroll area
// that fills the window, on a widget of the design size (their places kept),
// which the area scrolls when the window is smaller and centres when it is
// larger; a window too large for its screen is made as large as the area
// allows. Returns that scroll area; none when there is none. Call it once,
// after the children are made and before the window is shown.
QScrollArea* FitWindow(QWidget& window, QPoint designPosition,
                       WindowScrolling scrolling = WindowScrolling::WhenTooLarge);

// A scroll bar that tells its position: a tooltip and an accessible
// description of its value, kept up to date with every change, also one made
// while its signals are blocked. (Its accessible value interface reports the
// value itself.)
class ScrollBar : public QScrollBar {
public:
    explicit ScrollBar(QWidget* parent = nullptr);

    // What the bar tells at a value; none: the number alone.
    std::function<QString(int value)> Describe;
    // Tells the value anew, as for a change: for a change of what Describe
    // says.
    void ShowValue();

protected:
    void sliderChange(SliderChange change) override;
};

// A push button that Return and Enter press, as Space does, while it has the
// keyboard focus.
class PushButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A combo box that takes the keyboard focus by Tab and click only, and that
// the mouse wheel changes only while it has the focus: a wheel turned over a
// panel in passing leaves its mode alone and goes on to the parent.
class ComboBox : public QComboBox {
public:
    explicit ComboBox(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace vemo
