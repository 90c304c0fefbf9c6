// The request to stop a run, and the signals that make it.
#include "platform/Interrupt.h"

#include "ProcessHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vemo {
namespace {

using namespace std::chrono_literals;

// A wait that never ends unless the request ends it: should it not, the
// deadline ends the test program.
constexpr std::chrono::milliseconds Forever = 1h;
constexpr unsigned DeadlineSeconds = 30;

// The handler of signal now.
void (*HandlerOf(int signal))(int) {
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

TEST(CancelToken, KeepsTheFirstRequestAndItsSignal) {
    CancelToken token;
    EXPECT_FALSE(token.Cancelled());
    EXPECT_EQ(token.Signal(), 0);
    token.Cancel(SIGINT);
    token.Cancel(SIGTERM);
    token.Cancel();
    EXPECT_TRUE(token.Cancelled());
    EXPECT_EQ(token.Signal(), SIGINT);

    CancelToken called;
    called.Cancel();
    called.Cancel(SIGHUP);
    EXPECT_TRUE(called.Cancelled());
    EXPECT_EQ(called.Signal(), 0) << "a call names no signal";
}

TEST(CancelToken, AWaitLastsItsTimeWithoutARequest) {
    const CancelToken token;
    EXPECT_TRUE(token.Wait(0ms));
    EXPECT_TRUE(token.Wait(2ms));
    EXPECT_FALSE(token.Cancelled());
}

TEST(CancelToken, AWaitEndsAtTheRequestOfAnotherThread) {
    const testutil::Deadline deadline(DeadlineSeconds);
    CancelToken token;
    std::thread other([&token] { token.Cancel(SIGTERM); });
    EXPECT_FALSE(token.Wait(Forever));
    other.join();
    EXPECT_FALSE(token.Wait(Forever)) << "made before the wait: it returns at once";
}

TEST(CancellableSleep, ThePlainSleepWaitsForTheRequestAndAnyOtherIsKept) {
    const testutil::Deadline deadline(DeadlineSeconds);
    CancelToken token;
    token.Cancel();
    const SleepFunction plain = CancellableSleep(SleepMilliseconds, token);
    plain(static_cast<int>(Forever.count()));

    std::vector<int> slept;
    const SleepFunction own = CancellableSleep([&slept](int ms) { slept.push_back(ms); }, token);
    own(70);
    EXPECT_EQ(slept, std::vector<int>{70}) << "a test's own sleep is called as it is";
    EXPECT_FALSE(CancellableSleep(SleepFunction{}, token)) << "no pause stays no pause";
}

class SignalGuardTest : public ::testing::TestWithParam<int> {};

TEST_P(SignalGuardTest, ASignalMakesTheRequestAndTheDispositionComesBack) {
    const int signal = GetParam();
    void (*const before)(int) = HandlerOf(signal);
    CancelToken token;
    {
        const SignalGuard guard(token);
        EXPECT_NE(HandlerOf(signal), before);
        ASSERT_EQ(std::raise(signal), 0);
        EXPECT_TRUE(token.Cancelled());
        EXPECT_EQ(token.Signal(), signal);
        EXPECT_EQ(SignalName(token.Signal()), signal == SIGINT    ? "SIGINT"
                                              : signal == SIGTERM ? "SIGTERM"
                                                                  : "SIGHUP");
    }
    EXPECT_EQ(HandlerOf(signal), before);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalGuardTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) { return SignalName(info.param); });

// The signal may land on any thread: a wait elsewhere ends all the same.
TEST(SignalGuard, ASignalOnOneThreadEndsTheWaitOfAnother) {
    const testutil::Deadline deadline(DeadlineSeconds);
    CancelToken token;
    const SignalGuard guard(token);
    bool waited = true;
    std::thread run([&] { waited = token.Wait(Forever); });
    ASSERT_EQ(std::raise(SIGTERM), 0);
    run.join();
    EXPECT_FALSE(waited);
    EXPECT_EQ(token.Signal(), SIGTERM);
}

TEST(SignalGuard, ASignalThatWasIgnoredStaysIgnored) {
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &previous), 0);
    CancelToken token;
    {
        const SignalGuard guard(token);
        EXPECT_EQ(HandlerOf(SIGHUP), SIG_IGN);
        ASSERT_EQ(std::raise(SIGHUP), 0);
        EXPECT_FALSE(token.Cancelled());
        ASSERT_EQ(std::raise(SIGINT), 0);
        EXPECT_EQ(token.Signal(), SIGINT) << "the others are taken";
    }
    EXPECT_EQ(HandlerOf(SIGHUP), SIG_IGN);
    ::sigaction(SIGHUP, &previous, nullptr);
}

// Two runs at once, each with its guard: a signal stops both, and the
// signals stay taken until the last guard goes, whichever goes first.
TEST(SignalGuard, GuardsOfTwoRunsShareTheSignals) {
    void (*const before)(int) = HandlerOf(SIGTERM);
    CancelToken first, second;
    auto firstGuard = std::make_unique<SignalGuard>(first);
    auto secondGuard = std::make_unique<SignalGuard>(second);
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_EQ(first.Signal(), SIGTERM);
    EXPECT_EQ(second.Signal(), SIGTERM);

    CancelToken third;
    auto thirdGuard = std::make_unique<SignalGuard>(third);
    firstGuard.reset();
    EXPECT_NE(HandlerOf(SIGTERM), before) << "two guards still live";
    ASSERT_EQ(std::raise(SIGHUP), 0);
    EXPECT_EQ(third.Signal(), SIGHUP);
    secondGuard.reset();
    thirdGuard.reset();
    EXPECT_EQ(HandlerOf(SIGTERM), before);
}

TEST(SignalName, NamesTheThreeAndNumbersTheRest) {
    EXPECT_EQ(SignalName(SIGINT), "SIGINT");
    EXPECT_EQ(SignalName(SIGTERM), "SIGTERM");
    EXPECT_EQ(SignalName(SIGHUP), "SIGHUP");
    EXPECT_EQ(SignalName(SIGUSR1), "signal " + std::to_string(SIGUSR1));
}

} // namespace
} // namespace vemo
