#pragma once

#include "app/FontPreload.h"

#include <QApplication>
#include <QIcon>
#include <QProxyStyle>

#include <exception>
#include <utility>

// The application object. Every failure of the program is an exception that
// ends the handler it arises in; none may cross Qt's event loop. Handlers are
// connected through vemo::Guarded, which catches at the handler's edge, and
// notify() catches whatever leaves an event handler. Both show the message in
// the application's exception display and let the program go on.
//
// The font configuration is read while the toolkit starts (vemo::FontPreload,
// a base so that it starts before QApplication's construction); it is read
// when the constructor returns.
class TVemoApplication : private vemo::FontPreload, public QApplication {
public:
    // Sets the application's name, which is the windows' class, and the
    // program's icon on every window.
    TVemoApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The caption of the exception display: the title made from the program
    // file's name.
    static QString Title();
    // Shows the given exception as a modal critical message box; details, when
    // given, become the box's detailed text.
    static void ShowException(std::exception_ptr error, const QString& details = QString());
    // The same box with one more button, action, beside OK; true when the
    // user pressed action.
    static bool ShowException(std::exception_ptr error, const QString& details, const QString& action);
};

namespace vemo {

// Wraps a handler for connect(): an exception that leaves it goes to the
// application's exception display instead of unwinding through Qt.
template <class Handler> auto Guarded(Handler handler) {
    return [handler = std::move(handler)]() mutable {
        try {
            handler();
        } catch (...) {
            TVemoApplication::ShowException(std::current_exception());
        }
    };
}

// The classic desktop look the windows were laid out for: a group box's
// caption sits on its top line and the controls' places count from the box's
// top edge.
class ClassicStyle : public QProxyStyle {
public:
    ClassicStyle();
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget = nullptr) const override;
};

// The program's icon, drawn from its vector picture at the usual icon sizes
// when first shown or asked for; none without the picture.
QIcon ProgramIcon();

// Fonts of the original layout that this platform may lack.
void InstallFontSubstitutes();

} // namespace vemo
