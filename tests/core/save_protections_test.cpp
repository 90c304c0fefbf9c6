// The save against the kernel's protections and the file's own: links and
// files planted in sticky folders, ACLs and extended attributes, a full file
// system, bind mounts, dangling links and long paths.

#include "FailedSave.h"
#include "platform/FileSave.h"

#include "ProcessHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Users that own planted files; none of them is the saving user.
constexpr ::uid_t ThirdUser = 4242;
constexpr ::uid_t AnotherUser = 4343;

const std::string OldText = "; the old text\r\nCTRL=2\r\n";
const std::string NewText = "; the new text\r\nCTRL=1\r\nFW=0\r\n";

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

struct stat Lstat(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path << ": " << std::strerror(errno);
    return st;
}

std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ---- Guards -----------------------------------------------------------------

// Sets a kernel setting (/proc/sys/...) and puts the old value back.
class Sysctl {
public:
    Sysctl(std::string path, const std::string& value) : path_(std::move(path)) {
        std::ifstream in(path_);
        if (!std::getline(in, old_))
            return;
        set_ = Put(value);
    }
    Sysctl(const Sysctl&) = delete;
    Sysctl& operator=(const Sysctl&) = delete;
    ~Sysctl() {
        if (set_)
            Put(old_);
    }
    bool Set() const { return set_; }

private:
    bool Put(const std::string& value) const {
        std::ofstream out(path_);
        out << value << '\n';
        out.close();
        return static_cast<bool>(out);
    }
    std::string path_, old_;
    bool set_ = false;
};

