#include "input/GamepadState.h"

#include <libevdev/libevdev.h>
#include <linux/input.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>

namespace vemo {

namespace {

// The axis mapping, in one table. For each of the four axes: where it is read
// when the port has one game controller, and where when it has a second one.
//
//   axis   one controller at the port        a second controller at the port
//   X1     first's ABS_X                     first's ABS_X
//   Y1     first's ABS_Y                     first's ABS_Y
//   X2     first's 1st further axis          second's ABS_X
//   Y2     first's 2nd further axis          second's ABS_Y
//
// A controller's further axes are its absolute axes other than ABS_X and
// ABS_Y, in code order: ABS_Z and ABS_RZ on a pad that has those two,
// ABS_THROTTLE and ABS_RUDDER on one that has those. An axis whose source the
// controller lacks is left out; a second controller's further axes and every
// controller after the second are not read.
struct RuleSource {
    std::size_t Controller;
    unsigned Code; // an ABS_ code, unless Further is set
    int Further;   // n: the controller's n-th further axis (0-based); -1: Code
};
struct AxisRule {
    Axis Target;
    RuleSource OneController;
    RuleSource TwoControllers;
};
constexpr AxisRule AxisTable[AxisCount] = {
    {Axis::X1, {0, ABS_X, -1}, {0, ABS_X, -1}},
    {Axis::Y1, {0, ABS_Y, -1}, {0, ABS_Y, -1}},
    {Axis::X2, {0, 0, 0}, {1, ABS_X, -1}},
    {Axis::Y2, {0, 0, 1}, {1, ABS_Y, -1}},
};

// Inserts or removes code in an ascending list.
void SetKey(std::vector<unsigned>& keys, unsigned code, bool pressed) {
    const auto at = std::lower_bound(keys.begin(), keys.end(), code);
    const bool present = at != keys.end() && *at == code;
    if (pressed && !present) {
        keys.insert(at, code);
    } else if (!pressed && present) {
        keys.erase(at);
    }
}

} // namespace

input_event MakeInputEvent(unsigned type, unsigned code, int value) {
    input_event event{};
    event.type = static_cast<__u16>(type);
    event.code = static_cast<__u16>(code);
    event.value = value;
    return event;
}

const char* AxisName(Axis axis) {
    switch (axis) {
    case Axis::X1:
        return "X1";
    case Axis::Y1:
        return "Y1";
    case Axis::X2:
        return "X2";
    case Axis::Y2:
        return "Y2";
    }
    return "";
}

int NormaliseAxis(int raw, int minimum, int maximum) {
    if (maximum <= minimum) {
        return 0;
    }
    const std::int64_t span = std::int64_t{maximum} - minimum;
    const std::int64_t offset = std::clamp<std::int64_t>(std::int64_t{raw} - minimum, 0, span);
    // round(offset * 255 / span), halves up, in integers.
    return static_cast<int>((offset * 255 * 2 + span) / (span * 2));
}

namespace {

// libevdev's name of an event code of type, else the code in hex by format.
std::string EventCodeName(unsigned type, unsigned code, const char* format) {
    if (const char* name = libevdev_event_code_get_name(type, code)) {
        return name;
    }
    char text[16];
    std::snprintf(text, sizeof text, format, code);
    return text;
}

} // namespace

std::string KeyName(unsigned code) {
    return EventCodeName(EV_KEY, code, "KEY_0x%03x");
}

std::string AbsName(unsigned code) {
    return EventCodeName(EV_ABS, code, "ABS_0x%02x");
}

bool ButtonSet::Contains(int number) const {
    return number >= 1 && number <= ButtonCount && (Bits_ >> (number - 1) & 1U) != 0;
}

void ButtonSet::Set(int number, bool pressed) {
    if (number < 1 || number > ButtonCount) {
        return;
    }
    const auto bit = static_cast<std::uint16_t>(1U << (number - 1));
    Bits_ = static_cast<std::uint16_t>(pressed ? Bits_ | bit : Bits_ & ~bit);
}

std::size_t ButtonSet::Size() const {
    return static_cast<std::size_t>(std::popcount(Bits_));
}

std::vector<int> ButtonSet::Numbers() const {
    std::vector<int> numbers;
    for (int number = 1; number <= ButtonCount; ++number) {
        if (Contains(number)) {
            numbers.push_back(number);
        }
    }
    return numbers;
}

std::vector<std::string> GamepadState::OtherKeyNames() const {
    std::vector<std::string> names;
    names.reserve(OtherKeys.size());
    for (unsigned code : OtherKeys) {
        names.push_back(KeyName(code));
    }
    return names;
}

AxisMapping MapAxes(const std::vector<std::vector<unsigned>>& absoluteAxes) {
    AxisMapping mapping;
    if (absoluteAxes.empty()) {
        return mapping;
    }
    const bool two = absoluteAxes.size() >= 2;
    for (const AxisRule& rule : AxisTable) {
        const RuleSource& source = two ? rule.TwoControllers : rule.OneController;
        std::vector<unsigned> codes = absoluteAxes[source.Controller];
        std::sort(codes.begin(), codes.end());
        codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
        std::optional<unsigned> code;
        if (source.Further < 0) {
            if (std::binary_search(codes.begin(), codes.end(), source.Code)) {
                code = source.Code;
            }
        } else {
            std::erase_if(codes, [](unsigned c) { return c == ABS_X || c == ABS_Y; });
            if (static_cast<std::size_t>(source.Further) < codes.size()) {
                code = codes[static_cast<std::size_t>(source.Further)];
            }
        }
        if (code) {
            mapping[static_cast<std::size_t>(rule.Target)] = AxisSource{source.Controller, *code};
        }
    }
    return mapping;
}

GamepadTracker::GamepadTracker(const std::vector<Controller>& controllers) {
    const std::size_t used = std::min<std::size_t>(controllers.size(), 2);
    std::vector<std::vector<unsigned>> codes(used);
    for (std::size_t c = 0; c < used; ++c) {
        for (const AbsAxis& axis : controllers[c].Axes) {
            codes[c].push_back(axis.Code);
        }
    }
    Mapping_ = MapAxes(codes);

    Sources_.resize(used);
    for (std::size_t c = 0; c < used; ++c) {
        Source& source = Sources_[c];
        source.SlotOfCode.fill(-1);
        for (std::size_t slot = 0; slot < AxisCount; ++slot) {
            const auto& from = Mapping_[slot];
            if (!from || from->Controller != c) {
                continue;
            }
            for (const AbsAxis& axis : controllers[c].Axes) {
                if (axis.Code == from->Code) {
                    Ranges_[slot] = {axis.Minimum, axis.Maximum};
                    source.Pending.Raw[slot] = axis.Value;
                }
            }
            if (from->Code < source.SlotOfCode.size()) {
                source.SlotOfCode[from->Code] = static_cast<std::int8_t>(slot);
            }
        }
        for (unsigned key : controllers[c].PressedKeys) {
            if (const int number = ButtonNumber(key)) {
                source.Pending.Buttons.Set(number, true);
            } else {
                SetKey(source.Pending.OtherKeys, key, true);
            }
        }
        source.Published = source.Pending;
    }
    Publish();
}

bool GamepadTracker::Apply(std::size_t controller, const input_event& event) {
    if (controller >= Sources_.size()) {
        return false;
    }
    Source& source = Sources_[controller];
    switch (event.type) {
    case EV_ABS:
        if (event.code < source.SlotOfCode.size()) {
            if (const int slot = source.SlotOfCode[event.code]; slot >= 0) {
                source.Pending.Raw[static_cast<std::size_t>(slot)] = event.value;
            }
        }
        return false;
    case EV_KEY:
        // 0 releases, 1 presses, 2 repeats a press.
        if (const int number = ButtonNumber(event.code)) {
            source.Pending.Buttons.Set(number, event.value != 0);
        } else {
            SetKey(source.Pending.OtherKeys, event.code, event.value != 0);
        }
        return false;
    case EV_SYN:
        return event.code == SYN_REPORT && Commit(controller);
    default:
        return false;
    }
}

bool GamepadTracker::Commit(std::size_t controller) {
    if (controller >= Sources_.size()) {
        return false;
    }
    Source& source = Sources_[controller];
    source.Published = source.Pending;
    return Publish();
}

bool GamepadTracker::Publish() {
    GamepadState state;
    for (std::size_t slot = 0; slot < AxisCount; ++slot) {
        if (const auto& from = Mapping_[slot]) {
            const int raw = Sources_[from->Controller].Published.Raw[slot];
            state.Axes[slot] = AxisReading{from->Code, raw,
                                           NormaliseAxis(raw, Ranges_[slot].Minimum, Ranges_[slot].Maximum)};
        }
    }
    for (const Source& source : Sources_) {
        state.Buttons |= source.Published.Buttons;
        for (unsigned key : source.Published.OtherKeys) {
            SetKey(state.OtherKeys, key, true);
        }
    }
    if (state == State_) {
        return false;
    }
    State_ = std::move(state);
    return true;
}

} // namespace vemo
