// libudev for a program that does not link it: every libudev function the
// program calls (its own and libusb's) is defined here, and the first call to
// any of them loads libudev.so.1. A run that never looks at a device is spared
// the dynamic loader's work on the library at its start.
//
// Without the library (or with one that lacks a function) udev_new gives no
// context, with errno ELIBACC, which the callers report as they report any
// context they cannot have; every other function needs an object that only a
// context makes.
#include "platform/SharedLibrary.h"

#include <libudev.h>

#include <cerrno>
#include <type_traits>

// Every libudev function the program calls: its name, its parameters, and the
// arguments it passes on.
#define VEMO_UDEV_FUNCTIONS(F)                                                                               \
    F(udev_new, (), ())                                                                                      \
    F(udev_unref, (udev * context), (context))                                                               \
    F(udev_device_new_from_syspath, (udev * context, const char* syspath), (context, syspath))               \
    F(udev_device_unref, (udev_device * device), (device))                                                   \
    F(udev_device_get_action, (udev_device * device), (device))                                              \
    F(udev_device_get_devnode, (udev_device * device), (device))                                             \
    F(udev_device_get_sysname, (udev_device * device), (device))                                             \
    F(udev_device_get_syspath, (udev_device * device), (device))                                             \
    F(udev_device_get_parent_with_subsystem_devtype,                                                         \
      (udev_device * device, const char* subsystem, const char* devtype), (device, subsystem, devtype))      \
    F(udev_device_get_property_value, (udev_device * device, const char* key), (device, key))                \
    F(udev_device_get_sysattr_value, (udev_device * device, const char* attribute), (device, attribute))     \
    F(udev_enumerate_new, (udev * context), (context))                                                       \
    F(udev_enumerate_unref, (udev_enumerate * enumerate), (enumerate))                                       \
    F(udev_enumerate_add_match_property,                                                                     \
      (udev_enumerate * enumerate, const char* property, const char* value), (enumerate, property, value))   \
    F(udev_enumerate_add_match_subsystem, (udev_enumerate * enumerate, const char* subsystem),               \
      (enumerate, subsystem))                                                                                \
    F(udev_enumerate_add_match_sysname, (udev_enumerate * enumerate, const char* sysname),                   \
      (enumerate, sysname))                                                                                  \
    F(udev_enumerate_scan_devices, (udev_enumerate * enumerate), (enumerate))                                \
    F(udev_enumerate_get_list_entry, (udev_enumerate * enumerate), (enumerate))                              \
    F(udev_list_entry_get_name, (udev_list_entry * entry), (entry))                                          \
    F(udev_list_entry_get_next, (udev_list_entry * entry), (entry))                                          \
    F(udev_monitor_new_from_netlink, (udev * context, const char* name), (context, name))                    \
    F(udev_monitor_unref, (udev_monitor * monitor), (monitor))                                               \
    F(udev_monitor_filter_add_match_subsystem_devtype,                                                       \
      (udev_monitor * monitor, const char* subsystem, const char* devtype), (monitor, subsystem, devtype))   \
    F(udev_monitor_enable_receiving, (udev_monitor * monitor), (monitor))                                    \
    F(udev_monitor_get_fd, (udev_monitor * monitor), (monitor))                                              \
    F(udev_monitor_receive_device, (udev_monitor * monitor), (monitor))

namespace {

// The library's functions, all of them or none.
struct Udev {
#define VEMO_UDEV_POINTER(name, parameters, arguments) decltype(&::name) name = nullptr;
    VEMO_UDEV_FUNCTIONS(VEMO_UDEV_POINTER)
#undef VEMO_UDEV_POINTER
    bool Loaded = false;
};

Udev Load() {
    vemo::SharedLibrary library("libudev.so.1");
    Udev functions;
#define VEMO_UDEV_RESOLVE(name, parameters, arguments)                                                       \
    if (!library.Find(#name, functions.name))                                                                \
        return Udev{};
    VEMO_UDEV_FUNCTIONS(VEMO_UDEV_RESOLVE)
#undef VEMO_UDEV_RESOLVE
    library.Keep();
    functions.Loaded = true;
    return functions;
}

// Loaded once, on the first call, whichever thread makes it.
const Udev& Library() {
    static const Udev functions = Load();
    return functions;
}

// What a function answers without the library: no object, or a failure.
template <typename Result> Result Missing() {
    errno = ELIBACC;
    if constexpr (std::is_pointer_v<Result>)
        return nullptr;
    else
        return -ELIBACC;
}

} // namespace

#define VEMO_UDEV_FORWARD(name, parameters, arguments)                                                       \
    auto name parameters->decltype(::name arguments) {                                                       \
        const Udev& functions = Library();                                                                   \
        if (!functions.Loaded)                                                                               \
            return Missing<decltype(::name arguments)>();                                                    \
        return functions.name arguments;                                                                     \
    }
VEMO_UDEV_FUNCTIONS(VEMO_UDEV_FORWARD)
#undef VEMO_UDEV_FORWARD
