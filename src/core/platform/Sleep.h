#pragma once

#include <functional>

namespace vemo {

// Takes a fixed pause of the given length; a test passes one that records
// the pause and returns at once.
using SleepFunction = std::function<void(int milliseconds)>;

// Blocks the calling thread for the given time.
void SleepMilliseconds(int milliseconds);

} // namespace vemo
