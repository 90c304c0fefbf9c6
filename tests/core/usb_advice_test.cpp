// What a failed open or transfer tells the user to do.
#include "autoload/UdevRule.h"
#include "usb/UsbIo.h"

#include "FirmwareFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vemo::UsbStatus;

// Shared by the statuses for which replugging is the remedy, and by codes without a name, so an
// unknown code still gives usable advice.
constexpr const char* Lost = "the adapter stopped answering: unplug it, plug it in and run again";

// The table pins exact wording; the loop after it covers libusb's error codes from -1 to -12,
// including those the table leaves out, and asks only that the advice is not empty. Ok is the one
// status with none.
TEST(UsbStatusAdvice, EachStatusSaysWhatToDo) {
    const std::pair<UsbStatus, std::string> cases[] = {
        {UsbStatus::Ok, ""},
        {UsbStatus::Io, Lost},
        {UsbStatus::NoDevice, Lost},
        {UsbStatus::Timeout, Lost},
        {UsbStatus::Pipe, Lost},
        {UsbStatus::Overflow, Lost},
        {UsbStatus::Other, Lost},
        {static_cast<UsbStatus>(-42), Lost}, // a code without a name
        {UsbStatus::Busy, "another program holds the adapter: close it and run again"},
        {UsbStatus::NotFound, "the adapter is no longer there: plug it in and run again"},
        {UsbStatus::Interrupted, "the transfer was interrupted: run again"},
        {UsbStatus::NoMemory, "the system ran out of memory: close other programs and run again"},
    };
    for (const auto& [status, advice] : cases)
        EXPECT_EQ(vemo::UsbStatusAdvice(status), advice) << vemo::UsbStatusName(status);
    // Every named failure has words of its own beside libusb's name.
    for (int code = -12; code <= -1; ++code)
        EXPECT_NE(std::string(vemo::UsbStatusAdvice(static_cast<UsbStatus>(code))), "") << code;
}

TEST(UdevRule, TheFileIsTheConfiguredRuleAndTheAdviceSaysWhetherItIsThere) {
    // Only the form of the configured path is checked, not whether the file exists, so the result
    // does not depend on the machine.
    const std::filesystem::path rule = vemo::UdevRuleFile();
    EXPECT_TRUE(rule.is_absolute()) << rule;
    EXPECT_EQ(rule.filename(), "60-vemo.rules");

    testfiles::TempDir dir;
    const std::filesystem::path absent = dir.Path / "60-vemo.rules";
    // The same path is asked about twice, before and after the file is written. The wording
    // follows what is on disk at the time of the call.
    EXPECT_EQ(vemo::AccessDeniedAdvice(absent), "install the udev rule " + absent.string() +
                                                    " (it is not installed), then plug the adapter in again");
    // The content is a mere comment line: presence of the file is enough to change the advice.
    dir.Write("60-vemo.rules", "# rule\n");
    EXPECT_EQ(vemo::AccessDeniedAdvice(absent),
              "the udev rule " + absent.string() +
                  " is installed: run 'udevadm control --reload' as root, then plug the adapter in again");
}

} // namespace
