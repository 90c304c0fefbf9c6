#pragma once

#include "input/GamepadState.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRgb>
#include <QString>
#include <QTimer>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class ButtonCtrl;
class QLineEdit;
class QPainter;
class QSocketNotifier;
class TImage;

namespace vemo {

class CurvePreview;
class GameControllerWatcher;
class GamepadReader;

// The colour of a pressed button on the pad picture and of a pressed
// button's number field in the button-mapping window.
inline constexpr QRgb LivePressedColour = 0xffffc000;
// The colour of the sticks' positions on the pad picture.
inline constexpr QRgb LiveStickColour = 0xffff2000;
inline constexpr int PadButtonRadius = 6;
inline constexpr int StickDotRadius = 3;

// Where the pad picture shows each of the 16 pad buttons (the button map's
// indices: L2, R2, L1, R1, Triangle, Circle, X, Square, Select, Left Stick,
// Right Stick, Start, Up, Right, Down, Left).
QPoint PadButtonCentre(int index);
// Where the pad picture shows stick 0 (left: X1, Y1) or 1 (right: X2, Y2)
// at the values x and y (0..255, 128 the centre; an axis that is missing
// stays at its centre).
QPoint StickPoint(int stick, std::optional<int> x, std::optional<int> y);

// The pad buttons (map indices, ascending) whose mapped button number is
// pressed: index i is pressed when button number map.GetButton(i) + 1 is.
std::vector<int> PressedPadButtons(const ButtonSet& pressed, const ButtonCtrl& map);

// Paints the state over the pad picture, in the picture's coordinates: each
// pressed pad button as a disc of LivePressedColour, each stick's position as
// a dot of LiveStickColour. (Painted on the control at the screen's
// resolution, over the picture as the screen shows it.)
void PaintPadState(QPainter& painter, const GamepadState& state, const ButtonCtrl& map);

// The port whose game controller the window follows from its start, and the
// message list's line that says why.
struct StartFollow {
    std::string Port;
    QString Message;
};

// The port the last run programmed (the record in the runtime folder):
//   Following the adapter on 1-2 (the port the last run programmed)
// else that of the only adapter present (its one or two game controllers the
// only ones there) when its controller has the USB IDs of the device
// descriptor in the firmware image that firmwareChoice loads, looked up in
// firmwareDirs as a run looks it up (vemo::FirmwareDeviceIds):
//   Following "VEMO Adapter" on 1-2 (USB ID 0547:1002, the ID vemo2_1.hex gives the adapter)
// None when there is neither, when the only controller is another device's,
// when no image is found or it holds no device descriptor, or when udev cannot
// be asked.
std::optional<StartFollow> StartPort(const std::string& firmwareChoice,
                                     const std::vector<std::filesystem::path>& firmwareDirs);

// Shows the adapter's game controller live in the windows: a marker on each
// curve preview where the axis' value sits on its curve, the pressed buttons
// and the sticks on the pad picture, and the pressed buttons' number fields in
// the button-mapping window highlighted. When the controller goes away, all of
// it goes.
//
// It follows the controllers at one port through udev's monitor and reads
// them with libevdev, both on socket notifiers of the window's event loop:
// nothing polls, and nothing wakes it while nothing moves. Every frame read
// is taken, but the windows draw the last one of a batch: the curve markers,
// the sticks and the number fields show it. So that a press that came and
// went between two paints still shows, the pad picture's next paint shows
// every button pressed at a frame since its last paint (the latch), and the
// paint after that the buttons as they are.
class LiveView : public QObject {
public:
    // What the view draws in, handed over by the main window; all of it
    // outlives the view.
    struct Target {
        // The curve previews, in Axis order.
        std::array<CurvePreview*, AxisCount> Previews;
        // The pad picture, and the button map its buttons are shown through.
        TImage& Pad;
        const ButtonCtrl& Map;
        // The button-mapping window's number fields by button index; none
        // while there is no such window.
        std::function<std::span<QLineEdit* const>()> NumberFields;
        // Adds a line to the message list.
        std::function<void(const QString& message)> Say;
    };

    explicit LiveView(Target target);
    ~LiveView() override;

    // Follows the game controller(s) at port, showing those present at once;
    // an empty port follows nothing.
    void Follow(const std::string& port);
    // Follows nothing; what was shown goes.
    void Stop();
    const std::string& Port() const { return Port_; }

    // A run programmed the adapter at port: says so in the message list,
    // follows the port, and says what the controller runs as when it appears,
    // or that none appeared when AppearTimeout passes without one.
    void Programmed(const std::string& port);
    std::chrono::milliseconds AppearTimeout{5000};

    // Called with every frame read, each of a batch in turn, before the
    // batch's last is drawn: for a measurement, which takes every position
    // the controller reports. None: nothing is called.
    std::function<void(const GamepadState& frame)> OnFrame;

    // Draws state in the windows, as for a new frame.
    void Show(const GamepadState& state);
    // Takes a frame's pressed buttons into the latch without drawing: for the
    // frames of a batch before its last, which Show draws.
    void Latch(const GamepadState& state);
    // The buttons the pad picture's next paint shows pressed beside those of
    // the state shown: pressed at a frame since its last paint.
    const ButtonSet& Latched() const { return Latched_; }
    // Takes what Show drew out of the windows.
    void Clear();
    // The state shown; none while nothing is.
    const std::optional<GamepadState>& Shown() const { return Shown_; }

    // How often the view woke: descriptors that turned readable and timers
    // that ran out.
    int Wakeups() const { return Wakeups_; }

private:
    void WatcherReadable();
    void ControllerReadable();
    void AppearTimedOut();
    // The awaited controller is read: says what it runs as.
    void SayRunningAs();
    // Reads the controllers present at the port, or stops reading when there
    // are none; a no-op when they are the ones read.
    void Reopen();
    void CloseReader();
    void Say(const QString& message);
    // The pad picture's paint: state, and the latch, which it then empties.
    void PaintPad(QPainter& painter, const GamepadState& state, const ButtonCtrl& map);

    Target Target_;
    std::string Port_;
    std::unique_ptr<GameControllerWatcher> Watcher_;
    std::unique_ptr<QSocketNotifier> WatcherNotifier_;
    std::unique_ptr<GamepadReader> Reader_;
    std::vector<std::unique_ptr<QSocketNotifier>> ReaderNotifiers_;
    QTimer AppearTimer_;
    bool Awaiting_ = false; // a run ended and its controller has not appeared yet
    std::optional<GamepadState> Shown_;
    std::vector<int> Highlighted_; // pad button indices whose number fields are highlighted
    ButtonSet Latched_;            // pressed at a frame since the pad picture's last paint
    int Wakeups_ = 0;
};

} // namespace vemo
