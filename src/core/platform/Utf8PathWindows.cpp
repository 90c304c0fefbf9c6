// File names on Windows: UTF-16 paths, UTF-8 text.
#include "platform/Utf8Path.h"

namespace vemo {

std::filesystem::path PathOfUtf8(const std::string& name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string Utf8OfPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace vemo
