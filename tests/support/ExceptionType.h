#pragma once

// A table of failure cases names the exception type each case expects.

#include <gtest/gtest.h>

#include <functional>

namespace testutil {

// Called inside a catch block: rethrows the exception being handled and
// fails the test unless it is an E.
template <typename E> std::function<void()> Is() {
    return [] {
        try {
            throw;
        } catch (const E&) {
        } catch (...) {
            ADD_FAILURE() << "exception of another type";
        }
    };
}

} // namespace testutil
