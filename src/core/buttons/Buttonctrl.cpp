/*
 * Holds the button map and the two SFX modes, and packs them into two records for the adapter. Map
 * is public, so CheckMap is there for values that did not pass through SetButton.
 */
#include "buttons/Buttonctrl.h"

#include "hexbuffer/Tovohex.h"

namespace {
// Serves for indexes and values alike, as both run from 0 to 15.
bool IsButtonValue(int v) {
    return v >= 0 && v < ButtonCtrl::ButtonCount;
}
} // namespace

ButtonCtrl::ButtonCtrl() {
    SetDefaults();
}

void ButtonCtrl::SetDefaults() {
    SFX1 = 1;
    SFX2 = 1;
    for (int i = 0; i < ButtonCount; ++i)
        Map[static_cast<std::size_t>(i)] = i;
}

void ButtonCtrl::SetButton(int index, int value) {
    if (IsButtonValue(index) && IsButtonValue(value))
        Map[static_cast<std::size_t>(index)] = value;
}

int ButtonCtrl::GetButton(int index) const {
    return IsButtonValue(index) ? Map[static_cast<std::size_t>(index)] : -1;
}

int ButtonCtrl::SetSfx(int selector, int value) {
    if (value < 1 || value > 4)
        return -1;
    if (selector == 0)
        SFX1 = value;
    else if (selector == 1)
        SFX2 = value;
    else
        return -1;
    return 0;
}

int ButtonCtrl::GetSfx(int selector) const {
    if (selector == 0)
        return SFX1;
    if (selector == 1)
        return SFX2;
    return -1;
}

void ButtonCtrl::CheckMap() {
    for (auto v : Map) {
        if (!IsButtonValue(v)) {
            SetDefaults();
            return;
        }
    }
}

void ButtonCtrl::Pack(int start, TovoHex& buffer) const {
    HexLine& map = buffer.Write(0);
    map.ByteCount = ButtonCount;
    map.Address = start;
    map.RecordType = 0;
    // Only the low byte is stored: an entry of -1 would become 255, so a map set directly needs
    // CheckMap first.
    for (int i = 0; i < ButtonCount; ++i)
        map.Data[i] = static_cast<std::uint8_t>(Map[static_cast<std::size_t>(i)] & 0xFF);

    HexLine& modes = buffer.Write(1);
    modes.ByteCount = 2;
    // Right behind the 16 map bytes: a start of 0x1B00 gives 0x1B10.
    modes.Address = start + 16;
    modes.RecordType = 0;
    modes.Data[0] = static_cast<std::uint8_t>(SFX1 & 0xFF);
    modes.Data[1] = static_cast<std::uint8_t>(SFX2 & 0xFF);
}
