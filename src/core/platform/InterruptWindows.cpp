// The request to stop a run on Windows: a wait looks at the request every few
// milliseconds (there is no descriptor to sleep on), and the C runtime's
// SIGINT, SIGTERM and SIGBREAK (Ctrl+C, Ctrl+Break) make it.
#include "platform/Interrupt.h"
#include "platform/InterruptPlatform.h"

#include <algorithm>
#include <array>
#include <thread>

namespace vemo {

namespace {

constexpr std::chrono::milliseconds Slice{10};

// The dispositions before the first guard; under the guards' lock.
constexpr std::size_t SignalCount = std::size(SignalGuard::Signals);
using Handler = void (*)(int);
std::array<Handler, SignalCount> Previous{};

void OnSignal(int signal) {
    // The runtime puts the default back before it calls a handler.
    std::signal(signal, OnSignal);
    interrupt::CancelGuarded(signal);
}

} // namespace

CancelToken::CancelToken() = default;
CancelToken::~CancelToken() = default;

void CancelToken::Cancel(int signal) noexcept {
    int expected = NotCancelled;
    State_.compare_exchange_strong(expected, signal);
}

void CancelToken::Nap(std::chrono::milliseconds left) const {
    std::this_thread::sleep_for(std::min(left, Slice));
}

void interrupt::TakeSignals() {
    for (std::size_t i = 0; i < SignalCount; ++i) {
        Previous[i] = std::signal(SignalGuard::Signals[i], OnSignal);
        if (Previous[i] == SIG_IGN)
            std::signal(SignalGuard::Signals[i], SIG_IGN); // ignored by whoever started us: it stays so
    }
}

void interrupt::GiveSignalsBack() {
    for (std::size_t i = 0; i < SignalCount; ++i)
        if (Previous[i] != SIG_ERR)
            std::signal(SignalGuard::Signals[i], Previous[i]);
}

} // namespace vemo
