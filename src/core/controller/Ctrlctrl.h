#pragma once

#include <cstdint>

class TovoHex;

// Which controller hangs on the adapter: 1 the PSX Dual Shock pad, 2 the
// adapter's potentiometer interface ("VEMO Potis"). Any other value given to
// SetType becomes 1.
class CtrlCtrl {
public:
    static constexpr int DualShock = 1;
    static constexpr int Potis = 2;

    void SetType(int value) { Type = (value == DualShock || value == Potis) ? value : DualShock; }
    int GetType() const { return Type; }

    // Record 0: one byte, the type's low byte, at start.
    void Pack(int start, TovoHex& buffer) const;

    std::int32_t Type = DualShock;
};
