#pragma once

#include "buttons/Buttonctrl.h"
#include "controller/Ctrlctrl.h"
#include "curves/Axisctrl.h"
#include "platform/Interrupt.h"
#include "programming/Programming.h"

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

class QWidget;

namespace vemo {

class LiveView;

// Runs one programming run at a time on a thread of its own and hands its end
// back to the thread that started it, through that thread's event loop.
// Each run has a CancelToken of its own; while it goes, SIGINT, SIGTERM and
// SIGHUP ask it to stop (SignalGuard) instead of ending the program, so that
// no transfer is cut in two and the link is released.
class RunWorker : public QObject {
public:
    // The run; cancel is its request to stop early, for ProgrammingOptions.
    using Job = std::function<ProgramResult(const CancelToken& cancel)>;
    // What a run ended with: the exception it raised, or none and its result.
    using Ended = std::function<void(std::exception_ptr error, const ProgramResult& result)>;

    RunWorker() = default;
    // Waits for a run still going; its end is not handed back.
    ~RunWorker() override;
    RunWorker(const RunWorker&) = delete;
    RunWorker& operator=(const RunWorker&) = delete;

    // Starts job on the run's thread; ended is called on this thread once it
    // is over. An exception that leaves ended goes to the application's
    // exception display. Only when no run is going.
    void Start(Job job, Ended ended);
    bool Running() const { return Running_; }
    // The signal that asked the run going, or in ended the run that ended,
    // to stop; 0 when none did.
    int Signal() const { return Cancel_ ? Cancel_->Signal() : 0; }

    // Calls then once the run going has ended (after its ended), or at once
    // when none is going.
    void WhenIdle(std::function<void()> then);

private:
    void Finish();

    std::thread Thread_;
    bool Running_ = false;
    std::unique_ptr<CancelToken> Cancel_; // the last run's
    std::optional<SignalGuard> Signals_;  // while a run goes
    Ended Ended_;
    std::exception_ptr Error_;
    ProgramResult Result_;
    std::vector<std::function<void()>> Idle_;
};

// Disables (locked) or enables again controls, and shows the wait cursor
// over windows while locked; a null entry is skipped.
void LockForRun(std::span<QWidget* const> controls, std::span<QWidget* const> windows, bool locked);

// The window ">RUN<" is pressed in, as its run reaches it; made by the main
// window, whose run worker and live view outlive every run.
struct RunWindow {
    RunWorker& Worker;
    LiveView& Live;
    // Locks (true) or unlocks the windows for the run: the controls that start
    // a run or change the parameter set, in the main window and in the
    // button-mapping window, with LockForRun.
    std::function<void(bool locked)> Lock;
    // Adds a line to the message list and scrolls down to it.
    std::function<void(const QString& line)> Report;
    // What the program does once a run that a signal stopped has ended.
    std::function<void(int signal, const std::string& message)> EndOnSignal;
};

// ">RUN<": stops showing the adapter live, locks the windows, and runs job off
// the user-interface thread. When it ends, ended is called first, on this
// thread, whatever the run ended with; then the windows are unlocked; then a
// success follows the programmed port in the live view, a failure is handed
// to failed, on this thread. Nothing is started while a run is going. A run
// that a signal stopped (or that a signal came to as it ended) is no failure
// to show: the window's EndOnSignal gets the signal and what the chip was
// left with.
void StartWindowRun(const RunWindow& window, RunWorker::Job job, std::function<void()> ended,
                    std::function<void(std::exception_ptr)> failed);

// What the program does after a run a signal stopped: message on standard
// error as "vemo: <message>", then it leaves the event loop with exit code
// 128 plus the signal, as the signal would have ended it.
void EndProgramOnSignal(int signal, const std::string& message);

} // namespace vemo
