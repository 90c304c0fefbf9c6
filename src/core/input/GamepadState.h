#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct input_event;

namespace vemo {

// The four axes a VEMO adapter's game controller reports, as the curve
// previews and the pad picture name them.
enum class Axis { X1, Y1, X2, Y2 };
inline constexpr std::size_t AxisCount = 4;
inline constexpr std::array<Axis, AxisCount> AllAxes = {Axis::X1, Axis::Y1, Axis::X2, Axis::Y2};

// "X1", "Y1", "X2", "Y2".
const char* AxisName(Axis axis);

// An event as a node delivers it (time left 0): type, code and value.
input_event MakeInputEvent(unsigned type, unsigned code, int value);

// raw on an axis that runs from minimum to maximum, scaled to 0..255 and
// rounded to the nearest (halves up), so that it compares with a curve
// table's entries. raw outside the range counts as the end it passed; an axis
// whose maximum is not above its minimum reads 0.
int NormaliseAxis(int raw, int minimum, int maximum);

// Button number n (1..16) is key code BTN_TRIGGER + n - 1, as Linux numbers a
// HID joystick's buttons 1..16 (BTN_TRIGGER .. BTN_DEAD).
inline constexpr int ButtonCount = 16;
inline constexpr unsigned FirstButtonCode = 0x120; // BTN_TRIGGER
// The key code of button number (1..16); 0 for any other number.
constexpr unsigned ButtonKeyCode(int number) {
    return number >= 1 && number <= ButtonCount ? FirstButtonCode + static_cast<unsigned>(number) - 1 : 0;
}
// The button number (1..16) of a key code; 0 for a key that is no button.
constexpr int ButtonNumber(unsigned code) {
    return code >= FirstButtonCode && code < FirstButtonCode + ButtonCount
               ? static_cast<int>(code - FirstButtonCode) + 1
               : 0;
}

// libevdev's name of a key code ("BTN_TRIGGER", "KEY_A"), or "KEY_0x%03x"
// for a code it has no name for.
std::string KeyName(unsigned code);
// libevdev's name of an absolute axis code ("ABS_X", "ABS_THROTTLE"), or
// "ABS_0x%02x" for a code it has no name for.
std::string AbsName(unsigned code);

// A set of button numbers 1..16.
class ButtonSet {
public:
    bool Contains(int number) const;
    // Adds or takes out number; other numbers are ignored.
    void Set(int number, bool pressed);
    bool Empty() const { return Bits_ == 0; }
    std::size_t Size() const;
    // The numbers in the set, ascending.
    std::vector<int> Numbers() const;
    // Bit n - 1 stands for number n.
    std::uint16_t Bits() const { return Bits_; }

    ButtonSet& operator|=(const ButtonSet& other) {
        Bits_ |= other.Bits_;
        return *this;
    }
    bool operator==(const ButtonSet&) const = default;

private:
    std::uint16_t Bits_ = 0;
};

// One axis as read: the evdev code it comes from, its raw value and that
// value normalised to 0..255.
struct AxisReading {
    unsigned Code = 0; // ABS_*
    int Raw = 0;
    int Value = 0;

    bool operator==(const AxisReading&) const = default;
};

// What the adapter's game controller(s) showed at the last complete frame.
struct GamepadState {
    // X1, Y1, X2, Y2; an axis the controllers lack is empty.
    std::array<std::optional<AxisReading>, AxisCount> Axes;
    // The pressed buttons 1..16, of either controller.
    ButtonSet Buttons;
    // Pressed keys that are no button 1..16, by code, ascending.
    std::vector<unsigned> OtherKeys;

    const std::optional<AxisReading>& operator[](Axis axis) const {
        return Axes[static_cast<std::size_t>(axis)];
    }
    // OtherKeys by name (KeyName), in the same order.
    std::vector<std::string> OtherKeyNames() const;

    bool operator==(const GamepadState&) const = default;
};

// Where one of the four axes is read: controller 0 (the first at the port) or
// 1 (the second), and the evdev code.
struct AxisSource {
    std::size_t Controller = 0;
    unsigned Code = 0;

    bool operator==(const AxisSource&) const = default;
};
using AxisMapping = std::array<std::optional<AxisSource>, AxisCount>;

// The mapping for the controllers at a port, given each controller's absolute
// axis codes (first controller, then the second; later ones are not looked
// at). The table it follows is in GamepadState.cpp.
AxisMapping MapAxes(const std::vector<std::vector<unsigned>>& absoluteAxes);

// The frame logic, without a device: takes each controller's events in the
// order they were read and publishes the state at each SYN_REPORT, so that a
// half frame is never seen. Events of one controller do not touch the other's
// half frame.
class GamepadTracker {
public:
    // An absolute axis and its current value.
    struct AbsAxis {
        unsigned Code = 0;
        int Minimum = 0;
        int Maximum = 0;
        int Value = 0;
    };
    // A controller as it is when reading starts.
    struct Controller {
        std::vector<AbsAxis> Axes;
        std::vector<unsigned> PressedKeys;
    };

    // controllers: the first, then the second, as in MapAxes. Their current
    // values are the first published state.
    explicit GamepadTracker(const std::vector<Controller>& controllers);

    // Takes one event of controller (an index into the controllers given).
    // Returns true when the event completed a frame (SYN_REPORT) and the
    // published state changed with it.
    bool Apply(std::size_t controller, const input_event& event);
    // Publishes what the controller's events so far made, as a complete
    // frame: after a resynchronisation, whose events give the device's state
    // but need not end in a SYN_REPORT. Returns true when the state changed.
    bool Commit(std::size_t controller);

    const GamepadState& State() const { return State_; }
    const AxisMapping& Mapping() const { return Mapping_; }

private:
    // One controller's part of a frame.
    struct Frame {
        std::array<int, AxisCount> Raw{}; // for the axes mapped to this controller
        ButtonSet Buttons;
        std::vector<unsigned> OtherKeys; // ascending
    };
    struct Source {
        Frame Pending;   // every event read so far
        Frame Published; // up to the last SYN_REPORT
        // The axis slot (index into Axes) each ABS code feeds; -1 for none.
        std::array<std::int8_t, 64> SlotOfCode;
    };
    struct Range {
        int Minimum = 0;
        int Maximum = 0;
    };

    bool Publish();

    AxisMapping Mapping_;
    std::array<Range, AxisCount> Ranges_{};
    std::vector<Source> Sources_;
    GamepadState State_;
};

} // namespace vemo
