#pragma once

#include <string_view>

namespace vemo {

// Takes the first line off text and gives it without its line end. LF ends a
// line and a CR right before it is dropped, so LF and CR LF files read alike;
// a last line without a line end counts too. Every reader of the program's
// text files (settings, hex text, firmware) splits its text this way, each
// line whole whatever its length.
inline std::string_view TakeLine(std::string_view& text) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

} // namespace vemo
