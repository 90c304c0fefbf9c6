#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vemo {

// Text from outside - a file or folder name, a settings file's lines, a name
// from the command line, sysfs, a device's string descriptors or evdev name -
// as a line of human-readable output shows it. The command-line tool and the
// window's message list both go through these; JSON output keeps the text as
// it is and escapes it as JSON does.

// Length of the well-formed UTF-8 sequence at text[i], or 0 when the byte
// there does not start one (overlong forms, surrogates and values past
// U+10FFFF are not well formed).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i);

// Text as it is safe to print on a terminal: every control character written
// as \n, \r or \t for a line end, carriage return or tab, else as \xNN, its
// bytes in lower-case hex (ESC as \x1b): C0
// and DEL, and the C1 controls U+0080 to U+009F. A byte 0x80 to 0x9F that is
// no part of a UTF-8 character is one too (a C1 control to an 8-bit
// terminal), and so is every such byte when the terminal does not take
// UTF-8 (unicode false). Everything else stays as it is, a backslash too, and
// line ends when keepLineEnds. Escaping what was escaped changes nothing.
// Returns text itself when nothing needs escaping.
std::string_view EscapeControls(std::string_view text, bool unicode, bool keepLineEnds, std::string& storage);
std::string EscapeControls(std::string_view text, bool unicode, bool keepLineEnds = false);

// The longest outside value, in characters, that a message shows whole: a
// longer one (a script's runaway variable given as --device, a file name of
// thousands of characters) shows its start and "...".
inline constexpr std::size_t ShownValueLimit = 200;

// value itself, or its first limit characters followed by "..." when it has
// more. The cut falls between UTF-8 characters; a byte that is no part of
// one counts as a character.
std::string Shortened(std::string_view value, std::size_t limit = ShownValueLimit);

// Shortened(value) in double quotes, as messages name a file: "\"a.cfg\"".
std::string QuotedShortened(std::string_view value);

// text on one line: every control character escaped, line ends too, as for
// a UTF-8 terminal (the command-line tool's printer escapes what an 8-bit
// terminal needs besides).
std::string OneLine(std::string_view text);

// An outside value as a line shows it: Shortened, then on one line. For a
// value put into text of many lines, whose own line ends stay.
std::string Shown(std::string_view value);

} // namespace vemo
