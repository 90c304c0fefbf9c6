// What the stop request is on every system: its signal, the pauses it cuts
// short, the names of the signals.
#include "platform/Interrupt.h"

namespace vemo {

int CancelToken::Signal() const noexcept {
    const int state = State_.load();
    return state == NotCancelled ? 0 : state;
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
