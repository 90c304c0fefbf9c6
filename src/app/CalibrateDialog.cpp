/*
 * Runs a modal dialog that measures how far a controller's four stick axes travel and turns the
 * result into calibration figures. It first programs the adapter with raw tables, waits for the
 * controller to appear, then samples the axes in a timed rest step and a timed sweep step. Live
 * frames come in through a hook on the live view, one timer drives waiting and steps, and the
 * current phase decides what both of them do. Measured or typed figures stay in the dialog's boxes
 * until Apply writes them into the settings' axis models. Because the raw tables replace what the
 * adapter held, closing after a successful programming starts another run, with the new settings
 * on Apply or the saved ones on Cancel.
 */
#include "app/CalibrateDialog.h"

#include "app/Drawman.h"
#include "app/ExceptionText.h"
#include "app/LiveView.h"
#include "app/RunWorker.h"
#include "app/SettingsGlue.h"
#include "app/TImage.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>

namespace vemo {

namespace {

// Raw positions and figures run from 0 to 255, so RawBar::At divides its width into 256 cells.
constexpr int Last = 255;
// How often the step's progress moves on, in milliseconds.
constexpr int TickInterval = 50;
// Progress is counted in thousandths of a step, whatever the step's length: 2000 ms of a 5000 ms
// step shows as 400.
constexpr int ProgressSteps = 1000;
// The curve preview's size, the axis panels'.
constexpr QSize PreviewSize{89, 89};

// The bar's colours, in the order paintEvent lays them down, so a later one covers an earlier one
// where they meet.
constexpr QRgb Track = 0xffd8d8d8;
constexpr QRgb Extents = 0xff80d080;
constexpr QRgb DeadBand = 0xffffb040;
constexpr QRgb Mark = 0xff202020;
constexpr QRgb Position = 0xffff2000;

// Rethrows the stored exception to reach its text; anything not derived from std::exception gets
// the fixed sentence. The pointer must not be null, since rethrowing a null exception_ptr is
// undefined; ProgrammingEnded tests it first.
QString ErrorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromStdString(ExceptionDisplayText(e.what()));
    } catch (...) {
    }
    return QStringLiteral("the run failed.");
}

QSpinBox* MakeFigure(QWidget* parent, const QString& name, int value) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    // The range has to come before the value: a new spin box stops at 99 and would cut a Max of
    // 255 down to that.
    box->setRange(0, Last);
    box->setValue(value);
    return box;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Enter in a figure's box takes the figure; it presses no button.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// ---- RawBar --------------------------------------------------------------------------------

RawBar::RawBar(QWidget* parent) : QWidget(parent) {
    setMinimumSize(sizeHint());
}

// An empty value takes the position line off the bar. Repainting is asked for only on a change, as
// frames may repeat the same position.
void RawBar::SetValue(std::optional<int> value) {
    if (value != Value_) {
        Value_ = value;
        update();
    }
}

void RawBar::SetExtents(std::optional<int> lowest, std::optional<int> highest) {
    if (lowest != Lowest_ || highest != Highest_) {
        Lowest_ = lowest;
        Highest_ = highest;
        update();
    }
}

void RawBar::SetFigures(std::optional<AxisCalibration> figures) {
    if (figures != Figures_) {
        Figures_ = figures;
        update();
    }
}

// Gives the middle of a raw position's cell, inside a border of one pixel at either side. With a
// width of 258 a cell is one pixel: raw 0 lands at 1.5 and raw 255 at 256.5. Clamping keeps sums
// such as Centre + DeadZone on the bar when they leave 0..255.
qreal RawBar::At(int raw) const {
    return 1 + (std::clamp(raw, 0, Last) + 0.5) * (width() - 2) / 256.0;
}

