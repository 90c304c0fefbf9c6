// The atomic save of a settings file: the old file stays whole until the new
// one has replaced it, the temporary file's name, owner and mode, and the
// cases written in place or refused.

#include "FailedSave.h"
#include "SettingsFixture.h"
#include "platform/FileSave.h"

#include "ProcessHelpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using settingstest::Models;
using settingstest::SettingsFile;
using settingstest::Varied;

TEST_F(SettingsFile, SaveOverAnExistingFileReplacesItWhole) {
    const std::string path = Path("pad.cfg");
    // The old file is at least 5000 characters longer than the default text, so a save that
    // overwrote it without cutting it off would leave a tail of x behind.
    Write(path, Models().Text() + std::string(5000, 'x'));
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    Save(path, Varied());
    EXPECT_EQ(Read(path), Varied().Text());
    // Mode 0640 must carry over to the new file, whatever mode the temporary file was created
    // with.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The folder's whole listing is compared, so a forgotten temporary file shows up here.
    EXPECT_EQ(Entries(), std::vector<std::string>{"pad.cfg"});
}

TEST_F(SettingsFile, SaveThroughALinkReplacesItsTarget) {
    const std::string target = Path("real.cfg"), link = Path("link.cfg");
    Write(target, "old");
    fs::create_symlink(target, link);
    Save(link, Varied());
    // Renaming onto the link's own path would turn the link into a regular file and leave real.cfg
    // old. The save therefore has to work on the file that the link leads to.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(target), Varied().Text());
}

TEST_F(SettingsFile, ShortWritesAreContinued) {
    const std::string path = Path("pad.cfg");
    // Ignores the size asked for and reports one byte written, as write may. The save has to go on
    // from the returned count until the text is complete.
    const FileWriter oneByteAtATime = [](int fd, const char* data, std::size_t) {
        return ::write(fd, data, 1);
    };
    Save(path, Varied(), oneByteAtATime);
    EXPECT_EQ(Read(path), Varied().Text());
}

TEST_F(SettingsFile, WriteErrorMidFileLeavesTheOldFileAsItWas) {
    const std::string path = Path("pad.cfg");
    const std::string old = Models().Text() + "; hand-made\n";
    Write(path, old);
    std::size_t written = 0;
    // Lets exactly 40 bytes through, then fails. If the first call offers 300 bytes, min(300, 40 -
    // 0) writes 40; the next call finds written at 40 and returns -1. errno has to be set before
    // the return, because the save takes its reason from there.
    const FileWriter diskFullAfter40 = [&written](int fd, const char* data, std::size_t size) -> long {
        if (written >= 40) {
            errno = ENOSPC;
            return -1;
        }
        const long n = ::write(fd, data, std::min<std::size_t>(size, 40 - written));
        written += static_cast<std::size_t>(n);
        return n;
    };
    ExpectNamesFileAndReason(FailingSave(path, diskFullAfter40), path, ENOSPC);
    // Proves that the failure came in the middle of the text and not before the first byte.
    EXPECT_EQ(written, 40u);
    EXPECT_EQ(Read(path), old);
    EXPECT_EQ(Entries(), std::vector<std::string>{"pad.cfg"}); // no temporary file left behind
}

TEST_F(SettingsFile, SaveIntoAMissingFolderFails) {
    const std::string path = Path("missing/pad.cfg");
    ExpectNamesFileAndReason(FailingSave(path), path, ENOENT);
    // The save does not create the missing folder on its way.
    EXPECT_TRUE(Entries().empty());
}

TEST_F(SettingsFile, SaveOverAFolderFailsAndLeavesIt) {
    const std::string path = Path("pad.cfg");
    fs::create_directory(path);
    // With a file in it the folder is not empty, so any attempt to clear it out of the way would
    // be noticed.
    Write(Path("pad.cfg/inside"), "keep");
    ExpectNamesFileAndReason(FailingSave(path), path, EISDIR);
    EXPECT_EQ(Read(Path("pad.cfg/inside")), "keep");
    EXPECT_EQ(Entries(), std::vector<std::string>{"pad.cfg"});
}

