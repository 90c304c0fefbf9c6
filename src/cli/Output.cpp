#include "cli/Output.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vemo::cli {

std::streamsize FdOutput::xsputn(const char* data, std::streamsize size) {
    Used_ = true;
    std::streamsize written = 0;
    if (Error_ != 0)
        return 0;
    while (written < size) {
        const ssize_t n = ::write(Fd, data + written, static_cast<std::size_t>(size - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing and reports no error would take
            // nothing the next time either.
            Error_ = n < 0 ? errno : EIO;
            break;
        }
        written += n;
    }
    return written;
}

FdOutput::int_type FdOutput::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

bool FdOutput::Close() {
    if (::close(Fd) == 0 || errno == EINTR) // after EINTR the descriptor is closed all the same
        return true;
    // A descriptor that was never open only matters when something was written.
    if (errno == EBADF && !Used_)
        return true;
    if (Error_ == 0)
        Error_ = errno;
    return false;
}

std::string OutputErrorText(int error) {
    return std::strerror(error);
}

void ReserveStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open takes the lowest free number: fd itself, the lower ones being open.
        const int opened = ::open("/dev/null", (fd == 2 ? O_WRONLY : O_RDONLY) | O_NOCTTY);
        if (opened != fd && opened >= 0)
            ::close(opened);
    }
}

} // namespace vemo::cli
