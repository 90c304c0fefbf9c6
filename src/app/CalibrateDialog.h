#pragma once

#include "app/LiveView.h"
#include "curves/Axisctrl.h"
#include "curves/Calibration.h"
#include "input/GamepadState.h"
#include "parameters/ParameterSet.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class TImage;

namespace vemo {

class CurvePreview;
class RunWorker;
struct SettingsWindow;

// How long the calibration's two steps last: the sticks at rest, then moved
// to their ends. "Next" ends a step sooner.
struct CalibrationSteps {
    std::chrono::milliseconds Rest{2000};
    std::chrono::milliseconds Sweep{8000};
};

// The main window as the calibration dialog reaches it, made by the window.
struct CalibrateWindow {
    // The models the figures go to, and the window's parameter set.
    const SettingsWindow& Settings;
    // ">RUN<"'s run worker and the live view of the adapter's game controller.
    RunWorker& Worker;
    LiveView& Live;
    // Starts ">RUN<"'s run for parameters; failed gets its failure, on this
    // thread (none: the window shows it as ">RUN<"'s).
    std::function<void(ParameterSet parameters, std::function<void(std::exception_ptr)> failed)> Program;
    // Draws the window's curve previews again, after the models changed.
    std::function<void()> Redraw;
    // Adds a line to the message list.
    std::function<void(const QString& line)> Say;
};

// A raw position's bar: 0..255 left to right, the extremes seen so far as a
// green band, the calibration's dead band in orange between its Min and Max
// marks, and the position now as a red line.
class RawBar : public QWidget {
public:
    explicit RawBar(QWidget* parent = nullptr);

    void SetValue(std::optional<int> value);
    void SetExtents(std::optional<int> lowest, std::optional<int> highest);
    void SetFigures(std::optional<AxisCalibration> figures);

    std::optional<int> Value() const { return Value_; }
    std::optional<int> Lowest() const { return Lowest_; }
    std::optional<int> Highest() const { return Highest_; }

    QSize sizeHint() const override { return {132, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The x of a raw position's centre within the bar's inside.
    qreal At(int raw) const;
    std::optional<int> Value_, Lowest_, Highest_;
    std::optional<AxisCalibration> Figures_;
};

// "Calibrate...": measures the sticks of the adapter's game controller and
// takes the figures found into the window's axis models.
//
// On open it programs the adapter, through ">RUN<"'s run, with the window's
// parameter set on the identity table for every axis (RawParameterSet), so
// that the controller reports raw positions. Once the controller is there it
// guides two steps: the sticks left at rest (each axis' Centre and DeadZone),
// then moved to their ends several times (Min and Max), each for its time
// (CalibrationSteps) or until "Next". Each axis shows its raw position with
// the extremes seen, its figures in spin boxes (which take typing at any
// time, measured or not), whether its calibration is used, and its curve read
// through the figures.
//
// "Apply" sets each used axis' calibration on the window's models and takes
// it off the others (so that "Save" writes what the dialog showed), then
// programs the calibrated set through ">RUN<"'s run; an unusable combination
// on a used axis (CalibrationProblem) is shown beside it and keeps "Apply"
// disabled. "Cancel", Esc and closing the dialog change no model and program
// the set from before again. Without an adapter the dialog says so, takes
// the figures by hand, and "Apply" only sets the models (">RUN<" programs
// them); "Measure again" tries the adapter again. A dialog whose own run
// goes on waits for its end before it closes.
class CalibrateDialog : public QDialog {
public:
    // What the dialog is doing.
    enum class Phase {
        Programming, // its run goes on
        Waiting,     // for the adapter's game controller
        Rest,        // step 1
        Sweep,       // step 2
        Done,        // measured: the figures found are in the boxes
        Unmeasured,  // no adapter programmed, or no controller came: figures by hand
    };

    CalibrateDialog(QWidget* parent, CalibrateWindow window, CalibrationSteps steps);
    ~CalibrateDialog() override;

    // The calibration dialog shown over window; none when there is none.
    static CalibrateDialog* ShownOver(const QWidget& window);

    Phase Step() const { return Phase_; }
    // Ends the step going ("Next").
    void NextStep();
    // Starts the measurement anew, programming the adapter first when it was
    // not programmed ("Measure again").
    void MeasureAgain();
    // The measurement of an axis so far.
    const AxisMeasurement& Measurement(Axis axis) const {
        return Axes_[static_cast<std::size_t>(axis)].Measured;
    }
    // The figures an axis shows, and whether it is used.
    AxisCalibration Figures(Axis axis) const;
    bool Used(Axis axis) const;

    void accept() override;
    void reject() override;

private:
    struct AxisRow {
        RawBar* Bar = nullptr;
        QSpinBox* Min = nullptr;
        QSpinBox* Centre = nullptr;
        QSpinBox* Max = nullptr;
        QSpinBox* DeadZone = nullptr;
        QCheckBox* Use = nullptr;
        TImage* Image = nullptr;
        QLabel* Note = nullptr;
        // The model's curve with the figures, as the preview shows it.
        std::unique_ptr<AxisCtrl> Curve;
        std::unique_ptr<CurvePreview> Preview;
        AxisMeasurement Measured;
        QString Outcome; // of the measurement, below the preview
    };

    void BuildControls();
    void StartProgramming();
    void ProgrammingEnded(std::exception_ptr error);
    void Wait();
    void Begin(Phase step);
    void Finish();
    void Tick();
    void TakeFrame(const GamepadState& frame, bool rest);
    void ShowFigures(std::size_t axis);
    void ShowPhase();
    void Close(bool apply);
    // Takes the dialog's frame handler off the live view, once.
    void Unhook();
    // The axis' models in the window, X1, Y1, X2, Y2.
    AxisCtrl& Model(std::size_t axis) const;

    CalibrateWindow Window_;
    QPointer<LiveView> Live_; // Window_.Live while it lives
    bool Hooked_ = false;     // its frames come to TakeFrame
    CalibrationSteps Steps_;
    ParameterSet Before_; // the window's set at open, programmed again on cancel
    Phase Phase_ = Phase::Programming;
    bool Programmed_ = false;    // the adapter has the raw tables
    bool CancelPending_ = false; // closed while its run went on
    QString Status_;
    std::array<AxisRow, AxisCount> Axes_;
    QTimer Ticker_;
    QElapsedTimer Clock_; // since the step or the wait began

    QLabel* StepLabel_ = nullptr;
    QProgressBar* Progress_ = nullptr;
    QLabel* StatusLabel_ = nullptr;
    QPushButton* NextButton_ = nullptr;
    QPushButton* AgainButton_ = nullptr;
    QPushButton* ApplyButton_ = nullptr;
    QPushButton* CancelButton_ = nullptr;
};

} // namespace vemo
