/*
 * Names the installed udev rule file and turns its presence on disk into advice for a user refused
 * the adapter.
 */
#include "autoload/UdevRule.h"

#include <system_error>

#ifndef VEMO_UDEV_RULES_DIR_FULL
#define VEMO_UDEV_RULES_DIR_FULL "/lib/udev/rules.d"
#endif

namespace vemo {

std::filesystem::path UdevRuleFile() {
    return std::filesystem::path(VEMO_UDEV_RULES_DIR_FULL) / "60-vemo.rules";
}

std::string AccessDeniedAdvice(const std::filesystem::path& rule) {
    std::error_code error;
    // A look that fails gives false too, so the advice is then to install the rule.
    if (std::filesystem::is_regular_file(rule, error))
        return "the udev rule " + rule.string() +
               " is installed: run 'udevadm control --reload' as root, then plug the adapter in again";
    return "install the udev rule " + rule.string() +
           " (it is not installed), then plug the adapter in again";
}

} // namespace vemo
