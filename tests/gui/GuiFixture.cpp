#include "GuiFixture.h"

#include "app/Dialogs.h"
#include "app/Globals.h"
#include "app/MainForm.h"
#include "app/Startup.h"
#include "app/TImage.h"
#include "curves/Drawman.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

void GuiTest::SetUp() {
    vemo::CriticalMessage() = [this](const QString& caption, const QString& text) {
        Messages.push_back({caption, text});
    };
    vemo::FileDialog() = [this](QFileDialog& dialog) {
        DialogFilters.push_back(dialog.nameFilters());
        DialogOffered.push_back(dialog.selectedFiles());
        if (FileAnswers.empty()) {
            return QString();
        }
        QString answer = FileAnswers.front();
        FileAnswers.pop_front();
        return answer;
    };
    vemo::CreateForms();
    Form1->show();
}

void GuiTest::TearDown() {
    vemo::DestroyForms();
    vemo::CriticalMessage() = nullptr;
    vemo::FileDialog() = nullptr;
}

void GuiTest::TypeInto(QComboBox* combo, const QString& text) {
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), text);
}

void GuiTest::PickNextItem(QComboBox* combo) {
    QTest::keyClick(combo, Qt::Key_Down);
}

QImage Drawn(const AxisCtrl& axis) {
    TImage image;
    image.resize(89, 89);
    DrawCurve(image, axis);
    return image.Picture();
}
