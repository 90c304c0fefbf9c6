/*
 * Puts the settings text on disk and gets it back, with no knowledge of the format itself. Both
 * directions turn the file layer's own exceptions into ones of Reason::Settings that name the
 * file.
 */
#include "settings/Saveman.h"

#include "parameters/ParameterSet.h"
#include "platform/ReadFile.h"
#include "platform/ShownText.h"
#include "platform/Utf8Path.h"
#include "settings/SettingsFormat.h"

namespace {} // namespace

void SaveSettings(const std::string& fileName, const vemo::ParameterSet& parameters,
                  const FileWriter& writer) {
    // Formatted before the file is touched, so a failure here cannot affect it.
    const std::string text = FormatSettings(parameters);
    try {
        FileSave(fileName, text, writer);
    } catch (const vemo::EFileSave& e) {
        throw Exception("Cannot save settings file " + vemo::QuotedShortened(fileName) + ": " + e.Message(),
                        Reason::Settings);
    }
}

void SaveSettings(const std::string& fileName, const AxisCtrl& axisX1, const AxisCtrl& axisX2,
                  const AxisCtrl& axisY1, const AxisCtrl& axisY2, const ButtonCtrl& buttonMap,
                  const CtrlCtrl& controllerType, int firmwareIndex, const FileWriter& writer) {
    // The axes change places here: all four have one type, so the compiler would not notice a
    // mix-up.
    SaveSettings(fileName,
                 vemo::ParameterSet{axisX1, axisY1, axisX2, axisY2, buttonMap, controllerType, firmwareIndex},
                 writer);
}

std::string ReadSettingsFile(const std::string& fileName) {
    try {
        return vemo::ReadRegularFile(vemo::PathOfUtf8(fileName));
    } catch (const vemo::EFileRead& e) {
        throw Exception("Cannot read settings file " + vemo::QuotedShortened(fileName) + ": " + e.Message(),
                        Reason::Settings);
    }
}
