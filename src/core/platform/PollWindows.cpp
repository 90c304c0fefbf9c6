/*
 * Fails at once whatever the timeout, and leaves revents unwritten.
 */
#include "platform/Poll.h"

#include <cerrno>

int poll(pollfd*, nfds_t, int) {
    errno = ENOSYS;
    return -1;
}
