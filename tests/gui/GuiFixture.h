#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <deque>
#include <utility>
#include <vector>

class QComboBox;
class QFileDialog;
class QWidget;

// Starts the program's windows as the program entry does (Form1 shown, Form2
// created hidden) and answers the modal dialogs: message boxes are recorded,
// the file dialog takes its answers from FileAnswers (none left: cancel).
class GuiTest : public testing::Test {
protected:
    struct Message {
        QString Caption;
        QString Text;
    };

    void SetUp() override;
    void TearDown() override;

    // Replaces the combo's text as a user would: select all, type the text
    // key by key.
    static void TypeInto(QComboBox* combo, const QString& text);
    // The controller or a panel's mode by the keyboard's arrow keys, one step
    // down the list (the way the user picks the next item).
    static void PickNextItem(QComboBox* combo);

    std::vector<Message> Messages;
    std::deque<QString> FileAnswers;
    std::vector<QStringList> DialogFilters; // the filter of each dialog shown
    std::vector<QStringList> DialogOffered; // the file it offered
};

// A picture drawn by DrawCurve for the given table, on a fresh image of the
// preview's size.
class AxisCtrl;
QImage Drawn(const AxisCtrl& axis);
