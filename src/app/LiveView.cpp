/*
 * Keeps a reader open on the game controllers at one port and turns their frames into curve
 * markers, a pad overlay and highlighted number fields. Follow sets up a watcher whose notifier
 * leads to Reopen, which swaps the reader when the controllers present change; the reader's
 * notifiers lead to ControllerReadable, which drains the waiting frames into the latch and hands
 * the last to Show. Shown_ and Highlighted_ record what is drawn, so that Show touches what
 * differs and Clear can take it back. Programmed, Reopen and the timer share Awaiting_, which
 * decides whether a controller's arrival or its absence is announced.
 */
#include "app/LiveView.h"

#include "input/AdapterController.h"

#include "app/Drawman.h"
#include "app/TImage.h"
#include "buttons/Buttonctrl.h"
#include "curves/Axisctrl.h"
#include "firmware/DeviceDescriptor.h"
#include "input/AdapterController.h"
#include "input/CurveMarker.h"
#include "input/GameControllers.h"
#include "input/GamepadReader.h"
#include "programming/ProgrammedPort.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QSocketNotifier>

#include <algorithm>
#include <cmath>
#include <span>

namespace vemo {

namespace {

// The pad buttons on the pad picture, by map index.
constexpr std::array<QPoint, ButtonCtrl::ButtonCount> PadButtons = {{
    {48, 40},   // L2
    {202, 40},  // R2
    {72, 36},   // L1
    {178, 36},  // R1
    {195, 56},  // Triangle
    {211, 72},  // Circle
    {195, 88},  // X
    {179, 72},  // Square
    {104, 66},  // Select
    {89, 109},  // Left Stick
    {161, 109}, // Right Stick
    {146, 66},  // Start
    {55, 58},   // Up
    {69, 72},   // Right
    {55, 86},   // Down
    {41, 72},   // Left
}};
// The same points as the Left Stick and Right Stick entries of PadButtons: change them together,
// or a resting stick's dot leaves the middle of its button's disc.
constexpr std::array<QPoint, 2> StickCentres = {{{89, 109}, {161, 109}}};
// How far a stick's dot moves from its centre at an axis' end.
constexpr int StickTravel = 11;

// Scales the distance from 128 to pixels, rounding halves away from zero: 0 gives -11, 64 gives
// -5.5 and so -6, 255 gives 10.9 and so 11. A missing axis gives 0, the centre.
int StickOffset(std::optional<int> value) {
    return value ? static_cast<int>(std::lround((*value - 128) * StickTravel / 128.0)) : 0;
}

// A missing axis stays empty instead of becoming 0, which would read as a stick held at one end.
std::optional<int> ValueOf(const GamepadState& state, Axis axis) {
    const auto& reading = state[axis];
    return reading ? std::optional<int>(reading->Value) : std::nullopt;
}

void SetHighlighted(QLineEdit* field, bool on) {
    if (on) {
        QPalette palette = field->palette();
        palette.setColor(QPalette::Base, QColor::fromRgb(LivePressedColour));
        field->setPalette(palette);
    } else {
        // Nothing set of its own: the field takes its window's palette again.
        field->setPalette(QPalette());
    }
}

// A notifier that is done with: it may be the one whose signal is being
// handled, so it goes once control is back in the event loop.
void Drop(std::unique_ptr<QSocketNotifier>& notifier) {
    // release() below leaves the pointer null, so dropping the same notifier twice does nothing
    // the second time.
    if (notifier) {
        // The object lives on until the event loop deletes it, while the callers close its
        // descriptor right after this; disabled, it no longer watches that descriptor.
        notifier->setEnabled(false);
        notifier.release()->deleteLater();
    }
}

QString Counted(int count, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(count).arg(QString::fromLatin1(count == 1 ? one : many));
}

} // namespace

QPoint PadButtonCentre(int index) {
    // An index out of range gives the point (0, 0), which is still a point of the picture: check
    // the index first where that matters.
    return index >= 0 && index < ButtonCtrl::ButtonCount ? PadButtons[static_cast<std::size_t>(index)]
                                                         : QPoint();
}

QPoint StickPoint(int stick, std::optional<int> x, std::optional<int> y) {
    const QPoint centre = StickCentres[stick == 0 ? 0 : 1];
    return centre + QPoint(StickOffset(x), StickOffset(y));
}

std::vector<int> PressedPadButtons(const ButtonSet& pressed, const ButtonCtrl& map) {
    std::vector<int> buttons;
    if (pressed.Empty()) {
        return buttons;
    }
    // Two pad buttons mapped to the same number are both listed. The rising order of i is needed
    // by Show, which searches these lists with binary_search.
    for (int i = 0; i < ButtonCtrl::ButtonCount; ++i) {
        if (pressed.Contains(map.GetButton(i) + 1)) {
            buttons.push_back(i);
        }
    }
    return buttons;
}

void PaintPadState(QPainter& painter, const GamepadState& state, const ButtonCtrl& map) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgb(LivePressedColour));
    for (const int i : PressedPadButtons(state.Buttons, map)) {
        // Half a pixel is added to centre the disc on the pixel's middle: index 0, at (48, 40), is
        // drawn around (48.5, 40.5).
        painter.drawEllipse(QPointF(PadButtonCentre(i)) + QPointF(0.5, 0.5), PadButtonRadius,
                            PadButtonRadius);
    }
    painter.setBrush(QColor::fromRgb(LiveStickColour));
    const std::pair<Axis, Axis> sticks[] = {{Axis::X1, Axis::Y1}, {Axis::X2, Axis::Y2}};
    for (int stick = 0; stick < 2; ++stick) {
        const auto [x, y] = sticks[stick];
        // One axis is enough for a dot, with the other at its centre; a stick with neither gets
        // none.
        if (state[x] || state[y]) {
            const QPoint at = StickPoint(stick, ValueOf(state, x), ValueOf(state, y));
            painter.drawEllipse(QPointF(at) + QPointF(0.5, 0.5), StickDotRadius, StickDotRadius);
        }
    }
}

