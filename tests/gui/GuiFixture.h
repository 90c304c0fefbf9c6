#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QComboBox;
class QListWidget;
class QObject;
class QFileDialog;
class QWidget;

// Starts the program's windows as the program entry does (Form1 shown, Form2
// created hidden) and answers the modal dialogs: message boxes are recorded
// (one with a button of its own too, which is pressed when the next of
// ActionAnswers says so; none left: OK), the file dialog takes its answers from
// FileAnswers (none left: cancel), a question is recorded and answered from
// QuestionAnswers (none left: No).
class GuiTest : public testing::Test {
protected:
    struct Message {
        QString Caption;
        QString Text;
        QString Details; // the detailed text, empty when the box has none
        QString Action;  // the text of the box's own button, empty when it offers none
    };

    void SetUp() override;
    void TearDown() override;

    // The two halves of SetUp: answer the dialogs, then create the windows.
    void AnswerDialogs();
    void StartWindows();

    // Lets the event loop run until ">RUN<"'s run has ended and its end has
    // been handled (at once when none is going). False when it has not
    // ended within the timeout.
    static bool WaitForRun(int timeoutMilliseconds = 30000);
    // Lets the event loop run, waiting for events, until done() holds; false
    // when it does not within the timeout.
    static bool ProcessUntil(const std::function<bool()>& done, int timeoutMilliseconds = 10000);

    // Replaces the combo's text as a user would: select all, type the text
    // key by key.
    static void TypeInto(QComboBox* combo, const QString& text);
    // The controller or a panel's mode by the keyboard's arrow keys, one step
    // down the list (the way the user picks the next item).
    static void PickNextItem(QComboBox* combo);

    // Writes a firmware image whose own device descriptor gives the adapter
    // vendor:product (testfiles::ImageWithDescriptor) as name into the user's
    // firmware folder, one the window's start looks its firmware up in: the
    // windows started after it follow a lone controller of those IDs when the
    // firmware choice loads name ("vemo2_1.hex" for the first choice,
    // "Sliders"). TearDown removes it.
    void InstallStartFirmware(const char* name, std::uint16_t vendor, std::uint16_t product);

    std::vector<Message> Messages;
    std::deque<bool> ActionAnswers;
    std::deque<QString> FileAnswers;
    std::vector<Message> Questions; // no details
    std::deque<bool> QuestionAnswers;
    std::vector<QStringList> DialogFilters; // the filter of each dialog shown
    std::vector<QStringList> DialogOffered; // the file it offered
    std::vector<QString> DialogTitles;      // the title of each dialog shown

private:
    std::vector<std::filesystem::path> StartFirmware; // the images InstallStartFirmware wrote
};

// Starts the windows with a "default.cfg" of the test's choosing in the
// working directory: the test calls StartWithDefault, which moves into a fresh
// folder of its own (Folder), writes the file there (no text: writes none)
// and then starts the windows, closing those of an earlier call first. The
// working directory is restored afterwards.
class DefaultCfgStart : public GuiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    void StartWithDefault(const std::optional<QByteArray>& text);

    QTemporaryDir Folder;

private:
    QString PreviousFolder;
};

// The control of kind W by its object name, in the main window or else in the
// button-mapping window; nullptr when neither has it.
QWidget* ControlNamed(const char* name);
template <class W> W* Control(const char* name) {
    return dynamic_cast<W*>(ControlNamed(name));
}

// Whether the primary screen is size (in the windows' pixels) at the device
// pixel ratio pixelRatio.
bool OnScreen(QSize size, qreal pixelRatio);

// The texts of a list's items, in order.
QStringList Lines(const QListWidget* list);

// A text, and a control's object name, for test failure messages and names.
std::string Utf8(const QString& text);
std::string NameOf(const QObject* object);

// The test name of a parameterised case that carries its own in Name (letters,
// digits and '_' only).
template <class Case> std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return info.param.Name;
}

// ">RUN<" (and every run of the main window) programs adapter, a simulated
// one at port, without pauses, taking the firmware files of every choice
// (one byte each) from firmware, where they are written.
namespace vemo {
class SimAdapter;
}
void RunOnSimulatedAdapter(vemo::SimAdapter& adapter, const QTemporaryDir& firmware, const char* port);

// A picture drawn by DrawCurve for the given table, on a fresh image of the
// preview's size.
class AxisCtrl;
QImage Drawn(const AxisCtrl& axis);
// The same for a table of its own, without markers.
QImage DrawnTable(const std::array<std::int32_t, 256>& table);