void RawBar::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const qreal top = 1, bottom = height() - 1;
    painter.fillRect(rect(), palette().color(QPalette::Mid));
    painter.fillRect(QRectF(1, top, width() - 2, bottom - top), QColor::fromRgb(Track));
    if (Lowest_ && Highest_) {
        // Half a pixel is added at both ends, so a range of a single position still shows as a
        // strip one pixel wide.
        painter.fillRect(QRectF(At(*Lowest_) - 0.5, top, At(*Highest_) - At(*Lowest_) + 1, bottom - top),
                         QColor::fromRgb(Extents));
    }
    if (Figures_) {
        const qreal band = bottom - top;
        // The dead zone fills the middle half of the height, leaving the extents visible above and
        // below it. Centre 128 with DeadZone 10 spans raw 118 to 138.
        painter.fillRect(
            QRectF(At(Figures_->Centre - Figures_->DeadZone) - 0.5, top + band / 4,
                   At(Figures_->Centre + Figures_->DeadZone) - At(Figures_->Centre - Figures_->DeadZone) + 1,
                   band / 2),
            QColor::fromRgb(DeadBand));
        painter.setPen(QPen(QColor::fromRgb(Mark), 1));
        for (const int end : {Figures_->Min, Figures_->Max}) {
            painter.drawLine(QPointF(At(end), top), QPointF(At(end), bottom));
        }
    }
    if (Value_) {
        // Drawn last, so that the live position stays visible over the band and the end marks.
        painter.setPen(QPen(QColor::fromRgb(Position), 2));
        painter.drawLine(QPointF(At(*Value_), top), QPointF(At(*Value_), bottom));
    }
}

// ---- CalibrateDialog ---------------------------------------------------------------------

CalibrateDialog::CalibrateDialog(QWidget* parent, CalibrateWindow window, CalibrationSteps steps)
    : QDialog(parent), Window_(std::move(window)), Live_(&Window_.Live), Steps_(steps),
      Before_(CurrentParameters(Window_.Settings)) {
    setObjectName(QStringLiteral("dlgCalibrate"));
    setWindowTitle(QStringLiteral("Calibrate"));
    setModal(true);
    // The dialog deletes itself after it finishes, so it must be allocated with new, and callbacks
    // that may outlast it need a guarded pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    BuildControls();
    Ticker_.setInterval(TickInterval);
    connect(&Ticker_, &QTimer::timeout, this, [this] { Tick(); });
    Hooked_ = true;
    // The hook stays in place through every phase until Close, so the bars follow the sticks even
    // when nothing is measured. Whether a frame belongs to the rest step is decided when it
    // arrives, not here.
    Window_.Live.OnFrame = [this](const GamepadState& frame) { TakeFrame(frame, Phase_ == Phase::Rest); };
    // Comes last because it reports its progress through the controls and may already change the
    // phase.
    StartProgramming();
}

CalibrateDialog::~CalibrateDialog() {
    // Destroyed with the main window, the live view may have gone first.
    if (Live_) {
        Unhook();
    }
}

// Clears the hook at most once. Close calls it first and the destructor again later; without the
// flag, that second call could wipe out a hook set by another dialog in the meantime.
void CalibrateDialog::Unhook() {
    if (Hooked_) {
        Hooked_ = false;
        Window_.Live.OnFrame = nullptr;
    }
}

// Visibility is tested because a finished dialog can remain a child of the window until its
// deferred deletion. Returns null when none is showing.
CalibrateDialog* CalibrateDialog::ShownOver(const QWidget& window) {
    for (QDialog* dialog : window.findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
        if (auto* calibrate = dynamic_cast<CalibrateDialog*>(dialog); calibrate && calibrate->isVisible()) {
            return calibrate;
        }
    }
    return nullptr;
}

// The order here must match AllAxes, since callers pair Model(i) with AllAxes[i]. The reference is
// to the settings' own model, so writing through it changes the settings at once.
AxisCtrl& CalibrateDialog::Model(std::size_t axis) const {
    AxisCtrl* const models[] = {&Window_.Settings.X1, &Window_.Settings.Y1, &Window_.Settings.X2,
                                &Window_.Settings.Y2};
    return *models[axis];
}

