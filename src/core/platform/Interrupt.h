#pragma once

#include "platform/Sleep.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>

namespace vemo {

// The request to stop one programming run early: made once, by a signal
// (through SignalGuard) or by a call, it stays made. The run looks at it
// between its transfers and stops at the first of those places after the
// request; its waits (the fixed pauses through Wait, the wait for the
// firmware's device, the wait for another run's claim) end as soon as it is
// made. Any thread may make it, a signal handler too.
class CancelToken {
public:
    CancelToken();
    ~CancelToken();
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;

    // Asks the run to stop. signal is the signal that asked, 0 for a call;
    // the first request is the one kept. Async-signal-safe.
    void Cancel(int signal = 0) noexcept;
    bool Cancelled() const noexcept { return State_.load() != NotCancelled; }
    // The signal of the request, 0 when none was made or a call made it.
    int Signal() const noexcept;

    // Blocks for the given time, or until the request is made, whichever
    // comes first (at once when it was made before). True when the whole
    // time passed without one.
    bool Wait(std::chrono::milliseconds time) const;

private:
    static constexpr int NotCancelled = -1;
    std::atomic<int> State_{NotCancelled}; // NotCancelled, else the signal (0 for a call)
    static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");
    // One stretch of a wait, at most left long; it may end sooner (the
    // request made, a signal), for Wait looks at the state after each.
    void Nap(std::chrono::milliseconds left) const;
    // Readable once the request is made: a wait sleeps in poll() on it. -1
    // when the system gave none; a wait then looks at the state every few
    // milliseconds.
    int WakeFd_ = -1;
};

// sleep with its pauses cut short by token: the plain SleepMilliseconds (the
// default of every run) becomes token.Wait; any other function, such as a
// test's, is kept as it is. The result refers to token, which must outlive
// it.
SleepFunction CancellableSleep(SleepFunction sleep, const CancelToken& token);

// While a guard lives, SIGINT, SIGTERM and SIGHUP make the request of its
// token instead of ending the process; once the last guard of the process
// goes, the dispositions that were in place before the first come back. A
// signal that was ignored when the first guard came stays ignored (as nohup
// and a shell's background jobs want). Guards of several runs may live at
// once, on any threads: a signal then stops all of their runs. Interrupted
// system calls restart (SA_RESTART), so that reads and writes elsewhere in
// the program see no EINTR.
class SignalGuard {
public:
    explicit SignalGuard(CancelToken& token);
    ~SignalGuard();
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;

    // The signals a guard takes.
#ifdef _WIN32
    // Ctrl+C, the end of the process, Ctrl+Break (the console's own).
    static constexpr int Signals[] = {SIGINT, SIGTERM, SIGBREAK};
#else
    static constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};
#endif

private:
    int Slot_ = -1; // where the token is registered; -1: none was free
};

// "SIGINT", "SIGTERM", "SIGHUP" (on Windows "SIGBREAK"); "signal N" for any
// other.
std::string SignalName(int signal);

} // namespace vemo
