#pragma once

#include "input/GameControllers.h"
#include "input/GamepadState.h"
#include "input/Handles.h"

#include <string>
#include <vector>

namespace vemo {

// What ReadAvailable found.
enum class ReadStatus {
    Idle,  // nothing new: no frame completed, or none that changed the state
    Frame, // State() is a new complete frame
    Gone,  // a controller went away or its node failed; Error() says why
};

// One evdev node, open read-only and non-blocking, with libevdev over it.
class EvdevNode {
public:
    // Raises EInput with the errno when the node cannot be opened (EACCES or
    // EPERM when we may not) or libevdev cannot read its description.
    explicit EvdevNode(const std::string& node);

    const std::string& Path() const { return Path_; }
    int Fd() const { return Fd_.Get(); }
    libevdev* Device() const { return Device_.get(); }
    // Its absolute axes and pressed keys as libevdev knows them now.
    GamepadTracker::Controller Current() const;

private:
    std::string Path_;
    UniqueFd Fd_;
    EvdevPtr Device_;
};

// Reads the game controller(s) of an adapter: the first controller at the
// port and, when there is one, the second (any further one is not read), and
// keeps the state of their last complete frames, mapped as MapAxes says.
//
// Nothing blocks: the caller waits on Fds() in its own event loop and calls
// ReadAvailable when one turns readable. A frame is complete at SYN_REPORT.
// After a SYN_DROPPED (the kernel's buffer for us overflowed), the reader
// resynchronises as libevdev's documentation says: it takes libevdev's sync
// events until -EAGAIN and then the state is the device's, then goes on
// reading normally.
class GamepadReader {
public:
    // Opens controllers[0] and, when given, controllers[1]. Raises EInput when
    // there is none or one cannot be opened.
    explicit GamepadReader(const std::vector<GameController>& controllers);

    // One descriptor per controller read, first controller first.
    std::vector<int> Fds() const;

    // Reads every event waiting on every controller. Frame when the state
    // changed with at least one complete frame; Gone when a controller's node
    // went away (ENODEV) or failed, and from then on without reading again:
    // State() keeps the last complete frame. Never throws for what the
    // device does.
    ReadStatus ReadAvailable();

    const GamepadState& State() const { return Tracker_.State(); }
    const AxisMapping& Mapping() const { return Tracker_.Mapping(); }
    const std::vector<GameController>& Controllers() const { return Controllers_; }
    // The first controller's name, as libevdev reads it from the node.
    std::string Name() const;
    // How many of the four axes the controllers give.
    int AxisCount() const;
    // How many of the buttons 1..16 the controllers have.
    int ButtonCount() const;
    // The errno that ended reading; 0 while reading goes on.
    int Error() const { return Error_; }

private:
    // Drains node index; false when it failed.
    bool Drain(std::size_t index, bool& changed);

    std::vector<GameController> Controllers_;
    std::vector<EvdevNode> Nodes_;
    GamepadTracker Tracker_;
    int Error_ = 0;
};

} // namespace vemo
