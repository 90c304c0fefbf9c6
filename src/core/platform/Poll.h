#pragma once

// poll(2), by which the waits for udev's news and for game controller events
// block. Windows has neither udev nor evdev: there poll is a call that waits
// on no descriptor and fails with ENOSYS.
#ifdef _WIN32
struct pollfd {
    int fd;
    short events;
    short revents;
};
using nfds_t = unsigned long;
inline constexpr short POLLIN = 0x0001;
inline constexpr short POLLERR = 0x0008;
inline constexpr short POLLHUP = 0x0010;
int poll(pollfd* fds, nfds_t count, int timeoutMilliseconds);
#else
#include <poll.h>
#endif
