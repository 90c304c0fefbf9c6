/*
 * Releases libudev and libevdev objects for their owning pointers; each udev call drops one
 * reference.
 */
#include "input/Handles.h"

#include <libevdev/libevdev.h>
#include <libudev.h>

namespace vemo {

void HandleRelease::operator()(udev* handle) const noexcept {
    udev_unref(handle);
}

void HandleRelease::operator()(udev_device* handle) const noexcept {
    udev_device_unref(handle);
}

void HandleRelease::operator()(udev_enumerate* handle) const noexcept {
    udev_enumerate_unref(handle);
}

void HandleRelease::operator()(udev_monitor* handle) const noexcept {
    udev_monitor_unref(handle);
}

// Frees the struct only; the device's file descriptor stays open.
void HandleRelease::operator()(libevdev* handle) const noexcept {
    libevdev_free(handle);
}

} // namespace vemo
