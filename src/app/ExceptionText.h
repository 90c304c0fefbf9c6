#pragma once

#include <string>
#include <string_view>

namespace vemo {

// The application's title as the platform makes it from the program file's
// name: cut at the first "." and every letter after the first in lower case
// ("VEMO.EXE" gives "Vemo", "vemo" stays "vemo"). Any directory part of the
// name is dropped first.
std::string ApplicationTitle(std::string_view programFileName);

// The text the exception display shows for a message: "." is appended when
// the last character's code lies above that of "." (letters, digits, ":",
// "?", ...); a message ending in ".", "!", ",", "-", ")", a blank or any
// other lower code, and the empty message, stay as they are.
std::string ExceptionDisplayText(std::string message);

} // namespace vemo
