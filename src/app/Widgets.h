#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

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

// A font by family and character height in pixels.
inline QFont Font(const char* family, int pixelHeight, bool bold, bool italic = false) {
    QFont font{QString::fromLatin1(family)};
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

} // namespace vemo
