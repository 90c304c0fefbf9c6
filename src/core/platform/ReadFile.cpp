#include "platform/ReadFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vemo {

namespace {

[[noreturn]] void ThrowSystemError(int error) {
    throw EFileRead(std::strerror(error), error);
}

[[noreturn]] void ThrowTooLarge(std::size_t maxSize) {
    constexpr std::size_t MiB = 1024 * 1024;
    const std::string limit =
        maxSize % MiB == 0 ? std::to_string(maxSize / MiB) + " MiB" : std::to_string(maxSize) + " bytes";
    throw EFileRead("Larger than " + limit, EFBIG);
}

void CheckKind(const struct stat& st, std::size_t maxSize) {
    if (S_ISDIR(st.st_mode))
        ThrowSystemError(EISDIR);
    if (!S_ISREG(st.st_mode))
        throw EFileRead("Not a regular file", 0);
    if (static_cast<unsigned long long>(st.st_size) > maxSize)
        ThrowTooLarge(maxSize);
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int Get() const { return fd_; }

private:
    int fd_;
};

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

} // namespace

EFileRead::EFileRead(std::string reason, int error) : Exception(std::move(reason)), Error(error) {}

std::string ReadRegularFile(const std::filesystem::path& path, std::size_t maxSize) {
    // Looking first keeps the open away from what is no file: opening a
    // device can act on it by itself, and opening a pipe waits for a writer.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        ThrowSystemError(errno);
    CheckKind(st, maxSize);

    // O_NONBLOCK: should the name have become a pipe since, the open does not
    // wait; fstat below then turns it away.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0)
        ThrowSystemError(errno);
    if (::fstat(fd.Get(), &st) != 0)
        ThrowSystemError(errno);
    CheckKind(st, maxSize);
    if (const int flags = ::fcntl(fd.Get(), F_GETFL);
        flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        ThrowSystemError(errno);

    // The size the file has now, then whatever it grew to since; some files
    // (those of /proc) tell no size at all.
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t have = 0;
    while (have < text.size()) {
        const std::size_t n = ReadSome(fd.Get(), text.data() + have, text.size() - have);
        if (n == 0)
            break;
        have += n;
    }
    text.resize(have);
    char chunk[8192];
    while (const std::size_t n = ReadSome(fd.Get(), chunk, sizeof chunk)) {
        if (n > maxSize - text.size())
            ThrowTooLarge(maxSize);
        text.append(chunk, n);
    }
    return text;
}

} // namespace vemo
