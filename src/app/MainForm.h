#pragma once

#include "app/CalibrateDialog.h"
#include "programming/Programming.h"
#include "usb/UsbIo.h"

#include <QString>
#include <QWidget>

#include <array>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AxisCtrl;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;
class QScrollBar;
class TImage;
namespace vemo {
class CurvePreview;
class LiveView;
class RunWorker;
struct SettingsWindow;
} // namespace vemo

// The main window: controller choice with its picture, the four axis panels,
// the commands and the message line. The controls are the window's own: the
// settings load, the programming run and the live view reach what they need
// through the small targets the window hands them (Settings(), and those it
// makes for a run and for the live view). The tests find the controls by
// their object names.
class TForm1 : public QWidget {
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Creation handler: first contents, the model objects, the first curves.
    void FormCreate();

    // Follows the adapter's game controller from the start (vemo::StartPort,
    // by the firmware choice and folders a run would take now), and says which
    // in the message list. Called once the start-up load has set the message
    // list and the firmware choice.
    void FollowAtStart();

    // Controller selection.
    void cmbControllerChange(QObject* Sender = nullptr);

    // Axis panels: the update routines, and the handlers that only call them.
    void scrX1Change(QObject* Sender = nullptr);
    void scrY1Change(QObject* Sender = nullptr);
    void scrY2Change(QObject* Sender = nullptr);
    void scrX2Change(QObject* Sender = nullptr);
    void cmbModX1Change(QObject* Sender = nullptr);
    void cmbModY1Change(QObject* Sender = nullptr);
    void cmbModY2Change(QObject* Sender = nullptr);
    void cmbModX2Change(QObject* Sender = nullptr);
    void scrX1_2Change(QObject* Sender = nullptr);
    void scrY1_2Change(QObject* Sender = nullptr);
    void scrY2_2Change(QObject* Sender = nullptr);
    void scrX2_2Change(QObject* Sender = nullptr);
    void butX1toALLClick(QObject* Sender = nullptr);

    // Commands.
    void butDefineButtonClick(QObject* Sender = nullptr);
    void butSaveClick(QObject* Sender = nullptr);
    void butLoadClick(QObject* Sender = nullptr);
    // Reads a hex text file into HexBuffer. No control calls it.
    void butLoadHexFileClick(QObject* Sender = nullptr);
    // ">RUN<": programs the adapter.
    void butDownloadHexClick(QObject* Sender = nullptr);
    // "Calibrate...": opens the calibration dialog (vemo::CalibrateDialog),
    // modal, with the step times of CalibrateSteps.
    void butCalibrateClick(QObject* Sender = nullptr);

    // Settings files, called by "Save" and "Load" with the chosen file's name
    // as the dialog returned it (a full path). The settings subsystem does
    // the work (SettingsGlue.h).
    void SaveSettingsFile(const std::string& fileName);
    void LoadSettingsFile(const std::string& fileName);

    // Adds message to the message list as one line, whatever it holds: its
    // control characters (a line end in a device's or a file's name, say)
    // escaped as the command-line tool shows them.
    void AddMessage(const QString& message);

    // The main window as the settings load, "Save" and a run's parameter set
    // reach it.
    const vemo::SettingsWindow& Settings() const { return *Settings_; }

    // What ">RUN<" programs through: the USB backend it opens the adapter
    // with, the run's pauses, and the folders its firmware is looked for in
    // (none given: the default folders). The program keeps libusb and the
    // defaults; the tests put a simulated adapter and folders of their own
    // here.
    std::function<std::unique_ptr<vemo::UsbIo>()> UsbBackend = vemo::MakeLibUsbIo;
    vemo::ProgrammingOptions RunOptions;
    std::vector<std::filesystem::path> FirmwareDirs;
    // How long the calibration dialog's two steps last.
    vemo::CalibrationSteps CalibrateSteps;

    // ">RUN<"'s thread, and the adapter's game controller shown live.
    std::unique_ptr<vemo::RunWorker> Run;
    std::unique_ptr<vemo::LiveView> Live;

