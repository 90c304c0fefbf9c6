#pragma once

// Between the stop request's part that every system shares (the guards and
// their tokens, InterruptCommon.cpp) and each system's own (how a signal
// handler is put in place and taken out again).

namespace vemo::interrupt {

// Makes the request of every token a guard holds now. The systems' signal
// handlers call it; async-signal-safe.
void CancelGuarded(int signal) noexcept;

// The system's part: puts the handler on SignalGuard::Signals when the first
// guard comes, and the dispositions from before back when the last goes.
// Called under the guards' lock, never two at once.
void TakeSignals();
void GiveSignalsBack();

} // namespace vemo::interrupt
