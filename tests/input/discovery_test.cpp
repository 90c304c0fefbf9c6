// Finding an adapter's game controllers by port, and following them as they
// come and go, on controllers emulated by umockdev.
#include "EmulatedInput.h"

#include "input/GameControllers.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <string>
#include <vector>

namespace {

using vemo::ControllerChange;
using vemo::GameController;
using vemo::test::EmulatedInput;
using vemo::test::PadDescription;

std::vector<std::string> Nodes(const std::vector<GameController>& controllers) {
    std::vector<std::string> nodes;
    for (const auto& c : controllers) {
        nodes.push_back(c.Node);
    }
    return nodes;
}

PadDescription Keyboard() {
    PadDescription pad;
    pad.Name = "Keyboard";
    pad.Joystick = false;
    return pad;
}

class DiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(EmulatedInput::Available()) << "run under LD_PRELOAD=libumockdev-preload.so.0";
    }

    EmulatedInput input;
};

TEST_F(DiscoveryTest, DescribesTheControllerAtAPort) {
    PadDescription pad;
    pad.Name = "VEMO PSX Adapter";
    input.Plug("1-2.3", 0, 7, pad);
    const auto found = vemo::GameControllersAt("1-2.3");
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].Node, "/dev/input/event7");
    EXPECT_EQ(found[0].Name, "VEMO PSX Adapter");
    EXPECT_EQ(found[0].Port, "1-2.3"); // the nearest usb_device, not the hub 1-2 or the root hub
    EXPECT_EQ(found[0].Interface, 0);
    EXPECT_EQ(found[0].EventNumber, 7);
    EXPECT_EQ(found[0].SysPath,
              input.PortPath("1-2.3") + "/1-2.3:1.0/0003:0547:1002.0001/input/input7/event7");
}

struct PortCase {
    const char* port;
    std::vector<std::string> expected;
};

TEST_F(DiscoveryTest, FindsOnlyTheJoysticksOfTheUsbDeviceAtThePort) {
    input.Plug("1-2", 0, 5);
    input.Plug("1-2.4", 0, 6);           // behind the hub at 1-2, a port of its own
    input.Plug("1-4", 0, 8);             // another port
    input.Plug("2-2", 0, 9);             // the same port number on another bus
    input.Plug("1-2", 2, 3, Keyboard()); // no joystick
    const PortCase cases[] = {
        {"1-2", {"/dev/input/event5"}},
        {"1-2.4", {"/dev/input/event6"}},
        {"1-4", {"/dev/input/event8"}},
        {"2-2", {"/dev/input/event9"}},
        {"1-3", {}},
        {"1-2.", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Nodes(vemo::GameControllersAt(c.port)), c.expected) << c.port;
    }
    EXPECT_EQ(Nodes(vemo::GameControllers()),
              (std::vector<std::string>{"/dev/input/event5", "/dev/input/event6", "/dev/input/event8",
                                        "/dev/input/event9"}));
}

TEST_F(DiscoveryTest, OrdersAPortsControllersByInterfaceThenEventNumber) {
    // Plugged in an order that is neither; event12 sorts before event3 as text.
    input.Plug("1-2", 1, 4);
    input.Plug("1-2", 0, 12);
    input.Plug("1-2", 0, 3);
    EXPECT_EQ(Nodes(vemo::GameControllersAt("1-2")),
              (std::vector<std::string>{"/dev/input/event3", "/dev/input/event12", "/dev/input/event4"}));
}

TEST_F(DiscoveryTest, TheOnlyControllerIsTheOneWhenThereIsExactlyOne) {
    EXPECT_FALSE(vemo::OnlyGameController());
    input.Plug("1-2", 1, 3, Keyboard());
    EXPECT_FALSE(vemo::OnlyGameController());
    input.Plug("1-4", 0, 5);
    const auto only = vemo::OnlyGameController();
    ASSERT_TRUE(only);
    EXPECT_EQ(only->Node, "/dev/input/event5");
    EXPECT_EQ(only->Port, "1-4");
    input.Plug("1-4", 1, 6); // a second one, even at the same port
    EXPECT_FALSE(vemo::OnlyGameController());
}

// The changes the watcher has once its descriptor turned readable.
std::vector<ControllerChange> NextChanges(vemo::GameControllerWatcher& watcher) {
    pollfd fd{watcher.Fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&fd, 1, 5000), 1) << "no uevent came";
    return watcher.ReadChanges();
}

GameController At(const std::string& node) {
    GameController controller;
    controller.Node = node;
    return controller;
}
ControllerChange Added(const std::string& node) {
    return {ControllerChange::Kind::Added, At(node)};
}
ControllerChange Removed(const std::string& node) {
    return {ControllerChange::Kind::Removed, At(node)};
}

// Changes compared by kind and node.
std::vector<ControllerChange> Brief(std::vector<ControllerChange> changes) {
    for (auto& change : changes) {
        change.Controller = At(change.Controller.Node);
    }
    return changes;
}

TEST_F(DiscoveryTest, WatcherReportsTheControllersOfItsPortComingAndGoing) {
    input.Plug("1-2", 0, 5);
    vemo::GameControllerWatcher watcher("1-2");
    EXPECT_EQ(Nodes(watcher.Present()), std::vector<std::string>{"/dev/input/event5"});
    EXPECT_TRUE(watcher.ReadChanges().empty()) << "the ones present are no news";

    // Another port's and a keyboard's uevents reach the socket, but only the
    // port's joystick is news.
    input.Plug("1-4", 0, 8);
    input.Plug("1-2", 1, 4, Keyboard());
    input.Plug("1-2", 2, 6);
    auto changes = NextChanges(watcher);
    ASSERT_EQ(Brief(changes), std::vector<ControllerChange>{Added("/dev/input/event6")});
    EXPECT_EQ(changes[0].Controller.Port, "1-2");
    EXPECT_EQ(changes[0].Controller.Interface, 2);
    EXPECT_EQ(Nodes(watcher.Present()), (std::vector<std::string>{"/dev/input/event5", "/dev/input/event6"}));

    // The whole device leaves; its sysfs entries are gone before the watcher
    // reads the news.
    input.Unplug("1-4");
    input.Unplug("1-2");
    changes = NextChanges(watcher);
    EXPECT_EQ(Brief(changes),
              (std::vector<ControllerChange>{Removed("/dev/input/event6"), Removed("/dev/input/event5")}));
    ASSERT_EQ(changes.size(), 2U);
    EXPECT_EQ(changes[1].Controller.Port, "1-2") << "a removal names the controller as it was";
    EXPECT_TRUE(watcher.Present().empty());

    // And comes back.
    input.Plug("1-2", 0, 10);
    EXPECT_EQ(Brief(NextChanges(watcher)), std::vector<ControllerChange>{Added("/dev/input/event10")});
}

TEST_F(DiscoveryTest, WatcherWithoutAPortFollowsEveryController) {
    vemo::GameControllerWatcher watcher;
    EXPECT_TRUE(watcher.Present().empty());
    input.Plug("1-4", 0, 8);
    input.Plug("3-1", 0, 2);
    EXPECT_EQ(Brief(NextChanges(watcher)),
              (std::vector<ControllerChange>{Added("/dev/input/event8"), Added("/dev/input/event2")}));
    EXPECT_EQ(Nodes(watcher.Present()), (std::vector<std::string>{"/dev/input/event8", "/dev/input/event2"}));
    input.Unplug("3-1");
    EXPECT_EQ(Brief(NextChanges(watcher)), std::vector<ControllerChange>{Removed("/dev/input/event2")});
}

} // namespace