// A mount that goes when the guard goes.
class Mount {
public:
    Mount(const char* source, const fs::path& target, const char* type, unsigned long flags, const char* data)
        : target_(target) {
        mounted_ = ::mount(source, target.c_str(), type, flags, data) == 0;
        error_ = mounted_ ? 0 : errno;
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    ~Mount() {
        if (mounted_)
            ::umount2(target_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    int Error() const { return error_; }

private:
    fs::path target_;
    bool mounted_ = false;
    int error_ = 0;
};

// A folder for each test that nobody may enter, removed with all it holds.
class FileSaveTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "vemo_save_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    }
    void TearDown() override {
        // Folders a test made read-only are opened again first.
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(dir_, ec); !ec && it != fs::end(it); it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
        EXPECT_FALSE(ec) << ec.message();
    }

    fs::path dir_;
};

// ---- Links and files planted in a sticky folder -----------------------------

enum class Planted { LinkOfAThirdUser, FileOfAnotherUser, OwnLink, OwnFile };

struct PlantedCase {
    const char* name;
    Planted planted;
    bool asNobody; // else as root, whom the protections bind as well
    int error;     // what the save gives; 0: saved
};

const PlantedCase PlantedCases[] = {
    {"link_of_a_third_user_as_root", Planted::LinkOfAThirdUser, false, EACCES},
    {"link_of_a_third_user_as_nobody", Planted::LinkOfAThirdUser, true, EACCES},
    {"file_of_another_user_as_root", Planted::FileOfAnotherUser, false, EACCES},
    {"file_of_another_user_as_nobody", Planted::FileOfAnotherUser, true, EACCES},
    {"own_link_is_followed", Planted::OwnLink, true, 0},
    {"own_file_is_replaced", Planted::OwnFile, true, 0},
};

// /tmp as most systems set it up: a sticky folder anyone may write, with
// fs.protected_symlinks=1 and fs.protected_regular=2. What the kernel refuses
// a plain write there, the save refuses with the kernel's errno and leaves
// every file as it was; what the kernel allows, saves. One test for all the
// cases, so that no two change the settings at the same time.
TEST_F(FileSaveTest, StickyFolderKeepsTheKernelsProtections) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: makes files of other users and sets kernel settings";
    const Sysctl symlinks("/proc/sys/fs/protected_symlinks", "1");
    const Sysctl regular("/proc/sys/fs/protected_regular", "2");
    if (!symlinks.Set() || !regular.Set())
        GTEST_SKIP() << "the kernel settings fs.protected_symlinks/fs.protected_regular cannot be set here";

    for (const PlantedCase& c : PlantedCases) {
        SCOPED_TRACE(c.name);
        const fs::path shared = dir_ / c.name / "shared", other = dir_ / c.name / "other";
        fs::create_directories(shared);
        fs::create_directories(other);
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        ASSERT_EQ(::chmod(other.c_str(), 0777), 0);
        ASSERT_EQ(::chmod((dir_ / c.name).c_str(), 0755), 0);
        const ::uid_t saver = c.asNobody ? testutil::Nobody : 0;
        const ::gid_t saverGroup = c.asNobody ? testutil::NoGroup : 0;

        // The name saved to, in the shared folder, and the file it leads to.
        const fs::path name = shared / "pad.cfg";
        const bool link = c.planted == Planted::LinkOfAThirdUser || c.planted == Planted::OwnLink;
        const fs::path file = link ? other / "target.cfg" : name;
        Write(file, OldText);
        const bool own = c.planted == Planted::OwnLink || c.planted == Planted::OwnFile;
        ASSERT_EQ(::chown(file.c_str(), own ? saver : AnotherUser, own ? saverGroup : AnotherUser), 0);
        ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
        if (link) {
            fs::create_symlink(file, name);
            ASSERT_EQ(::lchown(name.c_str(), own ? saver : ThirdUser, own ? saverGroup : ThirdUser), 0);
        }

        const auto save = [&] { EXPECT_EQ(testutil::SaveError(name.string(), NewText), c.error); };
        if (c.asNobody)
            testutil::AsUnprivilegedUser(save);
        else
            save();

        EXPECT_EQ(Read(file), c.error == 0 ? NewText : OldText);
        EXPECT_EQ(Lstat(file).st_uid, own ? saver : AnotherUser);
        EXPECT_EQ(Lstat(file).st_mode & 07777, 0666u);
        if (link) {
            EXPECT_TRUE(fs::is_symlink(name)); // the link stays, whatever happens to its target
            EXPECT_EQ(fs::read_symlink(name), file);
        }
        EXPECT_EQ(Entries(shared), std::vector<std::string>{"pad.cfg"});
        EXPECT_EQ(Entries(other), link ? std::vector<std::string>{"target.cfg"} : std::vector<std::string>{});
    }
}

// ---- ACL and extended attributes --------------------------------------------

using AttributeMap = std::map<std::string, std::string>;

AttributeMap AttributesOf(int fd) {
    AttributeMap attributes;
    std::vector<char> names(65536);
    const ssize_t size = ::flistxattr(fd, names.data(), names.size());
    EXPECT_GE(size, 0) << std::strerror(errno);
    for (ssize_t at = 0; at < size;) {
        const std::string name(names.data() + at);
        at += static_cast<ssize_t>(name.size()) + 1;
        std::string value(65536, '\0');
        const ssize_t n = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        EXPECT_GE(n, 0) << name << ": " << std::strerror(errno);
        value.resize(static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        attributes[name] = value;
    }
    return attributes;
}

AttributeMap AttributesOf(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path << ": " << std::strerror(errno);
    AttributeMap attributes = fd >= 0 ? AttributesOf(fd) : AttributeMap{};
    ::close(fd);
    return attributes;
}

// An ACL in the kernel's form (system.posix_acl_access, ..._default): its
// entries are tag, permission bits and the user or group they name.
struct AclEntry {
    std::uint16_t tag, perm;
    std::uint32_t id;
};
constexpr std::uint16_t UserObj = 0x01, NamedUser = 0x02, GroupObj = 0x04, Mask = 0x10, Other = 0x20;
constexpr std::uint32_t NoId = 0xffffffff;

std::string Acl(std::initializer_list<AclEntry> entries) {
    std::string bytes;
    const auto put = [&bytes](auto value) {
        for (std::size_t i = 0; i < sizeof value; ++i)
            bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    put(std::uint32_t{2}); // the format's version
    for (const AclEntry& e : entries) {
        put(e.tag);
        put(e.perm);
        put(e.id);
    }
    return bytes;
}

// rw-r--r-- for all but nobody, who may do nothing.
const std::string AclWithoutNobody = Acl({{UserObj, 6, NoId},
                                          {NamedUser, 0, testutil::Nobody},
                                          {GroupObj, 4, NoId},
                                          {Mask, 4, NoId},
                                          {Other, 4, NoId}});
// A folder's default ACL that lets nobody read new files.
const std::string DefaultAclForNobody = Acl({{UserObj, 7, NoId},
                                             {NamedUser, 4, testutil::Nobody},
                                             {GroupObj, 5, NoId},
                                             {Mask, 5, NoId},
                                             {Other, 5, NoId}});

struct AttributeCase {
    const char* name;
    ::mode_t mode;
    AttributeMap attributes; // set on the old file
    bool folderDefaultAcl;   // the folder would give new files an ACL that lets nobody in
    bool nobodyKeptOut;      // nobody may not read the old file, nor the saved one
};

void PrintTo(const AttributeCase& c, std::ostream* os) {
    *os << c.name;
}

const AttributeCase AttributeCases[] = {
    {"acl_entry_that_keeps_a_user_out", 0644, {{"system.posix_acl_access", AclWithoutNobody}}, false, true},
    {"user_attribute", 0640, {{"user.vemo.origin", "hand-made"}}, false, false},
    {"acl_and_user_attributes",
     0644,
     {{"system.posix_acl_access", AclWithoutNobody}, {"user.a", "1"}, {"user.b", std::string("\0\1\2", 3)}},
     false,
     true},
    {"no_acl_in_a_folder_that_gives_one", 0640, {}, true, true},
};

class FileSaveAttributes : public FileSaveTest, public testing::WithParamInterface<AttributeCase> {};

// The new file has the old one's attributes, and only those, from before its
// first byte of text on.
TEST_P(FileSaveAttributes, AreThoseOfTheOldFileBeforeTheFirstByte) {
    const AttributeCase& c = GetParam();
    if (c.nobodyKeptOut && ::geteuid() != 0)
        GTEST_SKIP() << "needs root: reads the saved file as another user";
    const fs::path folder = dir_ / "folder", path = folder / "pad.cfg";
    fs::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    if (c.folderDefaultAcl && ::setxattr(folder.c_str(), "system.posix_acl_default",
                                         DefaultAclForNobody.data(), DefaultAclForNobody.size(), 0) != 0)
        GTEST_SKIP() << "the file system of " << folder << " takes no ACL: " << std::strerror(errno);
    Write(path, OldText);
    ::removexattr(path.c_str(), "system.posix_acl_access"); // one the folder gave it
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    for (const auto& [name, value] : c.attributes)
        if (::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0)
            GTEST_SKIP() << "the file system of " << path << " takes no " << name << ": "
                         << std::strerror(errno);
    const AttributeMap old = AttributesOf(path);
    const struct stat oldStat = Lstat(path);

    std::optional<AttributeMap> atFirstWrite;
    FileCalls calls;
    calls.Write = [&atFirstWrite](int fd, const char* data, std::size_t size) {
        if (!atFirstWrite)
            atFirstWrite = AttributesOf(fd);
        return ::write(fd, data, size);
    };
    ASSERT_EQ(testutil::SaveError(path.string(), NewText, calls), 0);

    ASSERT_TRUE(atFirstWrite);
    EXPECT_EQ(*atFirstWrite, old);
    EXPECT_EQ(AttributesOf(path), old);
    const struct stat saved = Lstat(path);
    EXPECT_NE(saved.st_ino, oldStat.st_ino); // replaced, not written in place
    EXPECT_EQ(saved.st_mode & 07777, c.mode);
    EXPECT_EQ(Read(path), NewText);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"pad.cfg"});
    if (c.nobodyKeptOut)
        testutil::AsUnprivilegedUser([&] {
            EXPECT_LT(::open(path.c_str(), O_RDONLY | O_CLOEXEC), 0);
            EXPECT_EQ(errno, EACCES);
        });
}

INSTANTIATE_TEST_SUITE_P(Cases, FileSaveAttributes, testing::ValuesIn(AttributeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An attribute that cannot be copied (the user may write the file but not
// read its attributes) fails the save before the old file is touched.
TEST_F(FileSaveTest, AttributeThatCannotBeCopiedFailsTheSave) {
    const fs::path folder = dir_ / "folder", path = folder / "pad.cfg";
    fs::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    Write(path, OldText);
    if (::setxattr(path.c_str(), "user.vemo.origin", "hand-made", 9, 0) != 0)
        GTEST_SKIP() << "the file system of " << path
                     << " takes no user attributes: " << std::strerror(errno);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), testutil::Nobody, testutil::NoGroup), 0);
    }
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    testutil::AsUnprivilegedUser([&] { EXPECT_EQ(testutil::SaveError(path.string(), NewText), EACCES); });
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(Read(path), OldText);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"pad.cfg"});
}

