// A save that is killed half-way: what it leaves in the folder, and what the
// next save there removes or must keep (the temporary file of a writer that
// is still at work).

#include "FailedSave.h"
#include "SettingsFixture.h"
#include "platform/FileSave.h"

#include "ProcessHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using settingstest::SettingsFile;
using testutil::Temporary;

// The writes of a big save come in pieces of this size; a kill after the
// first leaves most of the file unwritten.
constexpr std::size_t Chunk = 64 * 1024;
const std::string BigText(4 * 1024 * 1024, 'v');

// A child process running body, which ends it with exit code 0 (5 when body
// throws) unless something else ends it first.
class Child {
public:
    explicit Child(const std::function<void()>& body) {
        std::fflush(nullptr);
        Pid = ::fork();
        if (Pid == 0) {
            try {
                body();
            } catch (...) {
                std::_Exit(5);
            }
            std::_Exit(0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (Pid > 0 && !Reaped) {
            ::kill(Pid, SIGKILL);
            Wait();
        }
    }
    // Its wait status.
    int Wait() {
        int status = 0;
        while (::waitpid(Pid, &status, 0) < 0 && errno == EINTR) {
        }
        Reaped = true;
        return status;
    }
    pid_t Pid = -1;
    bool Reaped = false;
};

// The process ID of a process that has ended and been reaped: no process has
// it now.
pid_t EndedProcess() {
    Child ended([] {});
    ended.Wait();
    return ended.Pid;
}

// A writer that writes one piece and then kills its own process.
long WriteOnceThenDie(int fd, const char* data, std::size_t size) {
    const ssize_t written = ::write(fd, data, std::min(size, Chunk));
    ::raise(SIGKILL);
    return written;
}

class KilledSave : public SettingsFile, public testing::WithParamInterface<Temporary> {
protected:
    void SetUp() override {
        SettingsFile::SetUp();
        if (GetParam() == Temporary::Unnamed && !testutil::HasUnnamedFiles(dir_))
            GTEST_SKIP() << "the file system of " << dir_ << " has no unnamed files (O_TMPFILE)";
    }

    // The entries that are not named as one of names.
    std::vector<std::string> Others(const std::vector<std::string>& names) const {
        std::vector<std::string> others;
        for (const std::string& entry : Entries())
            if (std::find(names.begin(), names.end(), entry) == names.end())
                others.push_back(entry);
        return others;
    }
};

std::string TemporaryNameOf(pid_t writer) {
    return ".vemo-" + std::to_string(writer) + "-";
}

// A save killed after its first piece: the old file is whole. An unnamed
// temporary file goes with the process; a named one stays until the next save
// in the folder, of any file, removes it.
TEST_P(KilledSave, LeavesNoTemporaryFileBehind) {
    const Temporary kind = GetParam();
    for (const bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "over an old file" : "a new file");
        const std::string path = Path("pad.cfg");
        fs::remove(path);
        if (exists)
            Write(path, "old");

        Child saver([&] { FileSave(path, BigText, testutil::MadeAs(kind, FileCalls(WriteOnceThenDie))); });
        const int status = saver.Wait();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "wait status " << status;
        const std::vector<std::string> saved =
            exists ? std::vector<std::string>{"pad.cfg"} : std::vector<std::string>{};
        if (exists) {
            EXPECT_EQ(Read(path), "old");
        }

        if (kind == Temporary::Unnamed) {
            EXPECT_EQ(Others(saved), std::vector<std::string>{});
        } else {
            const std::vector<std::string> left = Others(saved);
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(left[0].rfind(TemporaryNameOf(saver.Pid), 0), 0u) << left[0];
            EXPECT_EQ(fs::file_size(Path(left[0])), Chunk) << "the killed save's first piece";
        }

        // The next save, of another file in the folder, in either way.
        for (const Temporary next : {Temporary::Unnamed, Temporary::Named}) {
            SCOPED_TRACE(testutil::NameOf(next));
            FileSave(Path("other.cfg"), "other", testutil::MadeAs(next));
            EXPECT_EQ(Others({"pad.cfg", "other.cfg"}), std::vector<std::string>{});
        }
        if (exists) {
            EXPECT_EQ(Read(path), "old");
        }
        fs::remove(Path("other.cfg"));
    }
}

// A writer still at work, stopped in the middle of its save: the saves of
// others in the folder leave its temporary file alone, and it saves.
TEST_P(KilledSave, ALiveWritersTemporaryFileIsKept) {
    const Temporary kind = GetParam();
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const std::string path = Path("pad.cfg");
    Write(path, "old");
    Child writer([&] {
        bool first = true;
        const FileWriter waitAfterFirst = [&](int fd, const char* data, std::size_t size) -> long {
            const ssize_t written = ::write(fd, data, std::min(size, Chunk));
            if (first) {
                first = false;
                char c = 'r';
                if (::write(ready[1], &c, 1) != 1 || ::read(go[0], &c, 1) != 1)
                    std::_Exit(3);
            }
            return written;
        };
        try {
            FileSave(path, BigText, testutil::MadeAs(kind, FileCalls(waitAfterFirst)));
        } catch (const vemo::EFileSave&) {
            std::_Exit(4);
        }
    });
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1) << "the writer did not start writing";

