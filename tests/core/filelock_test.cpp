/*
 * Lets FileLock objects contend for one lock file, first within a process, then between threads
 * and across a fork, and afterwards checks which folder the lock files go into. A lock held
 * elsewhere makes Acquire return false once its wait is over, while a path that cannot serve as a
 * lock file makes it throw ELock. The folder tests steer the choice through XDG_RUNTIME_DIR, which
 * belongs to the whole process, so they must not run beside other threads that use the
 * environment.
 */
#include "platform/FileLock.h"

#include "FirmwareFiles.h"
#include "Ordering.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using testfiles::TempDir;
using vemo::ELock;
using vemo::FileLock;

namespace {

struct Lock : ::testing::Test {
    TempDir dir;
    // Built from dir, so it has to stay declared after it. Nothing creates the file here; the
    // first Acquire does.
    std::filesystem::path path = dir.Path / "1-1.lock";
};

TEST_F(Lock, IsHeldUntilReleasedAndThenFreeForTheNext) {
    FileLock first, second;
    ASSERT_TRUE(first.Acquire(path, 0ms));
    EXPECT_TRUE(first.Held());
    EXPECT_FALSE(second.Acquire(path, 100ms)) << "two locks on one file in one process exclude each other";
    EXPECT_FALSE(second.Held());
    first.Release();
    EXPECT_FALSE(first.Held());
    EXPECT_TRUE(second.Acquire(path, 0ms));

    // The second lock is held at this point, so the file exists. The mask drops the file type bits
    // and leaves the permissions, which must be read and write for the owner alone.
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(Lock, GoesWithItsObject) {
    FileLock other;
    {
        FileLock first;
        ASSERT_TRUE(first.Acquire(path, 0ms));
        // The hold passes to moved, and first is left with nothing to release. At the closing
        // brace moved is destroyed before first, and that ends the hold.
        FileLock moved = std::move(first);
        EXPECT_FALSE(first.Held());
        EXPECT_TRUE(moved.Held());
        EXPECT_FALSE(other.Acquire(path, 0ms));
    }
    EXPECT_TRUE(other.Acquire(path, 0ms)) << "destruction releases";
}

TEST_F(Lock, AWaitEndsWhenTheHolderLetsGo) {
    FileLock holder;
    ASSERT_TRUE(holder.Acquire(path, 0ms));
    std::atomic<bool> waiting = false;
    // Releases only once the waiter has the file open too: one descriptor is the holder's, the
    // second the waiter's. Releasing earlier could let the waiter succeed at its first try, and
    // the test would show nothing about waiting.
    std::thread releaser([&] {
        // The file open a second time: the waiter has tried and waits.
        waiting = testutil::WaitUntil([&] { return testutil::OpenCount(path) == 2; });
        holder.Release();
    });
    FileLock waiter;
    EXPECT_TRUE(waiter.Acquire(path, 30s));
    // Joined before waiting is read, and because destroying a thread that is still joinable ends
    // the program.
    releaser.join();
    EXPECT_TRUE(waiting) << "the waiter never waited";
}

// The programs that program one adapter are separate processes.
TEST_F(Lock, ExcludesAnotherProcessUntilItEnds) {
    // The child reports its result through held; finish carries no data, its closing alone tells
    // the child to end.
    int held[2], finish[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(finish), 0);
    const ::pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child closes its own copy of finish's write end, or its read would never see the end of
    // the pipe. It leaves by _exit, which runs no destructors, so the lock is freed by the process
    // ending and not by FileLock.
    if (child == 0) {
        ::close(held[0]);
        ::close(finish[1]);
        FileLock lock;
        char byte = lock.Acquire(path, 0ms) ? 'y' : 'n';
        (void)!::write(held[1], &byte, 1);
        (void)!::read(finish[0], &byte, 1); // until the parent closes its end
        ::_exit(0);                         // dies holding the lock
    }
    ::close(held[1]);
    ::close(finish[0]);
    char byte = 0;
    // Blocks until the child has tried the lock, so the parent cannot get there first.
    ASSERT_EQ(::read(held[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');

    FileLock lock;
    EXPECT_FALSE(lock.Acquire(path, 100ms));
    ::close(finish[1]);
    int status = 0;
    // Waits for the child to be gone before the lock is tried with no time to spare.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(lock.Acquire(path, 0ms)) << "a process that ends frees its lock";
    ::close(held[0]);
}

TEST_F(Lock, IsNeverTakenThroughALinkOrOnSomethingElse) {
    const std::filesystem::path target = dir.Path / "elsewhere";
    // The link dangles: an open that followed it and created the file would make "elsewhere".
    std::filesystem::create_symlink(target, path);
    FileLock lock;
    EXPECT_THROW(lock.Acquire(path, 0ms), ELock);
    EXPECT_FALSE(std::filesystem::exists(target)) << "nothing made at the link's target";

    std::filesystem::create_directory(dir.Path / "folder.lock");
    EXPECT_THROW(lock.Acquire(dir.Path / "folder.lock", 0ms), ELock);
    EXPECT_THROW(lock.Acquire(dir.Path / "missing" / "1-1.lock", 0ms), ELock);
    EXPECT_FALSE(lock.Held());
}

TEST(AdapterLockPath, IsTheFolderAndThePortName) {
    TempDir dir;
    EXPECT_EQ(vemo::AdapterLockPath("1-1.4", dir.Path), dir.Path / "1-1.4.lock");
    // Dots inside a name are fine, as in "1-1.4"; a leading dot, a slash, a control character or
    // no name at all is refused.
    for (const char* bad : {"", "../1-1", "1-1/x", ".1", "1-1\n"})
        EXPECT_THROW(vemo::AdapterLockPath(bad, dir.Path), ELock) << '"' << bad << '"';
}

// Sets XDG_RUNTIME_DIR for one test and puts back what was there. The
// fallback goes into a shared folder of the test's own, never the real /tmp.
struct LockFolder : ::testing::Test {
    std::optional<std::string> saved;
    TempDir runtime;
    TempDir shared;

    LockFolder() {
        // An unset variable leaves saved empty, so the destructor can tell it from one set to an
        // empty value.
        if (const char* value = std::getenv("XDG_RUNTIME_DIR"))
            saved = value;
    }
    ~LockFolder() override {
        if (saved)
            ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }

    std::filesystem::path Folder() const { return vemo::LockFolder(shared.Path); }
    std::filesystem::path Fallback() const { return shared.Path / ("vemo-" + std::to_string(::geteuid())); }

    static unsigned Mode(const std::filesystem::path& folder) {
        // lstat reports on a link itself, not on its target. The wider mask also shows the set-id
        // and sticky bits, so 0700 means those are clear as well.
        struct stat info {};
        EXPECT_EQ(::lstat(folder.c_str(), &info), 0) << folder;
        return info.st_mode & 07777;
    }
};

TEST_F(LockFolder, IsAPrivateFolderInTheRuntimeDirectory) {
    ::setenv("XDG_RUNTIME_DIR", runtime.Path.c_str(), 1);
    const std::filesystem::path folder = Folder();
    EXPECT_EQ(folder, runtime.Path / "vemo");
    EXPECT_EQ(Mode(folder), 0700u);
    EXPECT_EQ(Folder(), folder) << "found again";
    EXPECT_FALSE(std::filesystem::exists(Fallback())) << "no fallback made";
}

TEST_F(LockFolder, OfOursIsClosedToOthers) {
    ::setenv("XDG_RUNTIME_DIR", runtime.Path.c_str(), 1);
    std::filesystem::create_directory(runtime.Path / "vemo");
    ::chmod((runtime.Path / "vemo").c_str(), 0755);
    EXPECT_EQ(Folder(), runtime.Path / "vemo");
    EXPECT_EQ(Mode(runtime.Path / "vemo"), 0700u);
}

TEST_F(LockFolder, FallsBackToTheSharedFolderWhenTheRuntimeDirectoryWillNotDo) {
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(Folder(), Fallback());
    EXPECT_EQ(Mode(Fallback()), 0700u);

    ::setenv("XDG_RUNTIME_DIR", "relative/run", 1);
    EXPECT_EQ(Folder(), Fallback());

    // A link where the folder should be is not taken, wherever it leads.
    std::filesystem::create_directory(runtime.Path / "real");
    ::chmod((runtime.Path / "real").c_str(), 0700);
    // The link's target is a directory with the right owner and mode, so the link itself is the
    // only ground for passing it over.
    std::filesystem::create_directory_symlink(runtime.Path / "real", runtime.Path / "vemo");
    ::setenv("XDG_RUNTIME_DIR", runtime.Path.c_str(), 1);
    EXPECT_EQ(Folder(), Fallback());
}

TEST_F(LockFolder, NeitherUsableIsAnErrorThatNamesBoth) {
    std::filesystem::create_directory_symlink(shared.Path, runtime.Path / "vemo");
    testfiles::TempDir elsewhere;
    std::filesystem::create_directory_symlink(elsewhere.Path, Fallback());
    ::setenv("XDG_RUNTIME_DIR", runtime.Path.c_str(), 1);
    try {
        Folder();
        FAIL() << "no ELock";
    } catch (const ELock& e) {
        EXPECT_EQ(std::string(e.what()), "No private folder for the adapter locks (" +
                                             (runtime.Path / "vemo").string() + ": not a directory; " +
                                             Fallback().string() + ": not a directory)");
    }
}

TEST_F(LockFolder, OfAnotherUserIsNotTaken) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a folder of another user needs root";
    std::filesystem::create_directory(runtime.Path / "vemo");
    ::chmod((runtime.Path / "vemo").c_str(), 0700);
    ASSERT_EQ(::chown((runtime.Path / "vemo").c_str(), 65534, 65534), 0);
    ::setenv("XDG_RUNTIME_DIR", runtime.Path.c_str(), 1);
    EXPECT_EQ(Folder(), Fallback());

    // The Folder() call above made this one for the current user. It is made anew and given away,
    // so that both candidates now belong to someone else.
    std::filesystem::remove(Fallback());
    std::filesystem::create_directory(Fallback());
    ::chmod(Fallback().c_str(), 0700);
    ASSERT_EQ(::chown(Fallback().c_str(), 65534, 65534), 0);
    EXPECT_THROW(Folder(), ELock) << "nor in the shared folder";
}

} // namespace
