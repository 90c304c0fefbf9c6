#pragma once

#include <QString>

#include <functional>

class QFileDialog;
class QWidget;

// The modal dialogs of the program go through these hooks, so that a test
// can answer them without blocking. Empty hooks mean the real dialogs.
namespace vemo {

// A modal message box with an error icon and one OK button. details, when not
// empty, is the box's detailed text, shown on the user's request below the
// message.
using CriticalMessageHook =
    std::function<void(const QString& caption, const QString& text, const QString& details)>;
// The same box with one more button, action, beside OK; true when the user
// pressed action, false for OK or a box closed otherwise.
using CriticalActionHook = std::function<bool(const QString& caption, const QString& text,
                                              const QString& details, const QString& action)>;
// A modal question box with a warning icon and the buttons Yes and No, No
// the default; true when the user answered Yes.
using QuestionHook = std::function<bool(const QString& caption, const QString& text)>;
// Shows the prepared file dialog modally and returns the chosen file's name,
// or an empty text when the user cancelled.
using FileDialogHook = std::function<QString(QFileDialog& dialog)>;

// The window the boxes centre on when no window of the program is active
// (as while a file dialog that just closed hands the focus back): the main
// window, which sets itself here.
void SetBoxOwner(QWidget* owner);
// The window a box opens over: the active modal dialog, else the active
// window, else the owner set above.
QWidget* BoxParent();

CriticalMessageHook& CriticalMessage();
CriticalActionHook& CriticalAction();
QuestionHook& Question();
FileDialogHook& FileDialog();

void ShowCriticalMessage(const QString& caption, const QString& text, const QString& details = QString());
bool ShowCriticalMessageWithAction(const QString& caption, const QString& text, const QString& details,
                                   const QString& action);
bool AskQuestion(const QString& caption, const QString& text);
QString ExecFileDialog(QFileDialog& dialog);

} // namespace vemo
