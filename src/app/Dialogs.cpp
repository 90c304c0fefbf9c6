/*
 * Runs the program's modal boxes and file dialog, or lets a hook answer in their place. Each entry
 * point tests its hook first and returns that answer without building a message box or running the
 * file dialog. Otherwise a message box opens over BoxParent's choice and blocks until it is
 * closed. The hooks and the fallback owner are function-local statics handed out by reference, so
 * they are shared by the whole program and assigned through their accessors.
 */
#include "app/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace vemo {

namespace {

// A QPointer turns null when its widget is destroyed, so BoxParent then gives a null parent
// instead of a dangling one.
QPointer<QWidget>& BoxOwner() {
    static QPointer<QWidget> owner;
    return owner;
}

} // namespace

void SetBoxOwner(QWidget* owner) {
    BoxOwner() = owner;
}

QWidget* BoxParent() {
    // The modal widget goes first, so that a box raised from within a dialog has that dialog as
    // its parent.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    if (QWidget* active = QApplication::activeWindow()) {
        return active;
    }
    return BoxOwner();
}

CriticalMessageHook& CriticalMessage() {
    static CriticalMessageHook hook;
    return hook;
}

CriticalActionHook& CriticalAction() {
    static CriticalActionHook hook;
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

namespace {

// Shows the critical box, with action's button when action is not empty;
// true when that button was pressed.
bool ExecCritical(const QString& caption, const QString& text, const QString& details,
                  const QString& action) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, BoxParent());
    if (!details.isEmpty()) {
        box.setDetailedText(details);
    }
    const QAbstractButton* button =
        action.isEmpty() ? nullptr : box.addButton(action, QMessageBox::ActionRole);
    // Set after the action button is added, so that Enter confirms OK and does not trigger the
    // action.
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    // The null test keeps a box without an action at false, even if no clicked button is reported.
    // The comparison has to come while box, which owns the button, still exists.
    return button != nullptr && box.clickedButton() == button;
}

} // namespace

void ShowCriticalMessage(const QString& caption, const QString& text, const QString& details) {
    if (CriticalMessage()) {
        CriticalMessage()(caption, text, details);
        return;
    }
    ExecCritical(caption, text, details, QString());
}

bool ShowCriticalMessageWithAction(const QString& caption, const QString& text, const QString& details,
                                   const QString& action) {
    if (CriticalAction()) {
        return CriticalAction()(caption, text, details, action);
    }
    return ExecCritical(caption, text, details, action);
}

bool AskQuestion(const QString& caption, const QString& text) {
    if (Question()) {
        return Question()(caption, text);
    }
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Yes | QMessageBox::No, BoxParent());
    box.setDefaultButton(QMessageBox::No);
    // Any result other than Yes, such as closing with Esc, counts as a refusal.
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
