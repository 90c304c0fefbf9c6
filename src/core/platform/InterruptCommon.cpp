// What the stop request is on every system: its signal, the pauses it cuts
// short, the guards that hand a signal to their tokens, the names of the
// signals.
#include "platform/Interrupt.h"
#include "platform/InterruptPlatform.h"

#include <array>
#include <cstddef>
#include <mutex>
#include <thread>

namespace vemo {

namespace {

// The tokens of the guards that live, any number up to the slots; a free
// slot holds nullptr. The handler reads them; the guards change them.
constexpr std::size_t SlotCount = 16;
std::array<std::atomic<CancelToken*>, SlotCount> Tokens{};
// Handlers running now, on any thread: a guard that goes waits for them to
// leave before its token may go.
std::atomic<int> InHandler{0};

// The guards that live; under GuardsMutex.
std::mutex GuardsMutex;
int Guards = 0;

} // namespace

void interrupt::CancelGuarded(int signal) noexcept {
    InHandler.fetch_add(1);
    for (std::atomic<CancelToken*>& slot : Tokens)
        if (CancelToken* token = slot.load())
            token->Cancel(signal);
    InHandler.fetch_sub(1);
}

SignalGuard::SignalGuard(CancelToken& token) {
    const std::lock_guard lock(GuardsMutex);
    for (std::size_t i = 0; i < SlotCount && Slot_ < 0; ++i) {
        CancelToken* free = nullptr;
        if (Tokens[i].compare_exchange_strong(free, &token))
            Slot_ = static_cast<int>(i);
    }
    if (Guards++ == 0)
        interrupt::TakeSignals();
}

SignalGuard::~SignalGuard() {
    const std::lock_guard lock(GuardsMutex);
    if (--Guards == 0)
        interrupt::GiveSignalsBack();
    if (Slot_ >= 0)
        Tokens[static_cast<std::size_t>(Slot_)].store(nullptr);
    // A handler that found the token before it left its slot is done with
    // it once it has returned; handlers last a few instructions.
    while (InHandler.load() != 0)
        std::this_thread::yield();
}

int CancelToken::Signal() const noexcept {
    const int state = State_.load();
    return state == NotCancelled ? 0 : state;
}

bool CancelToken::Wait(std::chrono::milliseconds time) const {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + time;
    while (!Cancelled()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return true;
        Nap(left);
    }
    return false;
}

SleepFunction CancellableSleep(SleepFunction sleep, const CancelToken& token) {
    using Plain = void (*)(int);
    if (const Plain* plain = sleep.target<Plain>(); plain != nullptr && *plain == &SleepMilliseconds)
        return [&token](int milliseconds) { token.Wait(std::chrono::milliseconds(milliseconds)); };
    return sleep;
}

std::string SignalName(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
#ifdef SIGHUP
    case SIGHUP:
        return "SIGHUP";
#endif
#ifdef SIGBREAK
    case SIGBREAK:
        return "SIGBREAK";
#endif
    default:
        return "signal " + std::to_string(signal);
    }
}

} // namespace vemo