// ---- A full file system -----------------------------------------------------

struct FullCase {
    const char* name;
    bool otherName;         // a hard link: written in place
    bool folderTakesNoFile; // the folder is read-only for the user: written in place
};

void PrintTo(const FullCase& c, std::ostream* os) {
    *os << c.name;
}

const FullCase FullCases[] = {
    {"file_with_another_name", true, false},
    {"folder_that_takes_no_new_file", false, true},
    {"file_replaced_whole", false, false},
};

class FileSaveFull : public FileSaveTest, public testing::WithParamInterface<FullCase> {};

// Every way a save goes ends on a full file system with the old text intact:
// the write in place reserves the space first.
TEST_P(FileSaveFull, FailsWithTheOldTextIntact) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: mounts a small file system";
    const FullCase& c = GetParam();
    const fs::path mountPoint = dir_ / "fs";
    fs::create_directory(mountPoint);
    const Mount tmpfs("vemo-test", mountPoint, "tmpfs", 0, "size=64k,mode=0755");
    if (!tmpfs.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(tmpfs.Error());

    const fs::path folder = mountPoint / "folder", path = folder / "pad.cfg", other = folder / "other.cfg";
    fs::create_directory(folder);
    Write(path, OldText);
    if (c.otherName)
        fs::create_hard_link(path, other);
    ASSERT_EQ(::chown(path.c_str(), testutil::Nobody, testutil::NoGroup), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folderTakesNoFile ? 0555 : 0777), 0);
    {
        // Fills what is left.
        std::ofstream filler(mountPoint / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())))
            filler.flush();
    }
    const std::string text(3 * 4096, 'n'); // more than the old file's page

    testutil::AsUnprivilegedUser([&] { EXPECT_EQ(testutil::SaveError(path.string(), text), ENOSPC); });
    EXPECT_EQ(Read(path), OldText);
    if (c.otherName) {
        EXPECT_EQ(Read(other), OldText);
    }
    EXPECT_EQ(Entries(folder), c.otherName ? (std::vector<std::string>{"other.cfg", "pad.cfg"})
                                           : std::vector<std::string>{"pad.cfg"});
}

