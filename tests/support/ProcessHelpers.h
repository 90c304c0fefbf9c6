#pragma once

// Checks that need the process on Linux: a user whom file permissions apply
// to, a deadline for a call that must not wait, the environment of the
// children a death test starts (the process's own: Environment.h).

#include "Environment.h"
#include "FirmwareFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <grp.h>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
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

// True when the user nobody may do mode (R_OK, X_OK, ... as access() takes
// it) on path: every folder on the way open to search, and a file to execute
// on a file system that allows it. Asked in a child process that drops to
// nobody, so that under root the permission bits count; any other user asks
// for itself. Safe in a threaded process: the child only makes system calls.
inline bool NobodyMay(const std::filesystem::path& path, int mode) {
    if (::geteuid() != 0)
        return ::access(path.c_str(), mode) == 0;
    const ::pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0)
        ::_exit(DropToNobody() && ::access(path.c_str(), mode) == 0 ? 0 : 1);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A copy of an executable that another user may run: in a folder of its own
// under /tmp, mode 0755 as the copy is, removed with the folder. The build's
// own file may sit in a checkout that only its owner may enter (a 0700
// home), where a child that drops to nobody cannot reach it. The program
// must need nothing beside it (it links the system's libraries only).
class ReachableCopy {
public:
    explicit ReachableCopy(const std::filesystem::path& executable) {
        namespace fs = std::filesystem;
        std::string pattern = "/tmp/vemo-run-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed for " + pattern);
        Folder_ = pattern;
        constexpr fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec;
        fs::permissions(Folder_, open);
        Path = Folder_ / executable.filename();
        fs::copy_file(executable, Path);
        fs::permissions(Path, open);
    }
    ReachableCopy(const ReachableCopy&) = delete;
    ReachableCopy& operator=(const ReachableCopy&) = delete;
    ~ReachableCopy() { testfiles::RemoveTree(Folder_); }

    std::filesystem::path Path;

private:
    std::filesystem::path Folder_;
};

// For the death tests of a threaded process, which the "threadsafe" style
// runs in a fresh child that executes the whole test again (a fork could
// hang on a lock another thread held): that child makes a fixture of its
// own, temporary folders and an emulated bus included, and leaves by _exit,
// which removes none of them. While a FreshChild lives, the death tests run
// in that style and TMPDIR names a folder of its own, where every temporary
// folder of a child goes; the folder goes with whatever a child left in it.
// It is world-writable and sticky as /tmp is, for a child that drops to
// nobody. Make it right before the death test.
class FreshChild {
public:
    FreshChild() {
        std::filesystem::permissions(Folder_.Path,
                                     std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }

private:
    testfiles::TempDir Folder_;
    ScopedEnv Tmpdir_{"TMPDIR", Folder_.Path.string()}; // restored before the folder goes
};

// Root opens any device node whatever its mode, so what a plain user sees is
// checked as the user nobody: the body runs in a child process that starts
// afresh (FreshChild) and drops to nobody first. It writes what it sees to
// stderr, which must match stderrMatcher (a regular expression, or a
// matcher, as EXPECT_EXIT takes it). The child leaves by _exit, without exit
// handlers, which may not work without root: with 0 after the body, with 2
// when it could not become nobody. A failure names the caller's line.
template <typename Body, typename StderrMatcher>
void ExpectAsNobody(Body body, const StderrMatcher& stderrMatcher, const char* file = __builtin_FILE(),
                    int line = __builtin_LINE()) {
    const testing::ScopedTrace trace(file, line, "the check as nobody");
    const FreshChild child; // its temporary folders go with it
    EXPECT_EXIT(
        {
            if (!DropToNobody())
                ::_exit(2);
            body();
            ::_exit(0);
        },
        testing::ExitedWithCode(0), stderrMatcher);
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