TEST_F(SettingsFile, ReadOnlyFileInReadOnlyFolderIsLeftAsItWas) {
    const std::string path = Path("pad.cfg");
    Write(path, "old");
    fs::permissions(path, ReadOnly);
    // The execute bits stay, so the file can still be reached through the folder; what the folder
    // refuses is new entries. TearDown gives the owner its rights back before it removes the
    // folder.
    fs::permissions(dir_, ReadOnly | Traversable);
    // Permission bits do not hold root back, so under root the refusal would not happen without
    // the change of user.
    testutil::AsUnprivilegedUser([&] { ExpectNamesFileAndReason(FailingSave(path), path, EACCES); });
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(Entries(), std::vector<std::string>{"pad.cfg"});
}

TEST_F(SettingsFile, ReadOnlyFolderWithWritableFileIsWrittenInPlace) {
    const std::string path = Path("pad.cfg");
    // Longer than the text saved, so the write in place must also cut the file to its new length.
    Write(path, std::string(5000, 'x'));
    // The saving user's own file: only that is written in place.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), testutil::Nobody, testutil::NoGroup), 0);
    }
    fs::permissions(path, ReadOnly | Writable);
    fs::permissions(dir_, ReadOnly | Traversable);
    // The folder takes no temporary file, but the file itself is writable, which leaves writing
    // into it as the way to save.
    testutil::AsUnprivilegedUser([&] { Save(path, Varied()); });
    EXPECT_EQ(Read(path), Varied().Text());
    EXPECT_EQ(Entries(), std::vector<std::string>{"pad.cfg"});
}

TEST_F(SettingsFile, ReadOnlyFileInWritableFolderIsLeftAsItWas) {
    const std::string path = Path("pad.cfg");
    Write(path, "old");
    fs::permissions(path, ReadOnly);
    // A rename needs write permission on the folder only, so here the system would let the
    // read-only file be replaced. The save has to honour the file's own permission by itself.
    fs::permissions(dir_, fs::perms::all);
    testutil::AsUnprivilegedUser([&] { ExpectNamesFileAndReason(FailingSave(path), path, EACCES); });
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(Entries(), std::vector<std::string>{"pad.cfg"});
}

TEST_F(SettingsFile, PipeWithoutAReaderFailsInsteadOfWaiting) {
    const std::string path = Path("pad.cfg");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // Opening a pipe for writing normally waits for a reader. The deadline is set before the save
    // so that a waiting save cannot hang the test run; ENXIO is what a non-blocking open gives
    // instead.
    const testutil::Deadline deadline(10);
    ExpectNamesFileAndReason(FailingSave(path), path, ENXIO);
    // The pipe must not have been replaced by a regular file either.
    EXPECT_TRUE(fs::is_fifo(path));
}

TEST_F(SettingsFile, FileWithAnotherLinkIsWrittenInPlace) {
    const std::string path = Path("pad.cfg"), other = Path("other.cfg");
    Write(path, std::string(5000, 'x'));
    fs::create_hard_link(path, other);
    // The inode tells the two ways of saving apart: a replacement gives the path a new one, a
    // write in place keeps it. Replacing would also leave other.cfg with the old text and split
    // the two names.
    const ::ino_t inode = Stat(path).st_ino;
    Save(path, Varied());
    EXPECT_EQ(Read(path), Varied().Text());
    EXPECT_EQ(Read(other), Varied().Text());
    EXPECT_EQ(Stat(path).st_ino, inode);
    EXPECT_EQ(Stat(path).st_nlink, 2u);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"other.cfg", "pad.cfg"}));
}

TEST_F(SettingsFile, FileSaveWritesAnyTextOrThrowsTheReason) {
    const std::string path = Path("autoload.cfg");
    // The length is given because the text contains a zero byte: 3 + 1 + 4 + 1 = 9. Without it the
    // string would end after "any".
    const std::string text("any\0text\n", 9);
    FileSave(path, text);
    EXPECT_EQ(Read(path), text);
    try {
        FileSave(Path("missing/autoload.cfg"), text);
        ADD_FAILURE() << "saved into a missing folder";
    } catch (const vemo::EFileSave& e) {
        EXPECT_EQ(e.Error, ENOENT);
        // FileSave reports the bare reason with Reason::File. The file's name and
        // Reason::Settings, which FailingSave and ExpectNamesFileAndReason look for, belong to
        // SaveSettings.
        EXPECT_EQ(e.Message(), std::strerror(ENOENT));
        EXPECT_EQ(e.Why(), Reason::File);
    }
}

