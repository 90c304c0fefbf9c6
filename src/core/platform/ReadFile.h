#pragma once

#include "error/Exception.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vemo {

// The largest file the readers take: far beyond any settings, hex text or
// firmware file, small enough to hold in memory at once.
inline constexpr std::size_t MaxReadFileSize = 16 * 1024 * 1024;

// A file that ReadRegularFile does not read. The message is the reason
// ("No such file or directory", "Is a directory", "Not a regular file",
// "Larger than 16 MiB", ...); Error is the errno of the failed call, EISDIR
// for a folder, EFBIG for a file too large, 0 for any other kind of file
// that is not a regular one.
class EFileRead : public Exception {
public:
    EFileRead(std::string reason, int error);
    int Error = 0;
};

// Reads the regular file at path whole. Anything else (a folder, a pipe, a
// device, a socket) and a file of more than maxSize bytes throw EFileRead
// without a byte being read, so a reader neither waits on a pipe nor fills
// the memory with an endless device. The kind is checked before the file is
// opened and again on the open file.
std::string ReadRegularFile(const std::filesystem::path& path, std::size_t maxSize = MaxReadFileSize);

// The same for a file the caller has opened (for reading, blocking or not):
// what fstat says of fd is checked as above, and it is read from where it
// stands to its end. fd stays open.
std::string ReadRegularFile(int fd, std::size_t maxSize = MaxReadFileSize);

// Reads the same files as ReadRegularFile, with the same checks and
// failures, and hands the text's lines to take one by one as they come in,
// each split as TakeLine splits the whole text (see TextLines.h), without
// holding more of the file than a piece and its longest line. take returns
// false to stop the reading there. A failure may come after lines were
// handed over: a file that cannot be read to its end, or that grows past
// maxSize while it is read.
void ReadRegularFileLines(const std::filesystem::path& path,
                          const std::function<bool(std::string_view)>& take,
                          std::size_t maxSize = MaxReadFileSize);

} // namespace vemo
