/*
 * Opens up to two evdev nodes, takes their waiting events through libevdev and hands them to a
 * GamepadTracker, which turns them into complete frames. Construction opens the nodes, takes a
 * snapshot of their axes and pressed keys, and seeds the tracker with it, so a state exists before
 * the first event. After that ReadAvailable drains the nodes in turn; a node's index in Nodes_ is
 * also its controller index in the tracker. The first read failure is kept in Error_ and ends
 * reading for good.
 */
#include "input/GamepadReader.h"

#include <libevdev/libevdev.h>
#include <linux/input.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>

namespace vemo {

namespace {

std::vector<EvdevNode> OpenNodes(const std::vector<GameController>& controllers) {
    if (controllers.empty()) {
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
        // Saved at once, as building the message may itself change errno.
        const int error = errno;
        throw EInput("Cannot open " + node + ": " + std::strerror(error), error);
    }
    libevdev* device = nullptr;
    if (const int status = libevdev_new_from_fd(Fd_.Get(), &device); status < 0) {
        throw EInput("Cannot read the description of " + node + ": " + std::strerror(-status), -status);
    }
    Device_.reset(device);
}

// Asks libevdev's own copy of the device state, not the kernel, so it agrees with the events taken
// so far.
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

// Nodes_ must stay declared before Tracker_: members initialise in declaration order, and Describe
// reads the opened nodes.
GamepadReader::GamepadReader(const std::vector<GameController>& controllers)
    : Controllers_(controllers), Nodes_(OpenNodes(controllers)), Tracker_(Describe(Nodes_)) {
    // With three controllers given, two nodes are open, so the list is cut to two and its indexes
    // match those of Nodes_.
    Controllers_.resize(Nodes_.size());
}

std::vector<int> GamepadReader::Fds() const {
    std::vector<int> fds;
    for (const EvdevNode& node : Nodes_) {
        fds.push_back(node.Fd());
    }
    return fds;
}

bool GamepadReader::Drain(std::size_t index, bool& changed) {
    libevdev* device = Nodes_[index].Device();
    unsigned flags = LIBEVDEV_READ_FLAG_NORMAL;
    while (true) {
        input_event event{};
        const int status = libevdev_next_event(device, flags, &event);
        if (status == LIBEVDEV_READ_STATUS_SUCCESS) {
            changed |= Tracker_.Apply(index, event);
        } else if (status == LIBEVDEV_READ_STATUS_SYNC) {
            // The event that comes with this switch is the SYN_DROPPED itself and carries no axis
            // or key value, so it is not applied.
            if (flags == LIBEVDEV_READ_FLAG_NORMAL) {
                // SYN_DROPPED: what the kernel dropped comes back as sync
                // events, read with the sync flag until -EAGAIN.
                flags = LIBEVDEV_READ_FLAG_SYNC;
            } else {
                changed |= Tracker_.Apply(index, event);
            }
        } else if (status == -EAGAIN) {
            if (flags == LIBEVDEV_READ_FLAG_NORMAL) {
                return true;
            }
            // In sync now: libevdev's state is the device's, whether or not
            // the sync events ended in a SYN_REPORT.
            changed |= Tracker_.Commit(index);
            // Reading goes on after a resync, since newer events may already wait; only -EAGAIN in
            // normal mode means the node is drained.
            flags = LIBEVDEV_READ_FLAG_NORMAL;
        } else {
            Error_ = -status;
            return false;
        }
    }
}

ReadStatus GamepadReader::ReadAvailable() {
    if (Error_ != 0) {
        return ReadStatus::Gone;
    }
    bool changed = false;
    for (std::size_t i = 0; i < Nodes_.size(); ++i) {
        // A failure outranks changes already taken: Gone is returned even when changed is set, and
        // later nodes stay unread.
        if (!Drain(i, changed)) {
            return ReadStatus::Gone;
        }
    }
    return changed ? ReadStatus::Frame : ReadStatus::Idle;
}

std::string GamepadReader::Name() const {
    // front() exists because OpenNodes throws on an empty list.
    const char* name = libevdev_get_name(Nodes_.front().Device());
    return name != nullptr ? name : "";
}

int GamepadReader::AxisCount() const {
    int count = 0;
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
                // A button both controllers have counts once, just as the tracker merges their
                // presses into one set.
                break;
            }
        }
    }
    return count;
}

} // namespace vemo