void CalibrateDialog::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    StepLabel_ = new QLabel(this);
    StepLabel_->setObjectName(QStringLiteral("lblCalStep"));
    QFont bold = StepLabel_->font();
    bold.setBold(true);
    StepLabel_->setFont(bold);
    layout->addWidget(StepLabel_);
    Progress_ = new QProgressBar(this);
    Progress_->setObjectName(QStringLiteral("prgCalStep"));
    Progress_->setRange(0, ProgressSteps);
    Progress_->setTextVisible(false);
    layout->addWidget(Progress_);
    StatusLabel_ = new QLabel(this);
    StatusLabel_->setObjectName(QStringLiteral("lblCalStatus"));
    StatusLabel_->setWordWrap(true);
    layout->addWidget(StatusLabel_);

    auto* panels = new QHBoxLayout;
    for (std::size_t i = 0; i < AxisCount; ++i) {
        const QString name = QString::fromLatin1(AxisName(AllAxes[i]));
        AxisRow& row = Axes_[i];
        const AxisCtrl& model = Model(i);
        // An axis without calibration starts with the default figures and its box unticked, so
        // they have no effect until the user ticks it.
        const AxisCalibration figures = model.Calibration.value_or(AxisCalibration{});

        auto* group = new QGroupBox(name, this);
        group->setObjectName(QStringLiteral("grpCal") + name);
        auto* column = new QVBoxLayout(group);
        row.Bar = new RawBar(group);
        row.Bar->setObjectName(QStringLiteral("barCal") + name);
        column->addWidget(row.Bar);
        auto* form = new QFormLayout;
        row.Min = MakeFigure(group, QStringLiteral("spnCalMin") + name, figures.Min);
        row.Centre = MakeFigure(group, QStringLiteral("spnCalCentre") + name, figures.Centre);
        row.Max = MakeFigure(group, QStringLiteral("spnCalMax") + name, figures.Max);
        row.DeadZone = MakeFigure(group, QStringLiteral("spnCalDeadZone") + name, figures.DeadZone);
        form->addRow(QStringLiteral("Min"), row.Min);
        form->addRow(QStringLiteral("Centre"), row.Centre);
        form->addRow(QStringLiteral("Max"), row.Max);
        form->addRow(QStringLiteral("DeadZone"), row.DeadZone);
        column->addLayout(form);
        row.Use = new QCheckBox(QStringLiteral("Use calibration"), group);
        row.Use->setObjectName(QStringLiteral("chkCal") + name);
        row.Use->setChecked(model.Calibration.has_value());
        column->addWidget(row.Use);
        row.Image = new TImage(group);
        row.Image->setObjectName(QStringLiteral("imgCal") + name);
        row.Image->setFixedSize(PreviewSize);
        column->addWidget(row.Image, 0, Qt::AlignHCenter);
        row.Note = new QLabel(group);
        row.Note->setObjectName(QStringLiteral("lblCal") + name);
        row.Note->setWordWrap(true);
        row.Note->setMinimumHeight(2 * row.Note->fontMetrics().lineSpacing());
        row.Note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        column->addWidget(row.Note);
        column->addStretch();
        panels->addWidget(group);

        // The preview works on a private copy, which lets the user try figures without touching
        // the settings. ShowFigures assigns into this same object, because the preview is built on
        // it.
        row.Curve = std::make_unique<AxisCtrl>(model);
        row.Preview = std::make_unique<CurvePreview>(*row.Image, *row.Curve);
        row.Image->OnScaleChange = [preview = row.Preview.get()] { preview->Draw(); };
        // Connected after the starting values are set, so building a row runs no handler.
        // ShowFigures ends in ShowPhase, which needs the buttons created further down.
        for (QSpinBox* box : {row.Min, row.Centre, row.Max, row.DeadZone}) {
            connect(box, &QSpinBox::valueChanged, this, [this, i] { ShowFigures(i); });
        }
        connect(row.Use, &QCheckBox::toggled, this, [this, i] { ShowFigures(i); });
    }
    layout->addLayout(panels);

    auto* buttons = new QHBoxLayout;
    NextButton_ = MakeButton(this, "butCalNext", QStringLiteral("&Next step"));
    AgainButton_ = MakeButton(this, "butCalMeasure", QStringLiteral("&Measure again"));
    ApplyButton_ = MakeButton(this, "butCalApply", QStringLiteral("&Apply"));
    CancelButton_ = MakeButton(this, "butCalCancel", QStringLiteral("Cancel"));
    buttons->addWidget(NextButton_);
    buttons->addWidget(AgainButton_);
    buttons->addStretch();
    buttons->addWidget(ApplyButton_);
    buttons->addWidget(CancelButton_);
    layout->addLayout(buttons);
    connect(NextButton_, &QPushButton::clicked, this, [this] { NextStep(); });
    connect(AgainButton_, &QPushButton::clicked, this, [this] { MeasureAgain(); });
    connect(ApplyButton_, &QPushButton::clicked, this, [this] { accept(); });
    connect(CancelButton_, &QPushButton::clicked, this, [this] { reject(); });

    // The first drawing of the rows, possible now that every control ShowPhase touches exists.
    for (std::size_t i = 0; i < AxisCount; ++i) {
        ShowFigures(i);
    }
}

