#pragma once

#include <array>
#include <cstdint>

class TovoHex;

// The button part of the parameter set: for each of the 16 pad buttons the
// button number (0..15) it is assigned to, and the two mode values chosen in
// the button-mapping window, SFX1 ("Directional Buttons") and SFX2 ("Stick
// Buttons"), each 1..4. The setters keep every value within its range; the
// map need not be a permutation.
class ButtonCtrl {
public:
    static constexpr int ButtonCount = 16;

    ButtonCtrl();

    // Map entry i = i for every button, SFX1 = SFX2 = 1.
    void SetDefaults();
    // Stores value at index when both lie within 0..15; otherwise does nothing.
    void SetButton(int index, int value);
    // Map entry at index, or -1 for an index outside 0..15.
    int GetButton(int index) const;
    // Selector 0 is SFX1, 1 is SFX2. Stores a value within 1..4 and returns 0;
    // otherwise changes nothing and returns -1.
    int SetSfx(int selector, int value);
    // SFX1 for selector 0, SFX2 for selector 1, -1 otherwise.
    int GetSfx(int selector) const;
    // Falls back to all defaults (SFX values included) at the first map entry
    // outside 0..15; a valid map is left alone.
    void CheckMap();

    // Record 0: the 16 map entries at start; record 1: SFX1, SFX2 at start + 16.
    void Pack(int start, TovoHex& buffer) const;

    std::array<std::int32_t, ButtonCount> Map{};
    std::int32_t SFX1 = 1;
    std::int32_t SFX2 = 1;
};