std::optional<StartFollow> StartPort(const std::string& firmwareChoice,
                                     const std::vector<std::filesystem::path>& firmwareDirs) {
    // The recorded port is taken without checking that a controller is there now: Follow also
    // picks up one that appears later.
    if (std::optional<std::string> recorded = ProgrammedPort()) {
        return StartFollow{*recorded,
                           QStringLiteral("Following the adapter on %1 (the port the last run programmed)")
                               .arg(QString::fromStdString(*recorded))};
    }
    try {
        const std::vector<GameController> present = GameControllers();
        if (AdapterCount(present) != 1 || present.front().Port.empty()) {
            return std::nullopt;
        }
        // The firmware is read only for a lone controller that may be the adapter's.
        const std::optional<ChoiceDeviceIds> firmware = FirmwareDeviceIds(firmwareChoice, firmwareDirs);
        const GameController& only = present.front();
        if (!firmware || !HasFirmwareIds(only, firmware->Ids)) {
            return std::nullopt;
        }
        // The IDs are padded to four hexadecimal digits, so 0x547 is shown as 0547.
        return StartFollow{
            only.Port, QStringLiteral("Following \"%1\" on %2 (USB ID %3:%4, the ID %5 gives the adapter)")
                           .arg(QString::fromStdString(only.Name), QString::fromStdString(only.Port))
                           .arg(only.Vendor, 4, 16, QLatin1Char('0'))
                           .arg(only.Product, 4, 16, QLatin1Char('0'))
                           .arg(QString::fromStdString(firmware->File.filename().string()))};
    } catch (const Exception& e) {
        // No udev to ask: nothing to follow.
        if (e.Why() != Reason::Input) {
            throw;
        }
    }
    return std::nullopt;
}

LiveView::LiveView(Target target) : Target_(std::move(target)) {
    AppearTimer_.setSingleShot(true);
    connect(&AppearTimer_, &QTimer::timeout, this, [this] { AppearTimedOut(); });
}

LiveView::~LiveView() {
    // The previews mark the live values this view set: they go with it.
    for (CurvePreview* preview : Target_.Previews) {
        preview->SetLiveValue(std::nullopt);
    }
    // The pad picture's painter reads this view's latch: it goes with the view.
    Target_.Pad.SetOverlay(nullptr);
}

