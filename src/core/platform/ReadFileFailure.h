#pragma once

// The failures of the readers' file reading, on every system.
#include "platform/ReadFile.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace vemo {

[[noreturn]] inline void ThrowSystemError(int error) {
    throw EFileRead(std::strerror(error), error);
}

[[noreturn]] inline void ThrowTooLarge(std::size_t maxSize) {
    constexpr std::size_t MiB = 1024 * 1024;
    const std::string limit =
        maxSize % MiB == 0 ? std::to_string(maxSize / MiB) + " MiB" : std::to_string(maxSize) + " bytes";
    throw EFileRead("Larger than " + limit, EFBIG);
}

} // namespace vemo
