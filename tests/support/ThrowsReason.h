#pragma once

// Matchers for a call that must fail, for EXPECT_THAT([&] { call(); }, ...):
// what it throws, by the reason code the program decides on and the message
// it shows, and where a test needs them, the fields of the exception's class.

#include "error/Exception.h"
#include "usb/USB.h"
#include "usb/UsbIo.h"

#include <gmock/gmock.h>

#include <cstddef>
#include <iterator>
#include <string>

namespace testutil {

// The reason code's name, for the text of a failed check.
inline std::string ReasonName(Reason reason) {
    static constexpr const char* Names[] = {
        "None",        "Usage",  "NoAdapter", "AccessDenied", "Busy",     "CannotOpen",       "Lock",
        "Transfer",    "Verify", "NotSeen",   "Settings",     "Firmware", "FirmwareNotFound", "File",
        "Interrupted", "Output", "Input"};
    static_assert(std::size(Names) == static_cast<std::size_t>(Reason::Input) + 1, "a name for every reason");
    const auto index = static_cast<std::size_t>(reason);
    return index < std::size(Names) ? Names[index] : "Reason " + std::to_string(index);
}

// An Exception whose reason code is reason.
MATCHER_P(HasReason, reason,
          std::string(negation ? "whose reason is not " : "whose reason is ") + ReasonName(reason)) {
    *result_listener << "whose reason is " << ReasonName(arg.Why());
    return arg.Why() == reason;
}

// An Exception whose message matches message (a string: is equal to it).
template <typename MessageMatcher> auto HasMessage(const MessageMatcher& message) {
    return testing::Property("Message", &Exception::Message, message);
}

// A callable that throws an E (an Exception or a class derived from it) with
// the reason code reason and a message that matches message, and that
// matches each of more (matchers of E's own fields) as well.
template <typename E = Exception, typename MessageMatcher, typename... More>
auto ThrowsReason(Reason reason, const MessageMatcher& message, const More&... more) {
    return testing::Throws<E>(testing::AllOf(HasReason(reason), HasMessage(message), more...));
}

// A failure of the link (EUsb) whose backend status is status.
MATCHER_P(HasStatus, status,
          std::string(negation ? "whose status is not " : "whose status is ") + vemo::UsbStatusName(status)) {
    *result_listener << "whose status is " << vemo::UsbStatusName(arg.Status);
    return arg.Status == status;
}

// A failure of the link (EUsb) whose own advice matches advice (a string:
// is equal to it).
template <typename AdviceMatcher> auto HasAdvice(const AdviceMatcher& advice) {
    return testing::Field("Advice", &EUsb::Advice, advice);
}

} // namespace testutil
