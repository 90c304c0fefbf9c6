#pragma once

#include <memory>
#include <utility>

struct udev;
struct udev_device;
struct udev_enumerate;
struct udev_monitor;
struct libevdev;

namespace vemo {

// Owning handles of the libudev and libevdev objects the input code uses; each
// releases its object with the library's own unref or free.
struct HandleRelease {
    void operator()(udev* handle) const noexcept;
    void operator()(udev_device* handle) const noexcept;
    void operator()(udev_enumerate* handle) const noexcept;
    void operator()(udev_monitor* handle) const noexcept;
    void operator()(libevdev* handle) const noexcept;
};

using UdevPtr = std::unique_ptr<udev, HandleRelease>;
using UdevDevicePtr = std::unique_ptr<udev_device, HandleRelease>;
using UdevEnumeratePtr = std::unique_ptr<udev_enumerate, HandleRelease>;
using UdevMonitorPtr = std::unique_ptr<udev_monitor, HandleRelease>;
using EvdevPtr = std::unique_ptr<libevdev, HandleRelease>;

// An open file descriptor, closed on destruction. -1 holds none.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : Fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : Fd_(std::exchange(other.Fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset(std::exchange(other.Fd_, -1));
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const noexcept { return Fd_; }
    explicit operator bool() const noexcept { return Fd_ >= 0; }
    // Closes the descriptor held, then holds fd.
    void Reset(int fd = -1) noexcept;

private:
    int Fd_ = -1;
};

} // namespace vemo
