// The settings parser and load on any text. Beyond the sanitizers it checks
// that the load gives what applying the parsed actions gives, that the models
// stay within their ranges, and that what the save writes from them reads back
// to the same text.
#include "firmware/FirmwareChoice.h"
#include "parameters/ParameterSet.h"
#include "settings/SettingsFormat.h"
#include "settings/SettingsLoad.h"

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
        Check(!axis->Calibration || !CalibrationProblem(*axis->Calibration));
    }
    for (int i = 0; i < ButtonCtrl::ButtonCount; ++i)
        Check(m.Buttons.GetButton(i) >= 0 && m.Buttons.GetButton(i) <= 15);
    Check(m.Buttons.GetSfx(0) >= 1 && m.Buttons.GetSfx(0) <= 4);
    Check(m.Buttons.GetSfx(1) >= 1 && m.Buttons.GetSfx(1) <= 4);
    Check(m.Controller.GetType() == 1 || m.Controller.GetType() == 2);
    Check(m.FirmwareIndex >= -1 && m.FirmwareIndex <= vemo::DefaultFirmwareIndex);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ParsedSettings parsed = ParseSettings(text);
    if (parsed.Stop)
        Check(parsed.Stop->Line >= 1 && parsed.Stop->Line <= size);

    ParameterSet listed;
    ApplySettings(parsed.Actions, listed);
    SettingsLoadOptions options;
    options.Notes = true;
    const LoadedParameterSet loaded = LoadParameterSet("fuzz.cfg", text, options);
    Check(loaded.Stop == parsed.Stop && loaded.Notes == parsed.Notes);
    Check(loaded.SettingLines == parsed.Actions.size());
    CheckRanges(loaded.Parameters);

    const std::string saved = FormatSettings(loaded.Parameters);
    Check(FormatSettings(listed) == saved && listed.X1.Table == loaded.Parameters.X1.Table &&
          listed.Y2.Table == loaded.Parameters.Y2.Table &&
          listed.X1.PackedTable() == loaded.Parameters.X1.PackedTable());
    const LoadedParameterSet again = LoadParameterSet("fuzz.cfg", saved, options);
    Check(!again.Stop && again.Notes.empty());
    Check(FormatSettings(again.Parameters) == saved);
    return 0;
}
