#pragma once

#include <optional>
#include <string>
#include <vector>

// What the program does with its command line before it opens a window: the
// options of its own, and whether there is a display to open one on.
namespace vemo {

// The text of "vemo --help".
std::string UsageText(const std::string& version);

// The first option of the program's own in the arguments (the program's name
// not among them), or none: "--help" ("-h") or "--version". The options of
// the toolkit, and anything else, are left to the toolkit.
std::optional<std::string> OwnOption(const std::vector<std::string>& arguments);

// The first argument that reads as an option (it starts with '-') and is
// neither the program's own nor one of the Qt toolkit's, or none. The value
// that follows a toolkit option taking one ("-style Fusion") is no option.
std::optional<std::string> UnknownOption(const std::vector<std::string>& arguments);

// Why no window can be opened, or none when there may be a display: no
// platform chosen (QT_QPA_PLATFORM or "-platform") and neither DISPLAY nor
// WAYLAND_DISPLAY set. getenv reads the environment.
std::optional<std::string> NoDisplayReason(const std::vector<std::string>& arguments,
                                           const char* (*getenv)(const char*));

} // namespace vemo
