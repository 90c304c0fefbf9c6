// Which game controllers are the adapter's: those at the port the last run
// recorded, else those of the only adapter present (one port's); and the
// wait for them to appear.
#include "EmulatedInput.h"
#include "FirmwareFiles.h"
#include "ProcessHelpers.h"

#include "input/AdapterController.h"
#include "programming/ProgrammedPort.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using vemo::GameController;
using vemo::test::EmulatedInput;

// Plugs emulated controllers into USB ports and checks which of them count as the adapter's, then
// how the wait for them ends. The fixture holds the testbed and a temporary runtime directory in
// which the port record is kept. The table test starts every case with a new testbed and no
// record. The waiting test instead runs three blocks on one testbed, and each later block depends
// on the controllers the earlier ones left plugged. Results are compared as lists of device nodes,
// so their order counts too.
std::vector<std::string> Nodes(const std::vector<GameController>& controllers) {
    std::vector<std::string> nodes;
    for (const auto& c : controllers)
        nodes.push_back(c.Node);
    return nodes;
}

class AdapterControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        input.emplace();
        ASSERT_TRUE(EmulatedInput::Available()) << "run under LD_PRELOAD=libumockdev-preload.so.0";
    }

    // Optional so that a test can tear down one testbed and build another while the fixture lives
    // on.
    std::optional<EmulatedInput> input;
    testfiles::TempDir runtime;
    // Has to stay below runtime: members are initialised in declaration order, and this one reads
    // runtime.Path.
    testutil::ScopedEnv runtimeVariable{"XDG_RUNTIME_DIR", runtime.Path.string()};
};

