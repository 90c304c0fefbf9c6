#pragma once

#include <string>

namespace vemo::test {

// A value as a line of a umockdev device record holds it: LF and CR (and the
// backslash that escapes them) escaped, since umockdev takes a raw one for
// the end of the line. umockdev turns the escapes of an attribute (A:) back
// into the characters; a property (E:) keeps them, as udev's database does.
inline std::string RecordValue(const std::string& value) {
    std::string escaped;
    for (const char c : value) {
        if (c == '\n')
            escaped += "\\n";
        else if (c == '\r')
            escaped += "\\r";
        else if (c == '\\')
            escaped += "\\\\";
        else
            escaped += c;
    }
    return escaped;
}

} // namespace vemo::test
