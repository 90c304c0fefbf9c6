#include "app/Application.h"

#include "app/Dialogs.h"
#include "app/ExceptionText.h"
#include "error/Exception.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QSvgRenderer>

#include <optional>

TVemoApplication::TVemoApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The class a desktop shell matches to the desktop entry (X11 WM_CLASS
    // is the application's name); on Wayland the desktop file name does it.
    setApplicationName(QStringLiteral(VEMO_WM_CLASS));
    setWindowIcon(vemo::ProgramIcon());
    vemo::InstallFontSubstitutes();
    // The windows were laid out for the classic desktop look: captions on the
    // group boxes' top lines, the controls' places counted from a box's top.
    setStyle(new vemo::ClassicStyle());
    // Nothing above looks up a font; the windows made next do.
    FontPreload::Wait();
}

bool TVemoApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowException(std::current_exception());
        return false;
    }
}

QString TVemoApplication::Title() {
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return QString::fromStdString(vemo::ApplicationTitle(program.toStdString()));
}

namespace {

// The text the exception display shows for error.
QString DisplayText(std::exception_ptr error) {
    std::string message;
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        message = e.Message();
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "Unknown exception";
    }
    return QString::fromStdString(vemo::ExceptionDisplayText(message));
}

} // namespace

void TVemoApplication::ShowException(std::exception_ptr error, const QString& details) {
    vemo::ShowCriticalMessage(Title(), DisplayText(error), details);
}

bool TVemoApplication::ShowException(std::exception_ptr error, const QString& details,
                                     const QString& action) {
    return vemo::ShowCriticalMessageWithAction(Title(), DisplayText(error), details, action);
}

namespace vemo {

ClassicStyle::ClassicStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Windows"))) {}

int ClassicStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    // A scroll bar without a page size has a square thumb.
    if (metric == PM_ScrollBarSliderMin) {
        return QProxyStyle::pixelMetric(PM_ScrollBarExtent, option, widget);
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QRect ClassicStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                   SubControl subControl, const QWidget* widget) const {
    QRect rect = QProxyStyle::subControlRect(control, option, subControl, widget);
    const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    if (control == CC_ComboBox && subControl == SC_ComboBoxEditField && combo != nullptr && combo->editable &&
        combo->frame && combo->direction == Qt::LeftToRight) {
        // An editable combo's text field fills the inside of its 2-pixel
        // sunken frame across, up to the arrow button. The base style keeps
        // one more pixel free on either side, which the narrow mode combos
        // cannot spare.
        constexpr int SunkenFrame = 2;
        const QRect arrow = QProxyStyle::subControlRect(control, option, SC_ComboBoxArrow, widget);
        rect.setLeft(combo->rect.left() + SunkenFrame);
        rect.setRight(arrow.left() - 1);
    }
    return rect;
}

namespace {

const QString ProgramPicture = QStringLiteral(":/icons/vemo.svg");

// The program's icon: its vector picture drawn at the usual icon sizes.
// Drawn here rather than through an icon plugin, so that every size is there
// whichever plugins the system has.
QIcon DrawnProgramIcon() {
    QSvgRenderer picture(ProgramPicture);
    QIcon icon;
    if (!picture.isValid()) {
        return icon;
    }
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        picture.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// An icon that is DrawnProgramIcon once anything asks it for a picture or
// its sizes, and not drawn before: a platform that shows no window icons
// (the headless one) never has it drawn. Every answer is the drawn icon's
// own, asked at a device pixel ratio of 1, as QIcon asks its engine.
class FirstUseIconEngine : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // The rectangle is aligned already: the drawn icon fills it the same.
        Drawn().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Drawn().pixmap(size, 1.0, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // The drawn icon's pixmaps are of the size they would be drawn at.
        return pixmap(size, mode, state).size();
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Drawn().availableSizes(mode, state);
    }
    bool isNull() override { return Icon.has_value() && Icon->isNull(); }
    QIconEngine* clone() const override { return new FirstUseIconEngine(*this); }

private:
    const QIcon& Drawn() {
        if (!Icon) {
            Icon = DrawnProgramIcon();
        }
        return *Icon;
    }

    std::optional<QIcon> Icon;
};

} // namespace

QIcon ProgramIcon() {
    if (!QFile::exists(ProgramPicture)) {
        return {};
    }
    return QIcon(new FirstUseIconEngine());
}

void InstallFontSubstitutes() {
    // "MS Sans Serif" is the windows' default face; Liberation Sans (Arial's
    // metrics) comes closest where it is missing.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
}

} // namespace vemo
