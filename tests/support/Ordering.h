#pragma once

// Putting the threads of a test in a known order: a pause that holds until
// the test lets it go, and a wait for a state the test can see. Deadlines are
// generous; they only decide how long a failing test takes.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace testutil {

inline constexpr std::chrono::seconds PatientWait{15};

// True as soon as condition holds; false when it still does not after timeout.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout = PatientWait) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Holds the first pause of a run until Release is called; later pauses pass.
struct PauseGate {
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Holding = false;
    bool Released = false;

    std::function<void(int)> Sleep() {
        return [this](int) {
            std::unique_lock lock(Mutex);
            if (!Holding) {
                Holding = true;
                Changed.notify_all();
                Changed.wait(lock, [this] { return Released; });
            }
        };
    }
    // True once a run is held; false when none came within timeout.
    bool WaitUntilHolding(std::chrono::milliseconds timeout = PatientWait) {
        std::unique_lock lock(Mutex);
        return Changed.wait_for(lock, timeout, [this] { return Holding; });
    }
    void Release() {
        std::lock_guard lock(Mutex);
        Released = true;
        Changed.notify_all();
    }
};

} // namespace testutil
