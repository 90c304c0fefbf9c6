#pragma once

#include "firmware/FirmwareCheck.h"

#include <optional>
#include <string>

namespace vemo::cli {

// The firmware choice --firmware names: "Sliders" and "2nd Joystick" as
// written (case and blanks included), "default" the default choice (the
// empty text); none for anything else.
std::optional<std::string> FirmwareOptionChoice(const std::string& text);
// What --firmware takes, for its usage error: "\"Sliders\", \"2nd Joystick\" or \"default\"".
std::string FirmwareOptionValues();

class JsonWriter;

// One firmware choice's line(s) of `list`: "  "Sliders": vemo2_1.hex in
// /folder: 12 records, ..." or "... not found (looked in ...)".
void AppendFirmware(std::string& out, const FirmwareCheck& check);
// The same as one JSON object.
void WriteFirmware(JsonWriter& json, const FirmwareCheck& check);

} // namespace vemo::cli