void LiveView::Follow(const std::string& port) {
    // Also done for the port already followed, so every call starts afresh, with Port_ empty until
    // a watcher exists.
    Stop();
    if (port.empty()) {
        return;
    }
    try {
        Watcher_ = std::make_unique<GameControllerWatcher>(port);
    } catch (const Exception& e) {
        // Without udev's monitor there is nothing to follow.
        if (e.Why() != Reason::Input) {
            throw;
        }
        return;
    }
    Port_ = port;
    WatcherNotifier_ = std::make_unique<QSocketNotifier>(Watcher_->Fd(), QSocketNotifier::Read);
    connect(WatcherNotifier_.get(), &QSocketNotifier::activated, this, [this] { WatcherReadable(); });
    // Controllers that are already present may bring no change to wake the watcher's notifier, so
    // they are looked for here.
    Reopen();
}

void LiveView::Stop() {
    AppearTimer_.stop();
    Awaiting_ = false;
    CloseReader();
    // The notifier goes before the watcher, whose descriptor it listens on.
    Drop(WatcherNotifier_);
    Watcher_.reset();
    Port_.clear();
}

void LiveView::Programmed(const std::string& port) {
    Say(QStringLiteral("Adapter on %1 programmed").arg(QString::fromStdString(port)));
    Follow(port);
    if (Reader_) {
        SayRunningAs();
    } else {
        // Set after Follow, because the Stop in it clears the flag and stops the timer.
        Awaiting_ = true;
        AppearTimer_.start(AppearTimeout);
    }
}

// Needs Reader_ to be set; both callers have made sure of it.
void LiveView::SayRunningAs() {
    Awaiting_ = false;
    AppearTimer_.stop();
    Say(QStringLiteral("running as \"%1\" (%2, %3)")
            .arg(QString::fromStdString(Reader_->Name()), Counted(Reader_->AxisCount(), "axis", "axes"),
                 Counted(Reader_->ButtonCount(), "button", "buttons")));
}

void LiveView::WatcherReadable() {
    ++Wakeups_;
    if (!Watcher_) {
        return;
    }
    // Takes the waiting events off the descriptor; left there, they would keep it readable and
    // wake this handler again and again.
    Watcher_->ReadChanges();
    Reopen();
}

void LiveView::ControllerReadable() {
    ++Wakeups_;
    if (!Reader_) {
        return;
    }
    // Every frame waiting; the last is drawn.
    bool frames = false;
    for (ReadStatus status; (status = Reader_->ReadAvailable()) != ReadStatus::Idle;) {
        if (status == ReadStatus::Gone) {
            // This resets Reader_, so the loop cannot go on. Frames read earlier in the batch are
            // not drawn, and Clear empties what they latched.
            CloseReader();
            return;
        }
        Latch(Reader_->State());
        if (OnFrame) {
            // The callback runs in the middle of the loop, which uses Reader_ again afterwards, so
            // it must leave the reader in place.
            OnFrame(Reader_->State());
        }
        frames = true;
    }
    if (frames) {
        Show(Reader_->State());
    }
}

void LiveView::AppearTimedOut() {
    ++Wakeups_;
    if (Awaiting_) {
        // A controller that turns up later is still shown by Reopen, but no longer announced.
        Awaiting_ = false;
        Say(QStringLiteral("started, but no game controller appeared"));
    }
}

void LiveView::Reopen() {
    std::vector<GameController> wanted;
    if (Watcher_) {
        const auto& present = Watcher_->Present();
        // At most the first two are read: of three present the third is left out, and none present
        // gives an empty list.
        wanted.assign(present.begin(), present.begin() + static_cast<std::ptrdiff_t>(
                                                             std::min<std::size_t>(2, present.size())));
    }
    // Keeping the reader for an unchanged list keeps the drawn state too. After a failed open
    // Reader_ is null, so the next change tries again.
    if (Reader_ && Reader_->Controllers() == wanted) {
        return;
    }
    CloseReader();
    if (wanted.empty()) {
        return;
    }
    try {
        Reader_ = std::make_unique<GamepadReader>(wanted);
    } catch (const Exception& e) {
        if (e.Why() != Reason::Input) {
            throw;
        }
        // Awaiting_ stays as it was: a later attempt can still announce the controller, or the
        // timer its absence.
        Say(QString::fromStdString(e.Message()));
        return;
    }
    for (const int fd : Reader_->Fds()) {
        auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(notifier.get(), &QSocketNotifier::activated, this, [this] { ControllerReadable(); });
        ReaderNotifiers_.push_back(std::move(notifier));
    }
    Show(Reader_->State());
    if (Awaiting_) {
        SayRunningAs();
    }
}

