#pragma once

#include <filesystem>
#include <string>

namespace vemo {

// The udev rule file that gives a plain user access to the adapter, where
// this install keeps it (the configured rules folder, "60-vemo.rules").
std::filesystem::path UdevRuleFile();

// What a user does when the system refuses the adapter, naming the rule file
// and whether it is installed:
//   "install the udev rule /lib/udev/rules.d/60-vemo.rules (it is not installed), then plug the adapter in
//   again" "the udev rule /lib/udev/rules.d/60-vemo.rules is installed: run 'udevadm control --reload', then
//   plug the
//    adapter in again"
std::string AccessDeniedAdvice(const std::filesystem::path& rule = UdevRuleFile());

} // namespace vemo
