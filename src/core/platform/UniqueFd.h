#pragma once

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace vemo {

// An open file descriptor, closed on destruction. -1 holds none.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : Fd_(fd) {}
    ~UniqueFd() { Close(); }
    UniqueFd(UniqueFd&& other) noexcept : Fd_(std::exchange(other.Fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other)
            Reset(std::exchange(other.Fd_, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const noexcept { return Fd_; }
    explicit operator bool() const noexcept { return Fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int Release() noexcept { return std::exchange(Fd_, -1); }
    // Closes now; returns 0 or the errno of close(). On Linux the descriptor
    // is gone either way.
    int Close() noexcept {
        if (Fd_ < 0)
            return 0;
        const int result = ::close(std::exchange(Fd_, -1));
        return result == 0 ? 0 : errno;
    }
    // Closes the descriptor held, then holds fd.
    void Reset(int fd = -1) noexcept {
        Close();
        Fd_ = fd;
    }

private:
    int Fd_ = -1;
};

} // namespace vemo