void LiveView::CloseReader() {
    // Each notifier is disabled before the reader it listens to is destroyed.
    for (auto& notifier : ReaderNotifiers_) {
        Drop(notifier);
    }
    ReaderNotifiers_.clear();
    Reader_.reset();
    Clear();
}

void LiveView::Latch(const GamepadState& state) {
    Latched_ |= state.Buttons;
}

void LiveView::PaintPad(QPainter& painter, const GamepadState& state, const ButtonCtrl& map) {
    GamepadState painted = state;
    painted.Buttons |= Latched_;
    PaintPadState(painter, painted, map);
    // Emptied with each paint, so the extra repaint below happens once. If button 3 came and went,
    // this paint shows it and asks for another; that one finds the latch empty, paints the state
    // alone and asks for nothing more.
    Latched_ = {};
    if (painted.Buttons != state.Buttons) {
        // A press that has gone again: the next paint shows the buttons as
        // they are.
        Target_.Pad.update();
    }
}

void LiveView::Show(const GamepadState& state) {
    // ControllerReadable has latched this frame already, but other callers of Show have not;
    // adding the same buttons twice changes nothing.
    Latch(state);
    const std::optional<GamepadState> before = std::exchange(Shown_, state);
    // With nothing shown before, every axis is set and the pad is painted, even for a controller
    // at rest.
    bool sticksMoved = !before;
    for (std::size_t i = 0; i < AxisCount; ++i) {
        const Axis axis = AllAxes[i];
        if (before && (*before)[axis] == state[axis]) {
            continue;
        }
        sticksMoved = true;
        Target_.Previews[i]->SetLiveValue(ValueOf(state, axis));
    }
    const bool buttonsChanged = !before || before->Buttons != state.Buttons;
    // A press that came and went since the last paint needs a paint too.
    ButtonSet latched = Latched_;
    latched |= state.Buttons;
    // The union holds at least state.Buttons, so a difference means a latched press that the state
    // no longer has.
    const bool pressesCameAndWent = latched != state.Buttons;
    if (sticksMoved || buttonsChanged || pressesCameAndWent) {
        // Painted with the button map as it is at this frame.
        Target_.Pad.SetOverlay(
            [this, state, map = Target_.Map](QPainter& painter) { PaintPad(painter, state, map); });
    }
    if (buttonsChanged) {
        std::vector<int> pressed = PressedPadButtons(state.Buttons, Target_.Map);
        if (const std::span<QLineEdit* const> fields = Target_.NumberFields(); !fields.empty()) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const int index = static_cast<int>(i);
                const bool was = std::ranges::binary_search(Highlighted_, index);
                const bool is = std::ranges::binary_search(pressed, index);
                // Fields whose state stays the same are left alone, which spares them a new
                // palette on every button change.
                if (was != is) {
                    SetHighlighted(fields[i], is);
                }
            }
            Highlighted_ = std::move(pressed);
        }
    }
}

void LiveView::Clear() {
    // Comes before the early return, because Latch can fill the latch while nothing is shown.
    Latched_ = {};
    if (!Shown_) {
        return;
    }
    Shown_.reset();
    for (CurvePreview* preview : Target_.Previews) {
        preview->SetLiveValue(std::nullopt);
    }
    Target_.Pad.SetOverlay(nullptr);
    if (const std::span<QLineEdit* const> fields = Target_.NumberFields(); !fields.empty()) {
        for (const int i : Highlighted_) {
            SetHighlighted(fields[static_cast<std::size_t>(i)], false);
        }
    }
    Highlighted_.clear();
}

void LiveView::Say(const QString& message) {
    Target_.Say(message);
}

} // namespace vemo