// Indexes the rows by the enumerator's value, while they were built by position in AllAxes; the
// two must agree.
AxisCalibration CalibrateDialog::Figures(Axis axis) const {
    const AxisRow& row = Axes_[static_cast<std::size_t>(axis)];
    return {row.Min->value(), row.Centre->value(), row.Max->value(), row.DeadZone->value()};
}

bool CalibrateDialog::Used(Axis axis) const {
    return Axes_[static_cast<std::size_t>(axis)].Use->isChecked();
}

void CalibrateDialog::StartProgramming() {
    Programmed_ = false;
    Phase_ = Phase::Programming;
    Status_ = QStringLiteral("Programming the adapter with raw tables for the measurement...");
    ShowPhase();
    // The run can outlast the dialog, for instance when the main window is destroyed; the pointer
    // then turns null and the idle callback does nothing.
    const QPointer<CalibrateDialog> self(this);
    // Shared by the two callbacks below: one stores the failure, the other reads it once the
    // worker is idle. It stays null if no failure was reported.
    auto error = std::make_shared<std::exception_ptr>();
    Window_.Program(RawParameterSet(Before_, {true, true, true, true}),
                    [error](std::exception_ptr failure) { *error = std::move(failure); });
    if (!Window_.Worker.Running()) {
        // Another run goes on: this one did not start.
        Phase_ = Phase::Unmeasured;
        Status_ = QStringLiteral("The adapter was not programmed: another run goes on. "
                                 "The figures can still be typed.");
        ShowPhase();
        return;
    }
    Window_.Worker.WhenIdle([self, error] {
        if (self) {
            self->ProgrammingEnded(*error);
        }
    });
}

void CalibrateDialog::ProgrammingEnded(std::exception_ptr error) {
    if (error) {
        Phase_ = Phase::Unmeasured;
        Status_ = QStringLiteral("The adapter was not programmed: %1 The figures can still be typed.")
                      .arg(ErrorText(error));
    } else {
        Programmed_ = true;
    }
    // Tested after Programmed_ is settled, so a cancel asked for during the run puts the saved
    // parameters back if the raw tables went in.
    if (CancelPending_) {
        Close(false);
        return;
    }
    if (Programmed_) {
        Wait();
    } else {
        ShowPhase();
    }
}

void CalibrateDialog::Wait() {
    Phase_ = Phase::Waiting;
    Status_ = QStringLiteral("Waiting for the adapter's game controller...");
    Clock_.start();
    Ticker_.start();
    ShowPhase();
    // Looks at once instead of after the first interval: a controller already showing starts the
    // rest step immediately. The clock must be running by then, as Tick reads it.
    Tick();
}

void CalibrateDialog::Begin(Phase step) {
    // Must be set before the TakeFrame call below, which records samples only in the rest and
    // sweep phases.
    Phase_ = step;
    Status_ = QStringLiteral("Reading the adapter's game controller.");
    // Only the rest step starts from empty measurements; the sweep adds to what the rest step
    // gathered.
    if (step == Phase::Rest) {
        for (AxisRow& row : Axes_) {
            row.Measured = AxisMeasurement();
            row.Outcome.clear();
        }
    }
    // The position the controller reports now counts too: a stick at rest
    // that does not jitter sends nothing.
    if (const auto& shown = Window_.Live.Shown()) {
        TakeFrame(*shown, step == Phase::Rest);
    }
    Clock_.start();
    Ticker_.start();
    ShowPhase();
}

// Reached from the button and from Tick when a step's time is up, so pressing the button merely
// ends a step early. Other phases ignore it.
void CalibrateDialog::NextStep() {
    if (Phase_ == Phase::Rest) {
        Begin(Phase::Sweep);
    } else if (Phase_ == Phase::Sweep) {
        Finish();
    }
}

