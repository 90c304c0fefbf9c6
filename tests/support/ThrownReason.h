#pragma once

// What a failure case expects is the reason of the exception, as the code
// that decides on a failure reads it.

#include "error/Exception.h"

#include <gtest/gtest.h>

namespace testutil {

// The reason of the Exception that run throws. Throwing nothing or anything
// else fails the test and gives Reason::None.
template <typename Run> Reason ThrownReason(Run&& run) {
    try {
        run();
    } catch (const Exception& e) {
        return e.Why();
    } catch (...) {
        ADD_FAILURE() << "an exception that is no Exception";
        return Reason::None;
    }
    ADD_FAILURE() << "nothing thrown";
    return Reason::None;
}

} // namespace testutil