INSTANTIATE_TEST_SUITE_P(Cases, FileSaveFull, testing::ValuesIn(FullCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A file mounted on its name ---------------------------------------------

struct BindCase {
    const char* name;
    bool fromAnotherFileSystem;
    ::uid_t owner; // 0: root's, the saving user's own
    int error;
};

void PrintTo(const BindCase& c, std::ostream* os) {
    *os << c.name;
}

const BindCase BindCases[] = {
    {"from_the_same_file_system", false, 0, 0},
    {"from_another_file_system", true, 0, 0},
    {"of_another_user", false, AnotherUser, EPERM},
};

class FileSaveBindMount : public FileSaveTest, public testing::WithParamInterface<BindCase> {};

// rename() cannot replace a mount point: the file is written in place, under
// the rules of every write in place.
TEST_P(FileSaveBindMount, IsWrittenInPlace) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: bind-mounts a file";
    const BindCase& c = GetParam();
    const fs::path sourceFolder = dir_ / "source", folder = dir_ / "folder";
    fs::create_directory(sourceFolder);
    fs::create_directory(folder);
    std::optional<Mount> tmpfs;
    if (c.fromAnotherFileSystem) {
        tmpfs.emplace("vemo-test", sourceFolder, "tmpfs", 0, "size=1m,mode=0755");
        if (!tmpfs->Mounted())
            GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(tmpfs->Error());
    }
    const fs::path source = sourceFolder / "pad.cfg", path = folder / "pad.cfg";
    Write(source, OldText + std::string(5000, 'x'));
    Write(path, "the mount point's own text");
    ASSERT_EQ(::chown(source.c_str(), c.owner, c.owner), 0);
    const Mount bind(source.c_str(), path, nullptr, MS_BIND, nullptr);
    if (!bind.Mounted())
        GTEST_SKIP() << "cannot bind-mount a file: " << std::strerror(bind.Error());
    const ::ino_t inode = Lstat(path).st_ino;

    EXPECT_EQ(testutil::SaveError(path.string(), NewText), c.error);
    const std::string expected = c.error == 0 ? NewText : OldText + std::string(5000, 'x');
    EXPECT_EQ(Read(path), expected);
    EXPECT_EQ(Read(source), expected);
    EXPECT_EQ(Lstat(path).st_ino, inode);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"pad.cfg"});
    EXPECT_EQ(Entries(sourceFolder), std::vector<std::string>{"pad.cfg"});
}