void CalibrateDialog::MeasureAgain() {
    if (Phase_ == Phase::Programming) {
        return;
    }
    Ticker_.stop();
    // Raw tables already on the adapter serve for another measurement; after a failed programming
    // the run is tried again first.
    if (Programmed_) {
        Wait();
    } else {
        StartProgramming();
    }
}

void CalibrateDialog::Finish() {
    Ticker_.stop();
    Phase_ = Phase::Done;
    Status_ = QStringLiteral("Check the figures, then Apply.");
    ApplyButton_->setFocus();
    for (std::size_t i = 0; i < AxisCount; ++i) {
        AxisRow& row = Axes_[i];
        // Without a result the row keeps its figures and its tick as they were, and only the note
        // changes.
        if (const std::optional<AxisCalibration> found = row.Measured.Result()) {
            row.Outcome = QStringLiteral("Measured from %1 positions.").arg(row.Measured.Samples());
            // Each box alone may pass through an unusable combination: the
            // figures are shown once all four are in.
            for (auto [box, value] :
                 {std::pair{row.Min, found->Min}, std::pair{row.Centre, found->Centre},
                  std::pair{row.Max, found->Max}, std::pair{row.DeadZone, found->DeadZone}}) {
                const QSignalBlocker quiet(box);
                box->setValue(value);
            }
            const QSignalBlocker quiet(row.Use);
            row.Use->setChecked(true);
        } else {
            row.Outcome = QStringLiteral("Did not move both ways: not measured.");
        }
        // Needed because the blocked signals did not run it: this one call brings the curve, bar
        // and note up to the new figures.
        ShowFigures(i);
    }
    ShowPhase();
}

void CalibrateDialog::Tick() {
    if (Phase_ == Phase::Waiting) {
        // Tested before the timeout, so a controller that appears on the very last tick still
        // counts.
        if (Window_.Live.Shown()) {
            Begin(Phase::Rest);
        } else if (Clock_.elapsed() >= Window_.Live.AppearTimeout.count()) {
            Ticker_.stop();
            Phase_ = Phase::Unmeasured;
            Status_ =
                QStringLiteral("No game controller appeared at the adapter. The figures can still be typed.");
            ShowPhase();
        }
        return;
    }
    if (Phase_ != Phase::Rest && Phase_ != Phase::Sweep) {
        Ticker_.stop();
        return;
    }
    const auto length = (Phase_ == Phase::Rest ? Steps_.Rest : Steps_.Sweep).count();
    const qint64 elapsed = Clock_.elapsed();
    if (elapsed >= length) {
        NextStep();
        return;
    }
    // Elapsed time is below the step's length here, so the value stays under ProgressSteps.
    // Multiplying before dividing matters: the integer quotient alone would be 0.
    Progress_->setValue(static_cast<int>(elapsed * ProgressSteps / std::max<qint64>(1, length)));
}

void CalibrateDialog::TakeFrame(const GamepadState& frame, bool rest) {
    const bool measuring = Phase_ == Phase::Rest || Phase_ == Phase::Sweep;
    for (std::size_t i = 0; i < AxisCount; ++i) {
        AxisRow& row = Axes_[i];
        const auto& reading = frame[AllAxes[i]];
        // The bar follows the stick in every phase, and a missing reading clears its line. Such an
        // axis adds no sample, while the others in the frame still count.
        row.Bar->SetValue(reading ? std::optional<int>(reading->Value) : std::nullopt);
        if (!reading || !measuring) {
            continue;
        }
        if (rest) {
            row.Measured.AddRest(reading->Value);
        } else {
            row.Measured.AddSweep(reading->Value);
        }
        row.Bar->SetExtents(row.Measured.Lowest(), row.Measured.Highest());
    }
}

