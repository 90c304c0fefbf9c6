// The request to stop a run on Windows: a wait looks at the request every few
// milliseconds (there is no descriptor to sleep on), and the C runtime's
// SIGINT, SIGTERM and SIGBREAK (Ctrl+C, Ctrl+Break) make it.
#include "platform/Interrupt.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <thread>

namespace vemo {

namespace {

constexpr std::chrono::milliseconds Slice{10};

constexpr std::size_t SlotCount = 16;
std::array<std::atomic<CancelToken*>, SlotCount> Tokens{};
std::mutex GuardsMutex;
int Guards = 0;
constexpr std::size_t SignalCount = std::size(SignalGuard::Signals);
using Handler = void (*)(int);
std::array<Handler, SignalCount> Previous{};

void OnSignal(int signal) {
    // The runtime puts the default back before it calls a handler.
    std::signal(signal, OnSignal);
    for (std::atomic<CancelToken*>& slot : Tokens)
        if (CancelToken* token = slot.load())
            token->Cancel(signal);
}

} // namespace

CancelToken::CancelToken() = default;
CancelToken::~CancelToken() = default;

void CancelToken::Cancel(int signal) noexcept {
    int expected = NotCancelled;
    State_.compare_exchange_strong(expected, signal);
}

bool CancelToken::Wait(std::chrono::milliseconds time) const {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + time;
    while (!Cancelled()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return true;
        std::this_thread::sleep_for(std::min(left, Slice));
    }
    return false;
}

SignalGuard::SignalGuard(CancelToken& token) {
    const std::lock_guard lock(GuardsMutex);
    for (std::size_t i = 0; i < SlotCount && Slot_ < 0; ++i) {
        CancelToken* free = nullptr;
        if (Tokens[i].compare_exchange_strong(free, &token))
            Slot_ = static_cast<int>(i);
    }
    if (Guards++ == 0)
        for (std::size_t i = 0; i < SignalCount; ++i) {
            Previous[i] = std::signal(Signals[i], OnSignal);
            if (Previous[i] == SIG_IGN)
                std::signal(Signals[i], SIG_IGN); // ignored by whoever started us: it stays so
        }
}

SignalGuard::~SignalGuard() {
    const std::lock_guard lock(GuardsMutex);
    if (--Guards == 0)
        for (std::size_t i = 0; i < SignalCount; ++i)
            if (Previous[i] != SIG_ERR)
                std::signal(Signals[i], Previous[i]);
    if (Slot_ >= 0)
        Tokens[static_cast<std::size_t>(Slot_)].store(nullptr);
}

} // namespace vemo
