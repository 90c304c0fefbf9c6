#include "app/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace vemo {

CriticalMessageHook& CriticalMessage() {
    static CriticalMessageHook hook;
    return hook;
}

QuestionHook& Question() {
    static QuestionHook hook;
    return hook;
}

FileDialogHook& FileDialog() {
    static FileDialogHook hook;
    return hook;
}

void ShowCriticalMessage(const QString& caption, const QString& text, const QString& details) {
    if (CriticalMessage()) {
        CriticalMessage()(caption, text, details);
        return;
    }
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, QApplication::activeWindow());
    if (!details.isEmpty()) {
        box.setDetailedText(details);
    }
    box.exec();
}

bool AskQuestion(const QString& caption, const QString& text) {
    if (Question()) {
        return Question()(caption, text);
    }
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString ExecFileDialog(QFileDialog& dialog) {
    if (FileDialog()) {
        return FileDialog()(dialog);
    }
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

} // namespace vemo
