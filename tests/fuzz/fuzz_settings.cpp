// The settings parser on any text. Beyond the sanitizers it checks that the
// models stay within their ranges once the actions are applied, and that what
// the save writes from them reads back to the same text.
#include "parameters/ParameterSet.h"
#include "settings/Saveman.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using vemo::ParameterSet;

void Check(bool condition) {
    if (!condition)
        std::abort();
}

void CheckRanges(const ParameterSet& m) {
    for (const AxisCtrl* axis : {&m.X1, &m.Y1, &m.X2, &m.Y2}) {
        Check(axis->Par1 >= 0 && axis->Par1 <= 100);
        Check(axis->Par2 >= 0 && axis->Par2 <= 30);
        for (int v : axis->Table)
            Check(v >= 0 && v <= 255);
    }
    for (int i = 0; i < ButtonCtrl::ButtonCount; ++i)
        Check(m.Buttons.GetButton(i) >= 0 && m.Buttons.GetButton(i) <= 15);
    Check(m.Buttons.GetSfx(0) >= 1 && m.Buttons.GetSfx(0) <= 4);
    Check(m.Buttons.GetSfx(1) >= 1 && m.Buttons.GetSfx(1) <= 4);
    Check(m.Controller.GetType() == 1 || m.Controller.GetType() == 2);
    Check(m.FirmwareIndex >= -1 && m.FirmwareIndex <= 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ParsedSettings parsed = ParseSettings(text);
    if (parsed.Stop)
        Check(parsed.Stop->Line >= 1 && parsed.Stop->Line <= size);

    ParameterSet loaded;
    ApplySettings(parsed.Actions, loaded);
    CheckRanges(loaded);

    const std::string saved = FormatSettings(loaded);
    const ParsedSettings again = ParseSettings(saved);
    Check(!again.Stop);
    ParameterSet reloaded;
    ApplySettings(again.Actions, reloaded);
    Check(FormatSettings(reloaded) == saved);
    return 0;
}