void CalibrateDialog::ShowFigures(std::size_t axis) {
    AxisRow& row = Axes_[axis];
    const AxisCalibration figures = Figures(AllAxes[axis]);
    const std::optional<std::string> problem = CalibrationProblem(figures);
    const bool used = row.Use->isChecked();
    *row.Curve = Model(axis);
    // The copied model brings its own calibration along. It has to go first, or an unticked or
    // unusable row would preview the old calibration instead of the plain curve.
    row.Curve->Calibration.reset();
    if (used && !problem) {
        row.Curve->SetCalibration(figures);
    }
    row.Preview->Draw();
    // Consistent figures are marked on the bar even when the row is unticked; inconsistent ones
    // are not drawn.
    row.Bar->SetFigures(problem ? std::nullopt : std::optional<AxisCalibration>(figures));
    QPalette palette = row.Note->palette();
    // A problem is reported only for a ticked row, as unticked figures are not applied. Otherwise
    // the note returns to the measurement's outcome and a default palette, which removes the red.
    if (used && problem) {
        row.Note->setText(QString::fromStdString(*problem));
        palette.setColor(QPalette::WindowText, Qt::red);
    } else {
        row.Note->setText(row.Outcome);
        palette = QPalette();
    }
    row.Note->setPalette(palette);
    // A changed figure or tick can make Apply available or unavailable.
    ShowPhase();
}

void CalibrateDialog::ShowPhase() {
    switch (Phase_) {
    case Phase::Programming:
    case Phase::Waiting:
        StepLabel_->setText(QStringLiteral("Getting ready"));
        Progress_->setValue(0);
        break;
    // The two measuring steps leave the progress bar alone here, since Tick moves it.
    case Phase::Rest:
        StepLabel_->setText(QStringLiteral("Step 1 of 2: Leave the sticks at rest"));
        break;
    case Phase::Sweep:
        StepLabel_->setText(QStringLiteral("Step 2 of 2: Move each stick to its ends, several times"));
        break;
    case Phase::Done:
        StepLabel_->setText(QStringLiteral("Done"));
        Progress_->setValue(ProgressSteps);
        break;
    case Phase::Unmeasured:
        StepLabel_->setText(QStringLiteral("Not measured"));
        Progress_->setValue(0);
        break;
    }
    StatusLabel_->setText(Status_);
    bool usable = true;
    for (std::size_t i = 0; i < AxisCount; ++i) {
        // One ticked row with unusable figures is enough to disable Apply; unticked rows do not
        // count.
        if (Axes_[i].Use != nullptr && Axes_[i].Use->isChecked() && CalibrationProblem(Figures(AllAxes[i]))) {
            usable = false;
        }
    }
    const bool running = Phase_ == Phase::Programming;
    NextButton_->setEnabled(Phase_ == Phase::Rest || Phase_ == Phase::Sweep);
    AgainButton_->setEnabled(!running);
    ApplyButton_->setEnabled(!running && usable);
}

void CalibrateDialog::accept() {
    // The state is checked again because accept is a virtual slot that can be reached without a
    // click on the button.
    if (Phase_ == Phase::Programming || !ApplyButton_->isEnabled()) {
        return;
    }
    Close(true);
}

// Esc and the frame's close button end here too, not only Cancel, so all of them wait for a
// programming run.
void CalibrateDialog::reject() {
    if (Phase_ == Phase::Programming) {
        // Cut off, the run would leave the adapter half written: the dialog
        // closes once it has ended.
        CancelPending_ = true;
        Status_ = QStringLiteral("Cancelling once the adapter is programmed...");
        ShowPhase();
        return;
    }
    Close(false);
}

void CalibrateDialog::Close(bool apply) {
    Ticker_.stop();
    // Deletion comes later than closing, so the hook goes now to keep frames from reaching a
    // finished dialog.
    Unhook();
    if (apply) {
        for (std::size_t i = 0; i < AxisCount; ++i) {
            if (Used(AllAxes[i])) {
                Model(i).SetCalibration(Figures(AllAxes[i]));
            } else {
                // Unticking an axis and applying removes the calibration it had before.
                Model(i).ClearCalibration();
            }
        }
        Window_.Redraw();
        if (Programmed_) {
            // The parameters are read after the loop has changed the models, so the run carries
            // the new calibration and replaces the raw tables.
            Window_.Program(CurrentParameters(Window_.Settings), nullptr);
        } else {
            Window_.Say(QStringLiteral("Calibration set; >RUN< programs it"));
        }
        // The base class's version is named on purpose: a plain accept() would come back into this
        // method.
        QDialog::accept();
        return;
    }
    // Cancel leaves the models untouched, so only the adapter needs restoring, from the parameters
    // saved when the dialog was constructed.
    if (Programmed_) {
        Window_.Program(Before_, nullptr);
    }
    QDialog::reject();
}

} // namespace vemo
