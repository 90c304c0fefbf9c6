#pragma once

// Checks that need the process: a user whom file permissions apply to, and
// a deadline for a call that must not wait.

#include <gtest/gtest.h>

#include <cstdlib>
#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

namespace testutil {

// The unprivileged user and group nobody/nogroup.
inline constexpr ::uid_t Nobody = 65534;
inline constexpr ::gid_t NoGroup = 65534;

// Under root, makes this process the user nobody with the group nogroup and
// no supplementary groups (a root login keeps group 0 among them, which would
// open files of that group). Does nothing for any other user. False when the
// system refused a step.
inline bool DropToNobody() {
    if (::geteuid() != 0)
        return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(NoGroup) == 0 && ::setuid(Nobody) == 0;
}

// Permission bits do not stop root, so under root the body runs in a child
// process that first drops to the user nobody; otherwise it runs as it is.
// Files the body needs must be reachable for nobody (folders 0755 or more).
template <typename Body> void AsUnprivilegedUser(Body body) {
    if (::geteuid() != 0) {
        body();
        return;
    }
    // "fast" forks without re-running the test, so the child works on this
    // test's own files.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            if (!DropToNobody())
                std::_Exit(2);
            body();
            std::_Exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

// While it lives, a call that waits for longer than seconds ends the test
// program (SIGALRM) instead of stalling it.
class Deadline {
public:
    explicit Deadline(unsigned seconds) { ::alarm(seconds); }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    ~Deadline() { ::alarm(0); }
};

} // namespace testutil
