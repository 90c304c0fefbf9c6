#pragma once

#include <filesystem>
#include <string>

namespace vemo {

// A file name given as text (a command line's word, a line of a file) as the
// path to open, and a path as text for messages and output. On Linux a name
// is its bytes, as they are both ways. On Windows the text is UTF-8 and the
// path UTF-16: a std::string would become a path through the C runtime's
// code page there, which turns every non-ASCII character into another or
// fails.
std::filesystem::path PathOfUtf8(const std::string& name);
std::string Utf8OfPath(const std::filesystem::path& path);

} // namespace vemo
