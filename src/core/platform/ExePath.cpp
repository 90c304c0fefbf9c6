#include "platform/ExePath.h"

#include <system_error>

namespace vemo {

std::filesystem::path ExecutableDirectory() {
    // Linux: the kernel keeps the executable's path as this link.
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    return exe.parent_path();
}

} // namespace vemo
