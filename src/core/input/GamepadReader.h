#pragma once

#include "input/GameControllers.h"
#include "input/GamepadState.h"
#include "input/Handles.h"

#include <string>
#include <vector>

namespace vemo {

// What ReadAvailable found.
enum class ReadStatus {
    Idle,  // nothing more waiting: every frame read, or none that changed the state
    Frame, // State() is the next complete frame, one that changed the state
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
// hands out the state of each of their complete frames, in order, mapped as
// MapAxes says.
//
// Nothing blocks: the caller waits on Fds() in its own event loop and, when
// one turns readable, calls ReadAvailable until it says Idle (or Gone): each
// call hands out one frame. A frame is complete at SYN_REPORT, and each
// SYN_REPORT is one frame however many are queued; a frame whose state is
// the one handed out before is passed over. After a SYN_DROPPED (the
// kernel's buffer for us overflowed), the reader resynchronises as libevdev's
// documentation says: it takes libevdev's sync events until -EAGAIN, and the
// state then, the device's, is one frame; then it goes on reading normally.
// The frames of two controllers are handed out in the order of their
// SYN_REPORTs' times, the kernel's stamps (the first controller's first when
// two have the same).
class GamepadReader {
public:
    // Opens controllers[0] and, when given, controllers[1]. Raises EInput when
    // there is none or one cannot be opened, with the node that failed.
    explicit GamepadReader(const std::vector<GameController>& controllers);

    // One descriptor per controller read, first controller first.
    std::vector<int> Fds() const;

    // Reads the events waiting up to the next complete frame that changes the
    // state: Frame with State() that frame's state; Idle when every
    // controller's events are read and no frame is left (a half frame stays
    // unseen until its SYN_REPORT comes). Gone when a controller's node went
    // away (ENODEV) or failed, once the frames complete before that are
    // handed out, and from then on without reading again: State() keeps the
    // last complete frame. Never throws for what the device does.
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
    // The controller whose node ended reading; the first while reading goes
    // on.
    const GameController& Failed() const { return Controllers_[Failed_]; }

private:
    // A controller's next complete frame, read but not yet handed out.
    struct Pending {
        bool Complete = false;
        long long Sec = 0, Usec = 0; // of its SYN_REPORT or SYN_DROPPED
    };
    enum class FrameRead { Complete, Empty, Failed };
    // Reads controller index's events up to its next complete frame: Empty
    // when they ran out before one was.
    FrameRead ReadFrame(std::size_t index);

    std::vector<GameController> Controllers_;
    std::vector<EvdevNode> Nodes_;
    GamepadTracker Tracker_;
    std::vector<Pending> Pending_;
    int Error_ = 0;
    std::size_t Failed_ = 0;
};

} // namespace vemo
