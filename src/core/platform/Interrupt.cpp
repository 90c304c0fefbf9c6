#include "platform/Interrupt.h"
#include "platform/InterruptPlatform.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace vemo {

namespace {

// How often a wait without a wake descriptor looks at the state.
constexpr std::chrono::milliseconds FallbackSlice{10};

} // namespace

CancelToken::CancelToken() : WakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CancelToken::~CancelToken() {
    if (WakeFd_ >= 0)
        ::close(WakeFd_);
}

void CancelToken::Cancel(int signal) noexcept {
    int expected = NotCancelled;
    if (!State_.compare_exchange_strong(expected, signal))
        return;
    if (WakeFd_ < 0)
        return;
    // Counts up from 0 once: the descriptor stays readable from now on.
    const std::uint64_t one = 1;
    while (::write(WakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void CancelToken::Nap(std::chrono::milliseconds left) const {
    if (WakeFd_ >= 0) {
        pollfd wake{WakeFd_, POLLIN, 0};
        // A signal that lands on this thread ends the poll with EINTR; the
        // wait looks at the state again either way.
        ::poll(&wake, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
    } else {
        std::this_thread::sleep_for(std::min(left, FallbackSlice));
    }
}

namespace {

// The dispositions before the first guard; under the guards' lock.
constexpr std::size_t SignalCount = std::size(SignalGuard::Signals);
std::array<struct sigaction, SignalCount> Previous{};
std::array<bool, SignalCount> Taken{};

void OnSignal(int signal) {
    const int saved = errno;
    interrupt::CancelGuarded(signal);
    errno = saved;
}

} // namespace

void interrupt::TakeSignals() {
    for (std::size_t i = 0; i < SignalCount; ++i) {
        Taken[i] = false;
        if (::sigaction(SignalGuard::Signals[i], nullptr, &Previous[i]) != 0)
            continue;
        if ((Previous[i].sa_flags & SA_SIGINFO) == 0 && Previous[i].sa_handler == SIG_IGN)
            continue; // ignored by whoever started us: it stays so
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        Taken[i] = ::sigaction(SignalGuard::Signals[i], &action, nullptr) == 0;
    }
}

void interrupt::GiveSignalsBack() {
    for (std::size_t i = 0; i < SignalCount; ++i)
        if (Taken[i])
            ::sigaction(SignalGuard::Signals[i], &Previous[i], nullptr);
}

} // namespace vemo
