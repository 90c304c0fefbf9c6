/*
 * Opens up to two evdev nodes and merges their event streams into one sequence of gamepad states
 * ordered by kernel time. Events go from libevdev into the tracker's half frame for their
 * controller, and that half frame becomes the visible state only when ReadAvailable commits it.
 * Controllers, nodes, tracker sources and pending entries share one index, so index 1 means the
 * second controller in all of them. The first read error is kept and ends all further reading, on
 * both controllers.
 */
#include "input/GamepadReader.h"

#include <libevdev/libevdev.h>
#include <linux/input.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <tuple>

#include <fcntl.h>

namespace vemo {

namespace {

std::vector<EvdevNode> OpenNodes(const std::vector<GameController>& controllers) {
    if (controllers.empty()) {
        // Refusing an empty list here is what lets Name() use Nodes_.front() and Failed() index
        // Controllers_ without a check.
        throw EInput("No game controller to read", ENODEV);
    }
    std::vector<EvdevNode> nodes;
    for (std::size_t i = 0; i < controllers.size() && i < 2; ++i) {
        nodes.emplace_back(controllers[i].Node);
    }
    return nodes;
}

std::vector<GamepadTracker::Controller> Describe(const std::vector<EvdevNode>& nodes) {
    std::vector<GamepadTracker::Controller> described;
    for (const EvdevNode& node : nodes) {
        described.push_back(node.Current());
    }
    return described;
}

} // namespace

EvdevNode::EvdevNode(const std::string& node) : Path_(node) {
    Fd_.Reset(::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!Fd_) {
        // errno is copied first because building the message may call functions that overwrite it.
        const int error = errno;
        throw EInput("Cannot open " + node + ": " + std::strerror(error), error, node);
    }
    libevdev* device = nullptr;
    // libevdev returns a negated errno instead of setting errno, hence the sign change.
    if (const int status = libevdev_new_from_fd(Fd_.Get(), &device); status < 0) {
        throw EInput("Cannot read the description of " + node + ": " + std::strerror(-status), -status, node);
    }
    Device_.reset(device);
}

// Reads libevdev's cached values, not the device, so both lists come out in ascending code order
// and match the point reached in the event stream.
GamepadTracker::Controller EvdevNode::Current() const {
    GamepadTracker::Controller controller;
    for (unsigned code = 0; code <= ABS_MAX; ++code) {
        if (libevdev_has_event_code(Device_.get(), EV_ABS, code)) {
            controller.Axes.push_back({code, libevdev_get_abs_minimum(Device_.get(), code),
                                       libevdev_get_abs_maximum(Device_.get(), code),
                                       libevdev_get_event_value(Device_.get(), EV_ABS, code)});
        }
    }
    for (unsigned code = 0; code <= KEY_MAX; ++code) {
        if (libevdev_has_event_code(Device_.get(), EV_KEY, code) &&
            libevdev_get_event_value(Device_.get(), EV_KEY, code) != 0) {
            controller.PressedKeys.push_back(code);
        }
    }
    return controller;
}

// The initialisers rely on the declaration order of the members: the tracker is built from the
// opened nodes. Controllers_ is then cut to the nodes opened, so three given controllers leave
// two.
GamepadReader::GamepadReader(const std::vector<GameController>& controllers)
    : Controllers_(controllers), Nodes_(OpenNodes(controllers)), Tracker_(Describe(Nodes_)),
      Pending_(Nodes_.size()) {
    Controllers_.resize(Nodes_.size());
}

std::vector<int> GamepadReader::Fds() const {
    std::vector<int> fds;
    for (const EvdevNode& node : Nodes_) {
        fds.push_back(node.Fd());
    }
    return fds;
}

// Must not be called while this controller's frame is still pending: later events would land in
// the same half frame and be published with it.
GamepadReader::FrameRead GamepadReader::ReadFrame(std::size_t index) {
    libevdev* device = Nodes_[index].Device();
    Pending& pending = Pending_[index];
    auto complete = [&](const input_event& event) {
        pending = {true, event.input_event_sec, event.input_event_usec};
        return FrameRead::Complete;
    };
    for (;;) {
        input_event event{};
        int status = libevdev_next_event(device, LIBEVDEV_READ_FLAG_NORMAL, &event);
        if (status == LIBEVDEV_READ_STATUS_SUCCESS) {
            // The frame's events go into the controller's half frame; its
            // SYN_REPORT waits until the frame is handed out.
            if (event.type == EV_SYN && event.code == SYN_REPORT) {
                // Apply would publish at once on a SYN_REPORT, before the other controller's
                // earlier frame could go out, so only its time is noted.
                return complete(event);
            }
            Tracker_.Apply(index, event);
        } else if (status == LIBEVDEV_READ_STATUS_SYNC) {
            // SYN_DROPPED: what the kernel dropped comes back as sync events,
            // read with the sync flag until -EAGAIN; then libevdev's state is
            // the device's, whether or not they ended in a SYN_REPORT, and all
            // of it is one frame.
            const input_event dropped = event;
            // The loop overwrites event, so the SYN_DROPPED was copied to keep its time for
            // ordering.
            while ((status = libevdev_next_event(device, LIBEVDEV_READ_FLAG_SYNC, &event)) ==
                   LIBEVDEV_READ_STATUS_SYNC) {
                if (event.type != EV_SYN) {
                    Tracker_.Apply(index, event);
                }
            }
            if (status != -EAGAIN) {
                Error_ = -status;
                Failed_ = index;
                return FrameRead::Failed;
            }
            return complete(dropped);
        } else if (status == -EAGAIN) {
            // A half frame read so far stays in the tracker and is continued by the next call.
            return FrameRead::Empty;
        } else {
            Error_ = -status;
            Failed_ = index;
            return FrameRead::Failed;
        }
    }
}

ReadStatus GamepadReader::ReadAvailable() {
    // Each controller read until it has a complete frame or nothing more;
    // one that ran out is not read again in this call.
    std::array<bool, 2> empty{};
    for (;;) {
        for (std::size_t i = 0; i < Nodes_.size() && Error_ == 0; ++i) {
            if (!Pending_[i].Complete && !empty[i]) {
                empty[i] = ReadFrame(i) == FrameRead::Empty;
            }
        }
        // The earliest complete frame; frames complete before a failure are
        // still handed out.
        std::optional<std::size_t> next;
        for (std::size_t i = 0; i < Nodes_.size(); ++i) {
            const Pending& p = Pending_[i];
            // With pending times 10 s 500 us and 10 s 200 us, the second controller goes first and
            // the other stays pending for the next round. The strict comparison keeps the lower
            // index on a tie.
            if (p.Complete &&
                (!next || std::tie(p.Sec, p.Usec) < std::tie(Pending_[*next].Sec, Pending_[*next].Usec))) {
                next = i;
            }
        }
        if (!next) {
            return Error_ != 0 ? ReadStatus::Gone : ReadStatus::Idle;
        }
        Pending_[*next].Complete = false;
        // An unchanged state makes the loop read this controller on to its next frame.
        if (Tracker_.Commit(*next)) {
            return ReadStatus::Frame;
        }
    }
}

std::string GamepadReader::Name() const {
    const char* name = libevdev_get_name(Nodes_.front().Device());
    return name != nullptr ? name : "";
}

int GamepadReader::AxisCount() const {
    int count = 0;
    // A lone pad with ABS_X, ABS_Y, ABS_Z and ABS_RZ gives 4; adding a second controller that has
    // only ABS_X gives 3, as X2 and Y2 then come from the second.
    for (const auto& source : Mapping()) {
        count += source ? 1 : 0;
    }
    return count;
}

int GamepadReader::ButtonCount() const {
    int count = 0;
    for (int number = 1; number <= vemo::ButtonCount; ++number) {
        for (const EvdevNode& node : Nodes_) {
            if (libevdev_has_event_code(node.Device(), EV_KEY, ButtonKeyCode(number))) {
                ++count;
                // A button both controllers have counts once, matching the merged button set.
                break;
            }
        }
    }
    return count;
}

} // namespace vemo