    // Where it is written: a named temporary file, or none at all.
    const std::vector<std::string> writing = Others({"pad.cfg"});
    if (kind == Temporary::Named) {
        ASSERT_EQ(writing.size(), 1u);
        EXPECT_EQ(writing[0].rfind(TemporaryNameOf(writer.Pid), 0), 0u) << writing[0];
        // Its lock tells that it lives where its process ID cannot (another
        // process ID namespace, another host).
        const int fd = ::open(Path(writing[0]).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), -1);
        EXPECT_EQ(errno, EWOULDBLOCK);
        ::close(fd);
    } else {
        EXPECT_EQ(writing, std::vector<std::string>{});
    }
    for (const Temporary next : {Temporary::Unnamed, Temporary::Named}) {
        SCOPED_TRACE(testutil::NameOf(next));
        FileSave(Path("other.cfg"), "other", testutil::MadeAs(next));
        EXPECT_EQ(Others({"pad.cfg", "other.cfg"}), writing);
    }
    EXPECT_EQ(Read(path), "old");

    ASSERT_EQ(::write(go[1], &c, 1), 1);
    const int status = writer.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_EQ(Read(path), BigText);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"other.cfg", "pad.cfg"}));
    for (const int fd : {ready[0], ready[1], go[0], go[1]})
        ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Kinds, KilledSave, testing::Values(Temporary::Unnamed, Temporary::Named),
                         [](const auto& info) { return std::string(testutil::NameOf(info.param)); });

// Something in the folder named as a temporary file may be, or not be, the
// leftover of a killed save of this user. Only that is removed.
struct LeftoverCase {
    const char* name;
    // The entry's name, given the ID of a process that has ended and one that
    // lives.
    std::function<std::string(pid_t ended, pid_t alive)> entry;
    enum Kind { File, Link, Folder } kind;
    bool othersFile; // belongs to nobody (made as root)
    bool locked;     // the test holds the file's lock, as a writer elsewhere would
    bool removed;
};

void PrintTo(const LeftoverCase& c, std::ostream* os) {
    *os << c.name;
}

std::string Named(pid_t pid, const char* rest = "aB3xY9") {
    return ".vemo-" + std::to_string(pid) + "-" + rest;
}

const LeftoverCase LeftoverCases[] = {
    {"ended_writers_file", [](pid_t ended, pid_t) { return Named(ended); }, LeftoverCase::File, false, false,
     true},
    {"live_writers_file", [](pid_t, pid_t alive) { return Named(alive); }, LeftoverCase::File, false, false,
     false},
    {"file_whose_lock_is_held", [](pid_t ended, pid_t) { return Named(ended); }, LeftoverCase::File, false,
     true, false},
    {"another_users_file", [](pid_t ended, pid_t) { return Named(ended); }, LeftoverCase::File, true, false,
     false},
    {"symbolic_link", [](pid_t ended, pid_t) { return Named(ended); }, LeftoverCase::Link, false, false,
     false},
    {"folder", [](pid_t ended, pid_t) { return Named(ended); }, LeftoverCase::Folder, false, false, false},
    {"name_without_a_process_ID", [](pid_t, pid_t) { return std::string(".vemo-aB3xY9"); },
     LeftoverCase::File, false, false, false},
    {"five_characters_after_the_ID", [](pid_t ended, pid_t) { return Named(ended, "aB3xY"); },
     LeftoverCase::File, false, false, false},
    {"another_prefix", [](pid_t ended, pid_t) { return "." + Named(ended); }, LeftoverCase::File, false,
     false, false},
};

class SaveLeftover : public SettingsFile,
                     public testing::WithParamInterface<std::tuple<LeftoverCase, Temporary>> {};

TEST_P(SaveLeftover, IsRemovedOnlyWhenAKilledSaveOfTheUserLeftIt) {
    const auto& [c, kind] = GetParam();
    if (c.othersFile && ::geteuid() != 0)
        GTEST_SKIP() << "only root can make a file of another user";
    if (kind == Temporary::Unnamed && !testutil::HasUnnamedFiles(dir_))
        GTEST_SKIP() << "the file system of " << dir_ << " has no unnamed files (O_TMPFILE)";
    // A process that lives for the test: one of this user, whom a save's
    // kill(pid, 0) may ask about.
    Child alive([] { ::pause(); });
    const pid_t ended = EndedProcess();
    ASSERT_EQ(::kill(ended, 0), -1);
    ASSERT_EQ(errno, ESRCH);
    const std::string name = c.entry(ended, alive.Pid);
    const std::string entry = Path(name), target = Path("target");
    Write(target, "target");
    switch (c.kind) {
    case LeftoverCase::File:
        Write(entry, "half a save");
        break;
    case LeftoverCase::Link:
        fs::create_symlink(target, entry);
        break;
    case LeftoverCase::Folder:
        fs::create_directory(entry);
        break;
    }
    if (c.othersFile) {
        ASSERT_EQ(::chown(entry.c_str(), testutil::Nobody, testutil::NoGroup), 0);
    }
    std::optional<int> lock;
    if (c.locked) {
        lock = ::open(entry.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(*lock, LOCK_EX), 0) << std::strerror(errno);
    }

    FileSave(Path("pad.cfg"), "saved", testutil::MadeAs(kind));
    EXPECT_EQ(Read(Path("pad.cfg")), "saved");
    EXPECT_EQ(fs::exists(fs::symlink_status(entry)), !c.removed);
    std::vector<std::string> expected = {"pad.cfg", "target"};
    if (!c.removed)
        expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(), expected);
    EXPECT_EQ(Read(target), "target");
    if (!c.removed && c.kind == LeftoverCase::File) {
        EXPECT_EQ(Read(entry), "half a save");
    }
    if (lock)
        ::close(*lock);
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveLeftover,
                         testing::Combine(testing::ValuesIn(LeftoverCases),
                                          testing::Values(Temporary::Unnamed, Temporary::Named)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    testutil::NameOf(std::get<1>(info.param));
                         });

} // namespace
