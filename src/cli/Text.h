#pragma once

#include "platform/ShownText.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vemo::cli {

// "0547:2131"
std::string UsbIdText(unsigned vendor, unsigned product);

// A one-line picture of a 256-entry response table, one character for each
// eight entries (their mean), from low to high: Unicode block elements, or
// ASCII when unicode is false.
std::string Sparkline(const std::array<std::int32_t, 256>& table, bool unicode);

// Escaping of outside text for the terminal, and the cut of a long value: the
// core's (platform/ShownText.h), which the window's message list shares.
using vemo::EscapeControls;
using vemo::OneLine;
using vemo::Shortened;
using vemo::Shown;
using vemo::Utf8SequenceLength;

// Hex digits, upper case, appended to out.
void AppendHex2(std::string& out, unsigned value);
void AppendHex4(std::string& out, unsigned value);
// "0x1A3F"
std::string Hex4(unsigned value);

// "\"a\", \"b\" and \"c\"".
std::string JoinQuoted(const std::vector<std::string>& texts);

} // namespace vemo::cli