// ---- File names -------------------------------------------------------------

struct NameCase {
    const char* name;
    std::size_t length; // of the file name
    bool exists;
    int error; // what a plain open(O_CREAT) of that name gives, 0 for none
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

// SettingsFile is a plain Test, so the parameter comes in through WithParamInterface; the same
// pattern serves the other parameterised fixtures below.
class SettingsFileName : public SettingsFile, public testing::WithParamInterface<NameCase> {};

// The temporary file's name does not grow with the file's: any name that the
// folder takes saves.
TEST_P(SettingsFileName, SavesAsFarAsAPlainCreateCould) {
    const NameCase& c = GetParam();
    const std::string path = Path(std::string(c.length, 'n'));
    if (c.exists)
        Write(path, std::string(5000, 'x'));
    if (c.error != 0) {
        ExpectNamesFileAndReason(FailingSave(path), path, c.error);
        // Holds only for cases without an old file, so a case with an error must have exists
        // false. A file with too long a name could not be prepared anyway.
        EXPECT_TRUE(Entries().empty());
        return;
    }
    Save(path, Varied());
    EXPECT_EQ(Read(path), Varied().Text());
    EXPECT_EQ(Entries(), std::vector<std::string>{std::string(c.length, 'n')});
}

// The usual limit on Linux is 255 bytes for a name. A temporary name made from the file's name
// plus six characters would already fail at 250, as 250 + 6 = 256; hence the cases at 250 as well
// as at the limit.
const NameCase NameCases[] = {
    {"new_file_of_250_characters", 250, false, 0},
    {"existing_file_of_250_characters", 250, true, 0},
    {"new_file_of_255_characters", 255, false, 0},
    {"existing_file_of_255_characters", 255, true, 0},
    {"256_characters_are_too_long", 256, false, ENAMETOOLONG},
};

INSTANTIATE_TEST_SUITE_P(Lengths, SettingsFileName, testing::ValuesIn(NameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The temporary file -----------------------------------------------------

// An old file's owner, group and permission bits, and what the file written
// must show while it is written and once it is saved.
struct OwnerCase {
    const char* name;
    bool exists;
    ::mode_t mode;    // of the old file; of the saved file when new (umask 027)
    bool nobodysFile; // the old file belongs to nobody:nogroup (made as root)
    ::mode_t whileWritten;
};

void PrintTo(const OwnerCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsTemporary : public SettingsFile,
                          public testing::WithParamInterface<std::tuple<OwnerCase, testutil::Temporary>> {
protected:
    // What the file being written looked like at the first write.
    struct Seen {
        struct stat st {};
        fs::path name;
    };
    // The writer given to the save doubles as a probe: on the first call it records the open
    // file's state, then it writes as usual on every call. It holds seen by reference, so the
    // optional must outlive the save.
    static FileWriter Observer(std::optional<Seen>& seen) {
        return [&seen](int fd, const char* data, std::size_t size) {
            if (!seen) {
                seen.emplace();
                ::fstat(fd, &seen->st);
                // The link in /proc names the file behind the descriptor, and it can be read for a
                // file without a name too, so both kinds of temporary file are located the same
                // way.
                seen->name = fs::read_symlink("/proc/self/fd/" + std::to_string(fd));
            }
            return ::write(fd, data, size);
        };
    }
};

TEST_P(SettingsTemporary, HasTheOldOwnerAndModeBeforeTheFirstByte) {
    const auto& [c, kind] = GetParam();
    if (c.nobodysFile && ::geteuid() != 0)
        GTEST_SKIP() << "only root can make a file of another user";
    if (c.exists && (c.mode & 0200) == 0 && ::geteuid() != 0)
        GTEST_SKIP()
            << "only root may replace a file without write permission (a plain user's save is refused)";
    if (kind == testutil::Temporary::Unnamed && !testutil::HasUnnamedFiles(dir_))
        GTEST_SKIP() << "the file system of " << dir_ << " has no unnamed files (O_TMPFILE)";
    const std::string path = Path("pad.cfg");
    ::ino_t oldInode = 0;
    ::uid_t uid = ::geteuid();
    ::gid_t gid = ::getegid();
    if (c.exists) {
        Write(path, std::string(5000, 'x'));
        if (c.nobodysFile) {
            // From here on uid and gid are the owner expected of the saved file: the old file's
            // where it was given away, otherwise the saving process's own.
            uid = testutil::Nobody;
            gid = testutil::NoGroup;
            ASSERT_EQ(::chown(path.c_str(), uid, gid), 0);
        }
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        oldInode = Stat(path).st_ino;
    }

    std::optional<Seen> seen;
    // The umask is fixed so that a new file's mode does not depend on who runs the tests, and put
    // back after the save because it belongs to the whole process. The variable hides the function
    // of the same name, hence the :: in the call below.
    const ::mode_t umask = ::umask(027);
    // FileSave is called directly because the fixture's Save passes on only a writer, while MadeAs
    // also has to replace the call that creates the unnamed file.
    FileSave(path, Varied().Text(), testutil::MadeAs(kind, FileCalls(Observer(seen))));
    ::umask(umask);

    ASSERT_TRUE(seen);
    // For a new file oldInode is still 0 and the check says little; it matters for the cases with
    // an old file.
    EXPECT_NE(seen->st.st_ino, oldInode); // a new file, not the old one
    // The name from /proc has its symbolic links resolved, so the folder must be resolved before
    // the two are compared. Being in the same folder also keeps the temporary file on the same
    // file system, without which it could not be renamed or linked into place.
    EXPECT_EQ(seen->name.parent_path(), fs::canonical(dir_));
    if (kind == testutil::Temporary::Unnamed) {
        EXPECT_EQ(seen->st.st_nlink, 0u) << seen->name << " has a name while it is written";
    } else {
        // A short name, whatever the file's: the prefix, the writer's process
        // ID and six characters.
        const std::string prefix = ".vemo-" + std::to_string(::getpid()) + "-";
        const std::string name = seen->name.filename().string();
        EXPECT_EQ(name.substr(0, prefix.size()), prefix);
        EXPECT_EQ(name.size(), prefix.size() + 6) << seen->name;
    }
    // The mask 07777 keeps the set-ID and sticky bits beside the permissions and drops the file
    // type. Checked at the first write, it shows that the text is not open to more users while it
    // is being written than intended.
    EXPECT_EQ(seen->st.st_mode & 07777, c.whileWritten);
    EXPECT_EQ(seen->st.st_uid, uid);
    EXPECT_EQ(seen->st.st_gid, gid);

    const struct stat saved = Stat(path);
    // The file seen during the write is the one that now has the name, so nothing was copied at
    // the end. The single link below shows that no second name remains.
    EXPECT_EQ(saved.st_ino, seen->st.st_ino);
    EXPECT_EQ(saved.st_nlink, 1u);
    EXPECT_EQ(saved.st_mode & 07777, c.mode);
    EXPECT_EQ(saved.st_uid, uid);
    EXPECT_EQ(saved.st_gid, gid);
    EXPECT_EQ(Read(path), Varied().Text());
    EXPECT_EQ(Entries(), std::vector<std::string>{"pad.cfg"});
}

// A new file ends with 0666 less the umask 027, which is 0640, but stays 0600 while it is written.
// In the 04750 case a change of owner can clear the set-user-ID bit, so the mode has to be set
// after the owner.
const OwnerCase OwnerCases[] = {
    {"new_file_is_0600_until_saved", false, 0640, false, 0600},
    {"old_file_0640", true, 0640, false, 0640},
    {"old_file_0604", true, 0604, false, 0604},
    {"old_file_0400", true, 0400, false, 0400},
    {"set_user_ID_bit_outlives_the_change_of_owner", true, 04750, true, 04750},
    {"file_of_another_user", true, 0644, true, 0644},
};

const testutil::Temporary Kinds[] = {testutil::Temporary::Unnamed, testutil::Temporary::Named};

// "old_file_0640_unnamed".
template <typename Info> std::string CaseAndKind(const Info& info) {
    // The parameter is a tuple from Combine: the case first, the kind of temporary file second.
    return std::string(std::get<0>(info.param).name) + "_" + testutil::NameOf(std::get<1>(info.param));
}

// Six cases with two kinds make twelve tests. The lambda is there because CaseAndKind is a
// template, whose argument is deduced only when it is called.
INSTANTIATE_TEST_SUITE_P(Owners, SettingsTemporary,
                         testing::Combine(testing::ValuesIn(OwnerCases), testing::ValuesIn(Kinds)),
                         [](const auto& info) { return CaseAndKind(info); });

// The old file's owner or group is one the saving user cannot give a new
// file: the user's own file is written in place and keeps its group; another
// user's file is not written at all.
struct ForeignCase {
    const char* name;
    ::uid_t uid;
    ::gid_t gid;
    bool inPlace; // else refused (EPERM), the old text kept
};

void PrintTo(const ForeignCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsForeignFile : public SettingsFile, public testing::WithParamInterface<ForeignCase> {};

TEST_P(SettingsForeignFile, IsWrittenInPlaceOnlyWhenItIsTheUsersOwn) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make a file of another user";
    const ForeignCase& c = GetParam();
    const std::string path = Path("pad.cfg");
    const std::string old(5000, 'x');
    Write(path, old);
    ASSERT_EQ(::chown(path.c_str(), c.uid, c.gid), 0);
    // File and folder are open to everyone, so no permission bit can cause the refusal: only owner
    // and group decide.
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    fs::permissions(dir_, fs::perms::all);
    const ::ino_t inode = Stat(path).st_ino;
    testutil::AsUnprivilegedUser([&] {
        if (c.inPlace) {
            Save(path, Varied());
        } else {
            // SaveError gives the bare errno, so EPERM can be told from the EACCES of a missing
            // permission.
            EXPECT_EQ(testutil::SaveError(path, Varied().Text()), EPERM);
        }
    });
    const struct stat saved = Stat(path);
    // The inode stays the same in both outcomes: either the old file was written into or it was
    // not touched.
    EXPECT_EQ(saved.st_ino, inode);
    EXPECT_EQ(saved.st_uid, c.uid);
    EXPECT_EQ(saved.st_gid, c.gid);
    EXPECT_EQ(saved.st_mode & 07777, 0666u);
    EXPECT_EQ(Read(path), c.inPlace ? Varied().Text() : old);
    EXPECT_EQ(Entries(), std::vector<std::string>{"pad.cfg"});
}

// ID 0 is root's. In the second case the file belongs to the saving user, but a replacement would
// lose its group, since a plain user cannot give a file to a group outside his own.
const ForeignCase ForeignCases[] = {
    {"owner_and_group_of_another_user", 0, 0, false},
    {"own_file_of_a_group_the_user_is_not_in", testutil::Nobody, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Owners, SettingsForeignFile, testing::ValuesIn(ForeignCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The temporary file cannot be made. Only a folder that refuses it for lack
// of permission leads to a write in place; every other reason fails the save
// before the old file is touched.
struct CreateCase {
    const char* name;
    // The errno with which creating the temporary file fails, and also what the save must report
    // unless it writes in place.
    int error;
    bool exists;
    bool inPlace;
};

void PrintTo(const CreateCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsNoTemporary : public SettingsFile,
                            public testing::WithParamInterface<std::tuple<CreateCase, testutil::Temporary>> {
};

// The same whichever kind of temporary file the folder takes: the failure is
// brought about where the save makes its file, and an unnamed file that fails
// for any reason but the lack of them is not tried again with a name.
TEST_P(SettingsNoTemporary, FailsWithItsReasonOrWritesInPlace) {
    const auto& [c, kind] = GetParam();
    const std::string path = Path("pad.cfg");
    const std::string old = Models().Text() + "; hand-made\n";
    ::ino_t inode = 0;
    if (c.exists) {
        Write(path, old);
        inode = Stat(path).st_ino;
    }
    // The errno is copied by an init capture because c is a structured binding, which a lambda
    // could not capture by name before C++20.
    const auto fail = [error = c.error] {
        errno = error;
        return -1;
    };
    int namedTries = 0;
    FileCalls calls;
    if (kind == testutil::Temporary::Named) {
        // MadeAs refuses the unnamed file with EOPNOTSUPP, which sends the save on to the named
        // one. The failure under test is then put there, and the comma expression counts the try
        // before it fails.
        calls = testutil::MadeAs(kind);
        calls.CreateTemporary = [&](int, char*) { return ++namedTries, fail(); };
    } else {
        calls.CreateUnnamed = [&](int) { return fail(); };
        // This one would really create the file. If the save wrongly went on to a named file
        // after, say, ENOSPC, it would succeed, and the count and the error below would both give
        // it away.
        calls.CreateTemporary = [&](int folder, char* name) {
            ++namedTries;
            return ::openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        };
    }
    const std::string text = Varied().Text();
    const int error = testutil::SaveError(path, text, calls);
    // One named try at most: the save neither repeats a failed one nor gets that far when the
    // unnamed file failed for a reason of its own.
    EXPECT_EQ(namedTries, kind == testutil::Temporary::Named ? 1 : 0);
    if (c.inPlace) {
        EXPECT_EQ(error, 0) << std::strerror(error);
        EXPECT_EQ(Read(path), text);
        // The same inode shows that the text went into the old file.
        EXPECT_EQ(Stat(path).st_ino, inode);
    } else {
        EXPECT_EQ(error, c.error) << std::strerror(error);
        if (c.exists) {
            EXPECT_EQ(Read(path), old);
        }
        // Nothing may be left beside the old file, and where there was none, none may appear.
        EXPECT_EQ(Entries(), c.exists ? std::vector<std::string>{"pad.cfg"} : std::vector<std::string>{});
    }
}

// Writing in place takes both a refusal, EACCES or EPERM, and an old file to write into. The last
// row has the same EACCES as the row two above it but no file, so the save fails.
const CreateCase CreateCases[] = {
    {"no_space_left", ENOSPC, true, false},
    {"quota_exceeded", EDQUOT, true, false},
    {"too_many_open_files", EMFILE, true, false},
    {"too_many_open_files_in_the_system", ENFILE, true, false},
    {"name_too_long", ENAMETOOLONG, true, false},
    {"read_only_file_system", EROFS, true, false},
    {"folder_refuses_EACCES", EACCES, true, true},
    {"folder_refuses_EPERM", EPERM, true, true},
    {"folder_refuses_and_no_file", EACCES, false, false},
};

INSTANTIATE_TEST_SUITE_P(Reasons, SettingsNoTemporary,
                         testing::Combine(testing::ValuesIn(CreateCases), testing::ValuesIn(Kinds)),
                         [](const auto& info) { return CaseAndKind(info); });

// A file system without unnamed files, as open(O_TMPFILE) tells it: the save
// makes a named temporary file instead and saves.
TEST_F(SettingsFile, NoUnnamedFilesMeansANamedTemporaryFile) {
    // EOPNOTSUPP comes from a file system without such files. EISDIR comes from a kernel that does
    // not know O_TMPFILE and sees a folder being opened for writing.
    for (const int error : {EOPNOTSUPP, EISDIR, EINVAL}) {
        SCOPED_TRACE(std::strerror(error));
        for (const bool exists : {false, true}) {
            const std::string path = Path("pad.cfg");
            // Each round but the first finds the file saved by the round before; removing it makes
            // the case without an old file a true one. Where nothing is there, remove just returns
            // false.
            fs::remove(path);
            if (exists)
                Write(path, "old");
            int unnamedTries = 0;
            std::string named;
            FileCalls calls;
            calls.CreateUnnamed = [&](int) {
                ++unnamedTries;
                errno = error;
                return -1;
            };
            calls.CreateTemporary = [&](int folder, char* name) {
                const int fd = ::openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                // Copied while the call lasts, because the characters belong to the save and the
                // name is gone once the file has been renamed.
                named = name;
                return fd;
            };
            EXPECT_EQ(testutil::SaveError(path, Varied().Text(), calls), 0);
            // The refusal is taken as an answer: the unnamed file is tried once for each save, not
            // again.
            EXPECT_EQ(unnamedTries, 1);
            EXPECT_EQ(named.substr(0, 6), ".vemo-") << named;
            EXPECT_EQ(Read(path), Varied().Text());
            EXPECT_EQ(Entries(), std::vector<std::string>{"pad.cfg"});
        }
    }
}

} // namespace
