// Linux's libusb sees every adapter plugged in: a missing one needs no step
// but plugging it in, and an adapter the system refuses has advice of its own
// (AccessDeniedAdvice).
#include "usb/USB.h"

namespace vemo {

std::string NoAdapterAdvice() {
    return {};
}

} // namespace vemo