INSTANTIATE_TEST_SUITE_P(Cases, FileSaveBindMount, testing::ValuesIn(BindCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Links ------------------------------------------------------------------

// The file a link leads to is replaced in its own folder; every link on the
// way stays as it was.
TEST_F(FileSaveTest, LinkIsFollowedToItsFileAndStays) {
    const struct {
        const char* name;
        fs::path file;                                    // the file the links lead to
        std::vector<std::pair<fs::path, fs::path>> links; // name, its target; the first is saved to
    } cases[] = {
        {"absolute", "sub/real.cfg", {{"pad.cfg", "" /* the file's whole path */}}},
        {"relative", "sub/real.cfg", {{"pad.cfg", "sub/real.cfg"}}},
        {"chain_through_folders",
         "other/real.cfg",
         {{"pad.cfg", "sub/next.cfg"}, {"sub/next.cfg", "../other/real.cfg"}}},
        {"through_a_linked_folder", "sub/real.cfg", {{"pad.cfg", "linked/real.cfg"}, {"linked", "sub"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path base = dir_ / c.name, real = base / c.file;
        fs::create_directories(base / "sub");
        fs::create_directories(base / "other");
        Write(real, OldText);
        for (const auto& [name, target] : c.links)
            fs::create_symlink(target.empty() ? real : target, base / name);
        const ::ino_t oldInode = Lstat(real).st_ino;

        EXPECT_EQ(testutil::SaveError((base / "pad.cfg").string(), NewText), 0);
        EXPECT_EQ(Read(real), NewText);
        EXPECT_NE(Lstat(real).st_ino, oldInode); // replaced whole
        for (const auto& [name, target] : c.links) {
            EXPECT_TRUE(fs::is_symlink(base / name)) << name;
            EXPECT_EQ(fs::read_symlink(base / name), target.empty() ? real : target);
        }
        EXPECT_EQ(Entries(real.parent_path()), std::vector<std::string>{"real.cfg"});
    }
}

// ---- Replacing a name in an open folder --------------------------------------

// Whatever is listed at the name goes in one rename, never written or
// followed: a link that leads to a file leaves that file as it was.
struct ReplaceCase {
    const char* name;
    enum What { Nothing, OwnFile, OthersFile, Link, DanglingLink, Folder, BadName } what;
    int error; // 0: replaced
};

void PrintTo(const ReplaceCase& c, std::ostream* os) {
    *os << c.name;
}

class FileReplace : public FileSaveTest,
                    public testing::WithParamInterface<std::tuple<ReplaceCase, testutil::Temporary>> {};

TEST_P(FileReplace, PutsANewFileAtTheName) {
    const auto& [c, kind] = GetParam();
    if (c.what == ReplaceCase::OthersFile && ::geteuid() != 0)
        GTEST_SKIP() << "only root can make a file of another user";
    if (kind == testutil::Temporary::Unnamed && !testutil::HasUnnamedFiles(dir_))
        GTEST_SKIP() << "the file system of " << dir_ << " has no unnamed files (O_TMPFILE)";
    const fs::path folder = dir_ / "folder", elsewhere = dir_ / "elsewhere";
    fs::create_directory(folder);
    fs::create_directory(elsewhere);
    const fs::path target = elsewhere / "target";
    Write(target, OldText);
    const fs::path name = folder / "record";
    switch (c.what) {
    case ReplaceCase::Nothing:
    case ReplaceCase::BadName:
        break;
    case ReplaceCase::OwnFile:
    case ReplaceCase::OthersFile:
        Write(name, OldText);
        ASSERT_EQ(::chmod(name.c_str(), 0600), 0);
        if (c.what == ReplaceCase::OthersFile) {
            ASSERT_EQ(::chown(name.c_str(), AnotherUser, AnotherUser), 0);
        }
        break;
    case ReplaceCase::Link:
        fs::create_symlink(target, name);
        break;
    case ReplaceCase::DanglingLink:
        fs::create_symlink(elsewhere / "missing", name);
        break;
    case ReplaceCase::Folder:
        fs::create_directory(name);
        break;
    }
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string replaced = c.what == ReplaceCase::BadName ? "../record" : "record";
    const ::mode_t umask = ::umask(022);
    int error = 0;
    try {
        FileReplaceAt(fd, replaced, NewText, testutil::MadeAs(kind));
    } catch (const vemo::EFileSave& e) {
        error = e.Error;
    }
    ::umask(umask);
    ::close(fd);

    EXPECT_EQ(error, c.error) << std::strerror(error);
    EXPECT_EQ(Read(target), OldText);
    EXPECT_EQ(Entries(elsewhere), std::vector<std::string>{"target"});
    if (c.error == 0) {
        const struct stat saved = Lstat(name);
        EXPECT_TRUE(S_ISREG(saved.st_mode));
        EXPECT_EQ(saved.st_mode & 07777, 0644u);
        EXPECT_EQ(saved.st_uid, ::geteuid());
        EXPECT_EQ(Read(name), NewText);
        EXPECT_EQ(Entries(folder), std::vector<std::string>{"record"});
    } else {
        EXPECT_EQ(Entries(folder), c.what == ReplaceCase::Folder ? std::vector<std::string>{"record"}
                                                                 : std::vector<std::string>{});
        EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"elsewhere", "folder"}));
    }
}

const ReplaceCase ReplaceCases[] = {
    {"nothing_there", ReplaceCase::Nothing, 0},
    {"own_file", ReplaceCase::OwnFile, 0},
    {"another_users_file", ReplaceCase::OthersFile, 0},
    {"link_to_a_file", ReplaceCase::Link, 0},
    {"link_to_nothing", ReplaceCase::DanglingLink, 0},
    {"folder", ReplaceCase::Folder, EISDIR},
    {"name_that_leaves_the_folder", ReplaceCase::BadName, EINVAL},
};

INSTANTIATE_TEST_SUITE_P(Cases, FileReplace,
                         testing::Combine(testing::ValuesIn(ReplaceCases),
                                          testing::Values(testutil::Temporary::Unnamed,
                                                          testutil::Temporary::Named)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    testutil::NameOf(std::get<1>(info.param));
                         });

// ---- A link that leads nowhere ----------------------------------------------

// A plain write would create the file the link names; the save does not put
// a file where the user did not ask for one, nor a file in the link's place.
TEST_F(FileSaveTest, LinkToNoFileIsRefusedAndSaysSo) {
    const struct {
        const char* name;
        fs::path target;
    } cases[] = {
        {"missing_file", dir_ / "missing.cfg"},
        {"missing_folder", dir_ / "missing" / "pad.cfg"},
        {"relative", "missing.cfg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path link = dir_ / (std::string(c.name) + ".cfg");
        fs::create_symlink(c.target, link);
        try {
            FileSave(link.string(), NewText);
            ADD_FAILURE() << "saved through a link that leads nowhere";
        } catch (const vemo::EFileSave& e) {
            EXPECT_EQ(e.Error, ENOENT);
            EXPECT_NE(e.Message().find("symbolic link"), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find('"' + c.target.string() + '"'), std::string::npos) << e.Message();
        }
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), c.target);
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "missing.cfg")));
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "missing")));
    }
}

