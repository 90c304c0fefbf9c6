// The readers' file reading on Windows: a regular file of at most maxSize
// bytes, opened in binary mode (no "\r\n" turned into "\n" on the way: the
// readers take both line ends themselves).
#include "platform/ReadFile.h"

#include "platform/ReadFileFailure.h"
#include "platform/TextLines.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace vemo {

namespace {

// The open file, closed on destruction.
struct OpenFile {
    int Fd = -1;
    ~OpenFile() {
        // Fd is still negative when _wopen failed, and then there is nothing to close.
        if (Fd >= 0)
            _close(Fd);
    }
};

// Both ReadRegularFile overloads end here, so kind and size are judged on the open descriptor
// itself. Reads from where fd stands and leaves closing it to the caller.
std::string ReadOpen(int fd, std::size_t maxSize) {
    struct _stat64 st {};
    if (_fstat64(fd, &st) != 0)
        ThrowSystemError(errno);
    if ((st.st_mode & _S_IFMT) == _S_IFDIR)
        ThrowSystemError(EISDIR);
    if ((st.st_mode & _S_IFMT) != _S_IFREG)
        throw EFileRead("Not a regular file", 0);
    if (static_cast<unsigned long long>(st.st_size) > maxSize)
        ThrowTooLarge(maxSize);
    std::string text;
    char chunk[65536];
    for (;;) {
        const int n = _read(fd, chunk, sizeof chunk);
        if (n < 0)
            ThrowSystemError(errno);
        if (n == 0)
            return text;
        // The file may have grown since _fstat64. text never holds more than maxSize, so the
        // subtraction cannot wrap: with a maxSize of 100000 and 65536 bytes held, 34464 are left,
        // and a read of 40000 throws.
        if (static_cast<std::size_t>(n) > maxSize - text.size())
            ThrowTooLarge(maxSize);
        text.append(chunk, static_cast<std::size_t>(n));
    }
}

} // namespace

EFileRead::EFileRead(std::string reason, int error)
    : Exception(std::move(reason), Reason::File), Error(error) {}

std::string ReadRegularFile(const std::filesystem::path& path, std::size_t maxSize) {
    struct _stat64 st {};
    if (_wstat64(path.c_str(), &st) != 0)
        ThrowSystemError(errno);
    // Tested before the open because _wopen refuses a folder with EACCES, which would hide the
    // real reason.
    if ((st.st_mode & _S_IFMT) == _S_IFDIR)
        ThrowSystemError(EISDIR);
    OpenFile file;
    file.Fd = _wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (file.Fd < 0)
        ThrowSystemError(errno);
    return ReadOpen(file.Fd, maxSize);
}

std::string ReadRegularFile(int fd, std::size_t maxSize) {
    return ReadOpen(fd, maxSize);
}

void ReadRegularFileLines(const std::filesystem::path& path,
                          const std::function<bool(std::string_view)>& take, std::size_t maxSize) {
    // The whole file is read before take sees a line, so here a failure comes before any line is
    // handed over. The lines are views into text and end with this call.
    const std::string text = ReadRegularFile(path, maxSize);
    std::string_view rest = text;
    while (!rest.empty())
        if (!take(TakeLine(rest)))
            return;
}

} // namespace vemo
