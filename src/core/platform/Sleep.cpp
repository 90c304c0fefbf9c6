/*
 * Pauses by the standard library's sleep_for, which may overrun the length.
 */
#include "platform/Sleep.h"

#include <chrono>
#include <thread>

namespace vemo {

void SleepMilliseconds(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace vemo
