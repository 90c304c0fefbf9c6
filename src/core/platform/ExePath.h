#pragma once

#include <filesystem>

namespace vemo {

// The directory that holds the running executable, or an empty path when the
// system does not tell it.
std::filesystem::path ExecutableDirectory();

} // namespace vemo
