#pragma once

#include <QString>

#include <functional>

class QFileDialog;

// The two modal dialogs of the program go through these hooks, so that a test
// can answer them without blocking. Empty hooks mean the real dialogs.
namespace vemo {

// A modal message box with an error icon and one OK button. details, when not
// empty, is the box's detailed text, shown on the user's request below the
// message.
using CriticalMessageHook =
    std::function<void(const QString& caption, const QString& text, const QString& details)>;
// Shows the prepared file dialog modally and returns the chosen file's name,
// or an empty text when the user cancelled.
using FileDialogHook = std::function<QString(QFileDialog& dialog)>;

CriticalMessageHook& CriticalMessage();
FileDialogHook& FileDialog();

void ShowCriticalMessage(const QString& caption, const QString& text, const QString& details = QString());
QString ExecFileDialog(QFileDialog& dialog);

} // namespace vemo
