#include "platform/ReadFile.h"

#include "platform/ReadFileFailure.h"
#include "platform/TextLines.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vemo {

namespace {

void CheckKind(const struct stat& st, std::size_t maxSize) {
    if (S_ISDIR(st.st_mode))
        ThrowSystemError(EISDIR);
    if (!S_ISREG(st.st_mode))
        throw EFileRead("Not a regular file", 0);
    if (static_cast<unsigned long long>(st.st_size) > maxSize)
        ThrowTooLarge(maxSize);
}

// One read() into data; repeated when interrupted. Returns the count, 0 at
// the end of the file.
std::size_t ReadSome(int fd, char* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, data, size);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            ThrowSystemError(errno);
    }
}

// Opens the regular file at path for reading, after the checks of
// ReadRegularFile; st gets what fstat says of the open file.
int OpenRegularFile(const std::filesystem::path& path, std::size_t maxSize, struct stat& st) {
    // Looking first keeps the open away from what is no file: opening a
    // device can act on it by itself, and opening a pipe waits for a writer.
    if (::stat(path.c_str(), &st) != 0)
        ThrowSystemError(errno);
    CheckKind(st, maxSize);

    // O_NONBLOCK: should the name have become a pipe since, the open does not
    // wait; fstat below then turns it away.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd)
        ThrowSystemError(errno);
    if (::fstat(fd.Get(), &st) != 0)
        ThrowSystemError(errno);
    CheckKind(st, maxSize);
    if (const int flags = ::fcntl(fd.Get(), F_GETFL);
        flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        ThrowSystemError(errno);
    return fd.Release();
}

// Reads the open regular file fd whole; st is what fstat said of it.
std::string ReadOpenFile(int fd, const struct stat& st, std::size_t maxSize) {
    // The size the file has now, then whatever it grew to since; some files
    // (those of /proc) tell no size at all.
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t have = 0;
    while (have < text.size()) {
        const std::size_t n = ReadSome(fd, text.data() + have, text.size() - have);
        if (n == 0)
            break;
        have += n;
    }
    text.resize(have);
    char chunk[8192];
    while (const std::size_t n = ReadSome(fd, chunk, sizeof chunk)) {
        if (n > maxSize - text.size())
            ThrowTooLarge(maxSize);
        text.append(chunk, n);
    }
    return text;
}

} // namespace

EFileRead::EFileRead(std::string reason, int error)
    : Exception(std::move(reason), Reason::File), Error(error) {}

std::string ReadRegularFile(const std::filesystem::path& path, std::size_t maxSize) {
    struct stat st {};
    const UniqueFd fd(OpenRegularFile(path, maxSize, st));
    return ReadOpenFile(fd.Get(), st, maxSize);
}

std::string ReadRegularFile(int fd, std::size_t maxSize) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        ThrowSystemError(errno);
    CheckKind(st, maxSize);
    return ReadOpenFile(fd, st, maxSize);
}

void ReadRegularFileLines(const std::filesystem::path& path,
                          const std::function<bool(std::string_view)>& take, std::size_t maxSize) {
    struct stat st {};
    const UniqueFd fd(OpenRegularFile(path, maxSize, st));

    // piece[0, have) holds what was read and not handed over yet: the start
    // of a line whose end has not come in.
    constexpr std::size_t PieceSize = 64 * 1024;
    std::string piece(std::clamp<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, 4096, PieceSize),
                      '\0');
    std::size_t have = 0;
    std::size_t total = 0;
    for (;;) {
        if (have == piece.size())
            piece.resize(piece.size() * 2); // a line longer than the piece
        const std::size_t n = ReadSome(fd.Get(), piece.data() + have, piece.size() - have);
        if (n == 0)
            break;
        if (n > maxSize - total)
            ThrowTooLarge(maxSize);
        total += n;
        have += n;
        // What came before this read holds no line end: all of its lines
        // were handed over.
        const std::size_t lastEnd = std::string_view(piece.data(), have).rfind('\n');
        if (lastEnd == std::string_view::npos)
            continue;
        std::string_view complete(piece.data(), lastEnd + 1);
        while (!complete.empty())
            if (!take(TakeLine(complete)))
                return;
        have -= lastEnd + 1;
        std::memmove(piece.data(), piece.data() + lastEnd + 1, have);
    }
    if (have > 0) {
        std::string_view last(piece.data(), have);
        take(TakeLine(last));
    }
}

} // namespace vemo
