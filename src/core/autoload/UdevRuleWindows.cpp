// What a user does on Windows when the system refuses the adapter: libusb
// reaches the chip through WinUSB, which Zadig binds to it.
#include "autoload/UdevRule.h"

namespace vemo {

std::filesystem::path UdevRuleFile() {
    return {};
}

std::string AccessDeniedAdvice(const std::filesystem::path&) {
    return "bind the WinUSB driver to the adapter with Zadig (see README.txt), then plug the adapter in "
           "again";
}

} // namespace vemo