// ---- Long paths -------------------------------------------------------------

struct PathCase {
    const char* name;
    std::size_t pathLength; // of the whole path
    std::size_t nameLength; // of its last name
    bool exists;
    int error; // what a plain open(O_CREAT) of the path gives
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

const PathCase PathCases[] = {
    {"new_one_letter_name_in_the_longest_path", PATH_MAX - 1, 1, false, 0},
    {"existing_one_letter_name_in_the_longest_path", PATH_MAX - 1, 1, true, 0},
    {"new_longest_name_in_the_longest_path", PATH_MAX - 1, NAME_MAX, false, 0},
    {"path_too_long", PATH_MAX, 1, false, ENAMETOOLONG},
};

class FileSaveLongPath : public FileSaveTest, public testing::WithParamInterface<PathCase> {};

// The temporary file's name is given relative to its folder: wherever a plain
// create of the path works, the save works too, however short the file's own
// name.
TEST_P(FileSaveLongPath, SavesWhereAPlainCreateCould) {
    const PathCase& c = GetParam();
    // Folders of up to 200 characters down to the length asked for.
    fs::path folder = dir_;
    while (folder.string().size() + 1 + c.nameLength < c.pathLength) {
        const std::size_t left = c.pathLength - folder.string().size() - 1 - c.nameLength;
        // Each folder adds its name and a slash; never leave less than two
        // characters for the next one.
        const std::size_t length = left <= 201 ? left - 1 : std::min<std::size_t>(200, left - 3);
        folder /= std::string(length, 'd');
    }
    fs::create_directories(folder);
    const fs::path path = folder / std::string(c.nameLength, 'n');
    ASSERT_EQ(path.string().size(), c.pathLength);
    if (c.exists)
        Write(path, OldText);

    EXPECT_EQ(testutil::SaveError(path.string(), NewText), c.error);
    if (c.error == 0) {
        EXPECT_EQ(Read(path), NewText);
        EXPECT_EQ(Entries(folder), std::vector<std::string>{std::string(c.nameLength, 'n')});
    } else {
        EXPECT_TRUE(Entries(folder).empty());
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        EXPECT_LT(fd, 0);
        EXPECT_EQ(errno, c.error); // as a plain create
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FileSaveLongPath, testing::ValuesIn(PathCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
