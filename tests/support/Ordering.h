#pragma once

// Putting the threads of a test in a known order: a pause that holds until
// the test lets it go, and a wait for a state the test can see. Deadlines are
// generous; they only decide how long a failing test takes.

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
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

// How many descriptors of this process have file open: a FileLock that holds
// it or waits for it keeps one. 0 when the file does not exist.
inline int OpenCount(const std::filesystem::path& file) {
    struct stat target {};
    if (::stat(file.c_str(), &target) != 0)
        return 0;
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        struct stat info {};
        // stat follows the descriptor's link to the open file itself.
        if (::stat(entry.path().c_str(), &info) == 0 && info.st_dev == target.st_dev &&
            info.st_ino == target.st_ino)
            ++count;
    }
    return count;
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
