// File names on Linux: bytes, whatever their encoding.
#include "platform/Utf8Path.h"

namespace vemo {

std::filesystem::path PathOfUtf8(const std::string& name) {
    return name;
}

std::string Utf8OfPath(const std::filesystem::path& path) {
    return path.string();
}

} // namespace vemo
