#pragma once

#include "platform/UniqueFd.h"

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

} // namespace vemo