TEST_F(AdapterControllerTest, TheRecordedPortElseTheOnlyAdapterElseNone) {
    struct Case {
        const char* Name;
        std::vector<std::string> Ports;    // controllers plugged, at interface 0; 1-2 gets two
        std::optional<std::string> Record; // the port recorded
        std::optional<std::string> Asked;  // the port given
        std::vector<std::string> Expected; // nodes
        std::optional<std::string> Port;   // AdapterPort()
    };
    const Case cases[] = {
        {"recorded, among others", {"1-2", "1-4"}, "1-4", std::nullopt, {"/dev/input/event8"}, "1-4"},
        {"recorded, both of its controllers",
         {"1-2", "1-4"},
         "1-2",
         std::nullopt,
         {"/dev/input/event5", "/dev/input/event6"},
         "1-2"},
        {"asked for, over the record",
         {"1-2", "1-4"},
         "1-4",
         "1-2",
         {"/dev/input/event5", "/dev/input/event6"},
         "1-4"},
        {"recorded, nothing there: no fallback", {"1-4"}, "3-1", std::nullopt, {}, "3-1"},
        {"no record: the only one", {"1-4"}, std::nullopt, std::nullopt, {"/dev/input/event8"}, "1-4"},
        {"no record: both of the only port's",
         {"1-2"},
         std::nullopt,
         std::nullopt,
         {"/dev/input/event5", "/dev/input/event6"},
         "1-2"},
        {"no record, two ports: none", {"1-2", "1-4"}, std::nullopt, std::nullopt, {}, std::nullopt},
        {"no record, none", {}, std::nullopt, std::nullopt, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        input.reset();
        input.emplace(); // the case's own testbed
        for (const std::string& port : c.Ports) {
            input->Plug(port, 0, port == "1-2" ? 5 : 8);
            if (port == "1-2")
                input->Plug(port, 1, 6);
        }
        std::filesystem::remove_all(runtime.Path / "vemo");
        if (c.Record) {
            ASSERT_TRUE(vemo::RecordProgrammedPort(*c.Record));
        }
        EXPECT_EQ(Nodes(vemo::ResolveAdapterController(c.Asked)), c.Expected);
        EXPECT_EQ(vemo::AdapterPort(), c.Port);
    }
}

// The controllers at one port are one adapter; each off USB (no port) is one
// of its own. Without a port, the adapter is the only one there is.
TEST(AdapterCount, OnePortsControllersAreOneAdapter) {
    auto at = [](const char* port, const char* node) {
        GameController controller;
        controller.Port = port;
        controller.Node = node;
        return controller;
    };
    struct Case {
        const char* Name;
        std::vector<GameController> Present;
        std::size_t Adapters;
    };
    const Case cases[] = {
        {"none", {}, 0},
        {"one", {at("1-2", "a")}, 1},
        {"two at one port", {at("1-2", "a"), at("1-2", "b")}, 1},
        {"two ports", {at("1-2", "a"), at("1-4", "b")}, 2},
        {"three at two ports", {at("1-2", "a"), at("1-2", "b"), at("1-4", "c")}, 2},
        {"one off USB", {at("", "a")}, 1},
        {"two off USB", {at("", "a"), at("", "b")}, 2},
        {"one port and one off USB", {at("", "a"), at("1-2", "b"), at("1-2", "c")}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(vemo::AdapterCount(c.Present), c.Adapters);
        EXPECT_EQ(Nodes(vemo::AdapterControllersAmong(c.Present, std::nullopt)),
                  c.Adapters == 1 ? Nodes(c.Present) : std::vector<std::string>{});
    }
}

// Waits through the watcher's socket only: one poll per batch of udev's
// news, each with the time left.
struct CountingPoll {
    std::vector<int> Timeouts;
    // Runs inside the first poll call, so the change happens once the wait has already begun.
    std::function<void()> BeforeFirst;
    int operator()(pollfd* fds, nfds_t count, int timeout) {
        if (Timeouts.empty() && BeforeFirst)
            BeforeFirst();
        Timeouts.push_back(timeout);
        return ::poll(fds, count, timeout);
    }
};

TEST_F(AdapterControllerTest, WaitingEndsWhenTheControllerAppearsOrTheTimeIsUp) {
    using std::chrono::milliseconds;
    {
        vemo::GameControllerWatcher watcher("1-2");
        CountingPoll poll;
        poll.BeforeFirst = [&] {
            input->Plug("1-4", 0, 8); // another port's: news, but not the one
            input->Plug("1-2", 0, 5);
        };
        EXPECT_EQ(Nodes(vemo::WaitForAdapterControllers(watcher, milliseconds(20000), std::ref(poll))),
                  std::vector<std::string>{"/dev/input/event5"});
        ASSERT_FALSE(poll.Timeouts.empty());
        EXPECT_LE(poll.Timeouts.size(), 4U);
        EXPECT_GT(poll.Timeouts.front(), 19000);
        for (int timeout : poll.Timeouts)
            EXPECT_LE(timeout, 20000);
    }
    {
        // There already: no wait at all.
        vemo::GameControllerWatcher watcher("1-2");
        CountingPoll poll;
        EXPECT_EQ(Nodes(vemo::WaitForAdapterControllers(watcher, milliseconds(20000), std::ref(poll))),
                  std::vector<std::string>{"/dev/input/event5"});
        EXPECT_TRUE(poll.Timeouts.empty());
    }
    {
        // Without a port two ports are none, until one goes; two
        // controllers at the one port left are its adapter's.
        input->Plug("1-2", 1, 6);
        vemo::GameControllerWatcher watcher;
        CountingPoll poll;
        EXPECT_TRUE(vemo::WaitForAdapterControllers(watcher, milliseconds(50), std::ref(poll)).empty());
        EXPECT_FALSE(poll.Timeouts.empty());
        poll = {};
        poll.BeforeFirst = [&] { input->Unplug("1-4"); };
        EXPECT_EQ(Nodes(vemo::WaitForAdapterControllers(watcher, milliseconds(20000), std::ref(poll))),
                  (std::vector<std::string>{"/dev/input/event5", "/dev/input/event6"}));
    }
}

} // namespace
