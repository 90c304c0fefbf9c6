#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vemo::cli {

// "0547:2131"
std::string UsbIdText(unsigned vendor, unsigned product);

// A one-line picture of a 256-entry response table, one character for each
// eight entries (their mean), from low to high: Unicode block elements, or
// ASCII when unicode is false.
std::string Sparkline(const std::array<std::int32_t, 256>& table, bool unicode);

// Length of the well-formed UTF-8 sequence at text[i], or 0 when the byte
// there does not start one (overlong forms, surrogates and values past
// U+10FFFF are not well formed).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i);

// Text from outside (file names, a settings file's lines, sysfs, a device's
// string descriptors) as it is safe to print on a terminal: every control
// character written as \xNN, its bytes in lower-case hex (ESC as \x1b): C0
// and DEL, and the C1 controls U+0080 to U+009F. A byte 0x80 to 0x9F that is
// no part of a UTF-8 character is one too (a C1 control to an 8-bit
// terminal), and so is every such byte when the terminal does not take
// UTF-8 (unicode false). Everything else stays as it is, line ends too when
// keepLineEnds. Returns text itself when nothing needs escaping.
std::string_view EscapeControls(std::string_view text, bool unicode, bool keepLineEnds, std::string& storage);
std::string EscapeControls(std::string_view text, bool unicode, bool keepLineEnds = false);

// Hex digits, upper case, appended to out.
void AppendHex2(std::string& out, unsigned value);
void AppendHex4(std::string& out, unsigned value);
// "0x1A3F"
std::string Hex4(unsigned value);

} // namespace vemo::cli
