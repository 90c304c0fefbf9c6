// On Windows libusb reaches the chip only through the WinUSB driver: until
// Zadig has bound it to the adapter, no adapter may be found.
#include "usb/USB.h"

namespace vemo {

std::string NoAdapterAdvice() {
    return "if the adapter is plugged in, bind the WinUSB driver to it with Zadig (see README.txt), then "
           "plug "
           "it in again";
}

} // namespace vemo