    // What the program does once a run that SIGINT, SIGTERM or SIGHUP
    // stopped has ended, with the signal and what the chip was left with
    // (vemo::EndProgramOnSignal, which ends the program). The tests put
    // their own here.
    std::function<void(int signal, const std::string& message)> EndOnSignal;

protected:
    // A close while ">RUN<"'s run goes on waits for its end: the window
    // closes once the run has ended and its end has been shown.
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* StaticText2 = nullptr;
    QLabel* StaticText1 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* cmbControllerNr = nullptr;
    QComboBox* cmbController = nullptr;
    TImage* bmpDualshock = nullptr;
    TImage* bmpPotis = nullptr;
    QGroupBox* grpDirBut = nullptr;
    QPushButton* butDefineButton = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QPushButton* butX1toALL = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QPushButton* butLoad = nullptr;
    QPushButton* butSave = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QComboBox* cmbFirmware = nullptr;

    QGroupBox* grpX1 = nullptr;
    QComboBox* cmbModX1 = nullptr;
    TImage* imgX1 = nullptr;
    QScrollBar* scrX1 = nullptr;
    QScrollBar* scrX1_2 = nullptr;

    QGroupBox* grpY1 = nullptr;
    QComboBox* cmbModY1 = nullptr;
    TImage* imgY1 = nullptr;
    QScrollBar* scrY1 = nullptr;
    QScrollBar* scrY1_2 = nullptr;

    QGroupBox* grpY2 = nullptr;
    QComboBox* cmbModY2 = nullptr;
    TImage* imgY2 = nullptr;
    QScrollBar* scrY2 = nullptr;
    QScrollBar* scrY2_2 = nullptr;

    QGroupBox* grpX2 = nullptr;
    QComboBox* cmbModX2 = nullptr;
    TImage* imgX2 = nullptr;
    QScrollBar* scrX2 = nullptr;
    QScrollBar* scrX2_2 = nullptr;

    QPushButton* butDownloadHex = nullptr;
    QPushButton* butCalibrate = nullptr;
    QListWidget* listBoxAusgabe = nullptr;

    // The scroll area the controls lie in, on a canvas of the design size.
    QScrollArea* Scroll = nullptr;

    // The window's one file dialog, never on screen but while a command runs;
    // made when a command first shows it.
    QFileDialog* diaLoadHexfile = nullptr;
    // The name last chosen in it, offered again the next time.
    QString diaLoadHexfileFileName;

    // The four curve previews, in the axes' order X1, Y1, X2, Y2; and the
    // window as Settings() hands it out.
    std::array<std::unique_ptr<vemo::CurvePreview>, 4> Previews;
    std::unique_ptr<vemo::SettingsWindow> Settings_;

    bool CloseAfterRun = false; // a close waits for the run's end
    void BuildControls();
    void ConnectHandlers();
    // What a file command does with the file it asks for.
    enum class FileUse { Open, Save };
    // One file command: prepares and shows the dialog; the chosen name, or
    // empty when the user cancelled. For saving, a name that exists already
    // is taken only when the user agrees to replace that file.
    QString ExecuteFileDialog(const QString& filter, const QString& initialFolder, FileUse use);
    // ">RUN<"'s run for parameters: ">RUN<" runs the window's own set, the
    // calibration dialog the measurement's and the calibrated one. failed
    // gets a failure; none: it is shown as ">RUN<" shows it (ShowRunFailure).
    void RunParameters(vemo::ParameterSet parameters, std::function<void(std::exception_ptr)> failed = {});
    // How a failed ">RUN<" is shown: the message box, with the details of
    // where the firmware or the adapter was looked for; any other failure
    // leaves as it came. The box of a firmware file that was not found names
    // the file, the choice and the folders (vemo::FirmwareNotFoundLine), and
    // the file can be added from it (AddFirmwareFile).
    void ShowRunFailure(std::exception_ptr error, const std::string& firmwareChoice,
                        const std::vector<std::filesystem::path>& firmwareDirs);
    // "Add firmware file...": asks for a file, checks it with the reader and
    // copies it into the user's firmware folder for firmwareChoice, the
    // run's, whatever the file's own name (one named as another choice's file
    // is said so); the result goes to the message list, and the next run of
    // that choice loads it. A broken file is refused with the reader's reason.
    void AddFirmwareFile(const std::string& firmwareChoice);
    // Locks (true) or unlocks both windows' controls that start a run or
    // change the parameter set, for a run (vemo::LockForRun).
    void LockForRun(bool locked);
    static void UpdateAxisPanel(QComboBox* mode, QScrollBar* first, QScrollBar* second, AxisCtrl& axis,
                                vemo::CurvePreview& preview);
};
