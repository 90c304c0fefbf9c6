/*
 * Takes a programming job off the user-interface thread and brings its outcome back there. Start
 * launches the thread, which leaves its result or exception in members and queues Finish; Finish
 * joins the thread, calls ended and then the callbacks waiting in Idle_. The outcome needs no
 * lock, because Finish reads it only after the join. StartWindowRun wraps this for a window: it
 * stops the live view and locks the controls first, and at the end unlocks them and sorts signal,
 * failure and success.
 */
#include "app/RunWorker.h"

#include "app/Application.h"
#include "app/LiveView.h"

#include "usb/RunProgress.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <cstdio>

namespace vemo {

// The job uses *Cancel_ and writes into this object, so the thread must be over before the members
// go; destroying a joinable std::thread would also end the program.
RunWorker::~RunWorker() {
    if (Thread_.joinable()) {
        Thread_.join();
    }
    Signals_.reset();
}

void RunWorker::Start(Job job, Ended ended) {
    if (Running_) {
        return;
    }
    Running_ = true;
    Ended_ = std::move(ended);
    Error_ = nullptr;
    Result_ = {};
    // The last run's token lives until here, not just until Finish, so that Signal still answers
    // inside ended. Finish has already reset Signals_, which was built on that token.
    Cancel_ = std::make_unique<CancelToken>();
    Signals_.emplace(*Cancel_);
    Thread_ = std::thread([this, job = std::move(job), &cancel = *Cancel_] {
        try {
            Result_ = job(cancel);
        } catch (...) {
            Error_ = std::current_exception();
        }
        // Posted to this object's thread; dropped when the object goes first.
        QMetaObject::invokeMethod(
            this, [this] { Finish(); }, Qt::QueuedConnection);
    });
}

void RunWorker::Finish() {
    // The thread has done all but returning.
    Thread_.join();
    Signals_.reset();
    Running_ = false;
    const Ended ended = std::exchange(Ended_, nullptr);
    try {
        ended(std::exchange(Error_, nullptr), Result_);
    } catch (...) {
        TVemoApplication::ShowException(std::current_exception());
    }
    // The list is taken out first: a callback that starts a run and then calls WhenIdle adds to
    // the emptied Idle_, not to the list being walked.
    for (auto& then : std::exchange(Idle_, {})) {
        then();
    }
}

void RunWorker::WhenIdle(std::function<void()> then) {
    if (Running_) {
        Idle_.push_back(std::move(then));
    } else {
        then();
    }
}

void LockForRun(std::span<QWidget* const> controls, std::span<QWidget* const> windows, bool locked) {
    for (QWidget* control : controls) {
        if (control != nullptr) {
            control->setEnabled(!locked);
        }
    }
    for (QWidget* shown : windows) {
        if (shown == nullptr) {
            continue;
        }
        if (locked) {
            shown->setCursor(Qt::WaitCursor);
        } else {
            shown->unsetCursor();
        }
    }
}

void StartWindowRun(const RunWindow& window, RunWorker::Job job, std::function<void()> ended,
                    std::function<void(std::exception_ptr)> failed) {
    // Start would refuse too, but silently, leaving the windows locked with no end to unlock them.
    if (window.Worker.Running()) {
        return;
    }
    const std::string followed = window.Live.Port();
    window.Live.Stop();
    // Disabling the control with the focus moves the focus on; it comes back
    // after the run.
    const QPointer<QWidget> focus = QApplication::focusWidget();
    window.Lock(true);
    window.Worker.Start(
        std::move(job), [window, followed, focus, ended = std::move(ended),
                         failed = std::move(failed)](std::exception_ptr error, const ProgramResult& result) {
            ended();
            window.Lock(false);
            // Comes after the unlocking, as a disabled widget cannot take the focus; the QPointer
            // is null if the widget was destroyed meanwhile.
            if (focus && focus->isEnabled()) {
                focus->setFocus();
            }
            if (const int signal = window.Worker.Signal(); signal != 0) {
                // The program was asked to end; the run has let go of the adapter.
                std::string message = InterruptedMessage(signal, RunProgress::Started());
                if (error) {
                    try {
                        std::rethrow_exception(error);
                    } catch (const std::exception& e) {
                        message = e.what();
                    } catch (...) {
                    }
                }
                window.EndOnSignal(signal, message);
                return;
            }
            if (error) {
                window.Live.Follow(followed);
                failed(error);
            } else {
                window.Live.Programmed(result.Adapter.Port);
                if (!result.PortRecordWarning.empty()) {
                    window.Report(QString::fromStdString("warning: " + result.PortRecordWarning));
                }
            }
        });
}

void EndProgramOnSignal(int signal, const std::string& message) {
    std::fprintf(stderr, "vemo: %s\n", message.c_str());
    std::fflush(stderr);
    // SIGINT, 2, gives 130 and SIGTERM, 15, gives 143. The call only tells the event loop to end,
    // then returns.
    QCoreApplication::exit(128 + signal);
}

} // namespace vemo
