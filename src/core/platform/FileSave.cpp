#include "platform/FileSave.h"

#include "platform/UniqueFd.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// How a save ended: Error is 0 when the file was saved, otherwise the errno of
// the step that failed, and Text the message for it (the system's text for
// Error, or a plainer one where the save itself refused).
struct SaveResult {
    int Error = 0;
    std::string Text;
};

SaveResult Failure(int error) {
    return {error, std::strerror(error)};
}

SaveResult Failure(int error, std::string reason) {
    return {error, std::move(reason)};
}

// Writes the whole text through writer; returns 0 or the errno of the failed
// write. Interrupted writes are repeated, partial ones continued.
int WriteAll(int fd, std::string_view text, const FileWriter& writer) {
    while (!text.empty()) {
        errno = 0;
        const long n = writer ? writer(fd, text.data(), text.size()) : ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno != 0 ? errno : EIO;
        if (n == 0 || static_cast<std::size_t>(n) > text.size())
            return EIO; // a writer that makes no progress, or claims more than it was given
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// fsync, where a file that cannot be synchronised at all (a pipe, a device
// such as /dev/null) counts as synchronised.
int Sync(int fd) {
    if (::fsync(fd) == 0 || errno == EINVAL)
        return 0;
    return errno;
}

// Splits path into its folder ("." for none, "/" for the root) and its last
// name (empty when path ends in '/').
std::pair<std::string, std::string> Split(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The text of the symbolic link name in folder; 0 or errno.
int ReadLink(int folder, const std::string& name, std::string& target) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            return errno;
        if (static_cast<std::size_t>(n) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(n));
            return 0;
        }
        if (buffer.size() > 2 * PATH_MAX)
            return ENAMETOOLONG;
        buffer.resize(buffer.size() * 2);
    }
}

// Where the file that open() gave for a name is listed: the folder, open, and
// the name in it, which the new file is renamed to.
struct Place {
    vemo::UniqueFd Folder;
    std::string Name;
};

// Finds the place of file, opened from fileName. Each symbolic link on the
// way is read and followed as the open followed it, which the kernel allowed
// for this user when it opened the file; the entry found must be the file
// opened, or else the names changed in the meantime and the save fails.
SaveResult FindPlace(const std::string& fileName, const struct stat& file, Place& place) {
    constexpr int MaxLinks = 40; // as many as the kernel follows for one name
    vemo::UniqueFd base;         // none: the working folder
    std::string path = fileName;
    for (int links = 0; links <= MaxLinks; ++links) {
        const auto [folderName, name] = Split(path);
        vemo::UniqueFd folder(
            ::openat(base ? base.Get() : AT_FDCWD, folderName.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!folder)
            return Failure(errno);
        struct stat entry {};
        if (::fstatat(folder.Get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
            return Failure(errno);
        if (S_ISLNK(entry.st_mode)) {
            if (const int error = ReadLink(folder.Get(), name, path); error != 0)
                return Failure(error);
            base = std::move(folder);
            continue;
        }
        if (entry.st_dev != file.st_dev || entry.st_ino != file.st_ino)
            return Failure(EAGAIN, "the file was moved or replaced while it was being saved");
        place.Folder = std::move(folder);
        place.Name = name;
        return {};
    }
    return Failure(ELOOP);
}

// Makes the rename itself durable; a folder that cannot be synchronised
// changes nothing about the save having succeeded.
void SyncFolder(int folder) {
    const vemo::UniqueFd fd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd)
        ::fsync(fd.Get());
}

// The permission bits open(name, O_CREAT, 0666) gives a new file: 0666 less
// the umask. Linux tells the umask without changing it; elsewhere it is set
// and put back.
mode_t NewFileMode() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return 0666 & ~static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Six characters for a temporary name. The names need not be secret (the
// file is created exclusively), only unlikely to be taken already.
void RandomCharacters(char* out) {
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6];
    if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        static unsigned counter = 0;
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        unsigned long long mix = static_cast<unsigned long long>(now.tv_nsec) * 2654435761u ^
                                 static_cast<unsigned long long>(::getpid()) << 20 ^ ++counter;
        for (unsigned char& c : random) {
            c = static_cast<unsigned char>(mix);
            mix = mix * 6364136223846793005ull + 1442695040888963407ull;
            c ^= static_cast<unsigned char>(mix >> 56);
        }
    }
    for (std::size_t i = 0; i < sizeof random; ++i)
        out[i] = Letters[random[i] % (sizeof Letters - 1)];
}

// The default TemporaryCreator: mkostemp() relative to a folder.
int CreateTemporaryIn(int folder, char* name) {
    const std::size_t length = std::strlen(name);
    if (length < 6 || std::strcmp(name + length - 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return -1;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        RandomCharacters(name + length - 6);
        const int fd = ::openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// The default UnnamedCreator.
int CreateUnnamedIn(int folder) {
    return ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

// What open(O_TMPFILE) fails with where the file system (or the kernel) has
// no unnamed files; any other failure would strike a named file as well.
bool NoUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// The name of a save's temporary file, once it has one: ".vemo-", the
// writer's process ID, "-" and six characters.
constexpr std::string_view TemporaryPrefix = ".vemo-";

std::string TemporaryPattern() {
    return std::string(TemporaryPrefix) + std::to_string(::getpid()) + "-XXXXXX";
}

// The writer's process ID in a name of that form; 0 for any other name.
pid_t WriterOf(std::string_view name) {
    if (name.substr(0, TemporaryPrefix.size()) != TemporaryPrefix)
        return 0;
    name.remove_prefix(TemporaryPrefix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash > 10 || name.size() != dash + 7 || name[0] == '0')
        return 0;
    long long pid = 0;
    for (const char c : name.substr(0, dash)) {
        if (c < '0' || c > '9')
            return 0;
        pid = pid * 10 + (c - '0');
    }
    for (const char c : name.substr(dash + 1))
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return 0; // not one of RandomCharacters' letters
    return pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

// A writer holds the lock of its temporary file for as long as it lives: a
// killed process's locks go with it. Not every file system has locks; the
// save goes on without one.
void Lock(int fd) {
    ::flock(fd, LOCK_EX | LOCK_NB);
}

// Removes the temporary files in folder that saves of this user left when
// they were killed: regular files of this user, named as a temporary file,
// whose writer is gone. Gone means no process has that ID and no one holds
// the file's lock (a writer in another process ID namespace or on another
// host of a network file system holds it still). Anything else stays: another
// process's live temporary file, another user's file, a name that only looks
// like one. Best effort: what cannot be looked at stays too.
void RemoveLeftovers(int folder) {
    vemo::UniqueFd listing(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing)
        return;
    const std::unique_ptr<DIR, int (*)(DIR*)> entries(::fdopendir(listing.Get()), ::closedir);
    if (!entries)
        return;
    static_cast<void>(listing.Release()); // the listing's now
    const int at = ::dirfd(entries.get());
    const uid_t user = ::geteuid();
    while (const dirent* entry = ::readdir(entries.get())) {
        const pid_t writer = WriterOf(entry->d_name);
        if (writer == 0 || (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN))
            continue;
        if (::kill(writer, 0) == 0 || errno != ESRCH)
            continue; // alive (EPERM: another user's process)
        struct stat listed {};
        if (::fstatat(at, entry->d_name, &listed, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(listed.st_mode) ||
            listed.st_uid != user)
            continue;
        constexpr int Open = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        vemo::UniqueFd file(::openat(at, entry->d_name, O_RDONLY | Open));
        if (!file && errno == EACCES) // a file of mode 0200, as the file it was to replace
            file = vemo::UniqueFd(::openat(at, entry->d_name, O_WRONLY | Open));
        struct stat opened {};
        if (!file || ::fstat(file.Get(), &opened) != 0 || opened.st_dev != listed.st_dev ||
            opened.st_ino != listed.st_ino)
            continue;
        if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0 && errno != ENOLCK && errno != EOPNOTSUPP &&
            errno != EINVAL)
            continue; // held: its writer lives where its process ID tells nothing
        ::unlinkat(at, entry->d_name, 0);
    }
}

// The temporary file of a save, in the folder of the file it is to replace,
// named relative to the folder so that its name stays short however long the
// folder's path is. Unnamed where the file system allows it, so that a save
// that is killed leaves nothing behind; it is given a name only when it has
// been written, right before the rename. Elsewhere it has a name from the
// start, and a killed save's file is removed by the next save in the folder.
// Removed when it goes unless it was renamed.
class TemporaryFile {
public:
    TemporaryFile(int folder, const FileCalls& calls) : folder_(folder) {
        RemoveLeftovers(folder);
        int fd = calls.CreateUnnamed ? calls.CreateUnnamed(folder) : CreateUnnamedIn(folder);
        if (fd >= 0) {
            unnamed_ = true;
        } else if (NoUnnamedFiles(errno)) {
            fd = calls.CreateTemporary ? calls.CreateTemporary(folder, name_.data())
                                       : CreateTemporaryIn(folder, name_.data());
            listed_ = fd >= 0;
        }
        error_ = fd < 0 ? errno : 0;
        fd_ = vemo::UniqueFd(fd);
        if (fd_)
            Lock(fd_.Get());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() { Remove(); }

    explicit operator bool() const { return fd_.operator bool(); }
    int Error() const { return error_; } // why it could not be created
    int Get() const { return fd_.Get(); }

    // Gives an unnamed file its name in the folder; 0 or errno. The link
    // through /proc needs nothing but the open file; where /proc is missing,
    // AT_EMPTY_PATH, which needs CAP_DAC_READ_SEARCH.
    int Name() {
        if (!unnamed_)
            return 0;
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.Get());
        const std::size_t length = name_.size();
        for (int attempt = 0; attempt < 100; ++attempt) {
            RandomCharacters(name_.data() + length - 6);
            int result = ::linkat(AT_FDCWD, self.c_str(), folder_, name_.c_str(), AT_SYMLINK_FOLLOW);
            if (result != 0 && errno == ENOENT)
                result = ::linkat(fd_.Get(), "", folder_, name_.c_str(), AT_EMPTY_PATH);
            if (result == 0) {
                unnamed_ = false;
                listed_ = true;
                return 0;
            }
            if (errno != EEXIST)
                return errno;
        }
        return EEXIST;
    }
    // Closes the file's descriptor; 0 or errno (a network file system tells
    // a failed write here). A second descriptor of it keeps its lock until
    // the rename, and an unnamed file would go with the last one.
    int Close() {
        if (fd_)
            keeper_ = vemo::UniqueFd(::fcntl(fd_.Get(), F_DUPFD_CLOEXEC, 0));
        return fd_.Close();
    }
    // Renames the file to name in its folder; 0 or errno.
    int RenameTo(const std::string& name) {
        if (::renameat(folder_, name_.c_str(), folder_, name.c_str()) != 0)
            return errno;
        listed_ = false;
        keeper_.Close();
        return 0;
    }
    void Remove() {
        fd_.Close();
        if (listed_)
            ::unlinkat(folder_, name_.c_str(), 0);
        listed_ = false;
        keeper_.Close(); // the lock goes after the name
    }

private:
    int folder_;
    std::string name_ = TemporaryPattern();
    vemo::UniqueFd fd_;
    vemo::UniqueFd keeper_;
    int error_ = 0;
    bool unnamed_ = false;
    bool listed_ = false;
};

// ---- Extended attributes ----------------------------------------------------

constexpr const char* AccessAcl = "system.posix_acl_access";

// Attributes that describe the old text rather than the file, and that the
// kernel drops or recomputes when a file is written: file capabilities and
// the integrity hashes.
bool DescribesTheText(const std::string& name) {
    return name == "security.capability" || name == "security.ima" || name == "security.evm";
}

// The names of fd's extended attributes; 0 or errno. A file system without
// them has none.
int ListAttributes(int fd, std::vector<std::string>& names) {
    std::vector<char> buffer;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? 0 : errno;
        buffer.resize(static_cast<std::size_t>(size));
        const ssize_t n = size == 0 ? 0 : ::flistxattr(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == ERANGE)
            continue; // grew in the meantime
        if (n < 0)
            return errno;
        for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
            names.emplace_back(buffer.data() + at);
            at += names.back().size() + 1;
        }
        return 0;
    }
}

// The value of fd's attribute name; 0 or errno (ENODATA: there is none).
int GetAttribute(int fd, const std::string& name, std::string& value) {
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0)
            return errno;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t n = size == 0 ? 0 : ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (n < 0 && errno == ERANGE)
            continue;
        if (n < 0)
            return errno;
        value.resize(static_cast<std::size_t>(n));
        return 0;
    }
}

enum class Attributes { AllButTheAcl, TheAcl };

// Gives the new file the attributes of the old file from: the access ACL
// alone, or all others. An attribute the new file has already (a security
// label the folder gave it) is left alone when it is the same. The new file
// takes no access ACL of its own (one inherited from the folder's default
// ACL): it would let in whom the old file kept out. Returns 0 or errno.
int CopyAttributes(int from, int to, Attributes which) {
    if (which == Attributes::AllButTheAcl && ::fremovexattr(to, AccessAcl) != 0 && errno != ENODATA &&
        errno != ENOTSUP)
        return errno;
    std::vector<std::string> names;
    if (const int error = ListAttributes(from, names); error != 0)
        return error;
    for (const std::string& name : names) {
        if ((name == AccessAcl) != (which == Attributes::TheAcl) || DescribesTheText(name))
            continue;
        std::string value, present;
        if (const int error = GetAttribute(from, name, value); error == ENODATA)
            continue; // removed in the meantime
        else if (error != 0)
            return error;
        if (GetAttribute(to, name, present) == 0 && present == value)
            continue;
        if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0)
            return errno;
    }
    return 0;
}

// ---- Writing in place -------------------------------------------------------

// Why an existing file is written in place rather than replaced.
enum class InPlace { OtherNames, MountedOnItsName, FolderRefuses, OwnerNotKept };

const char* Why(InPlace why) {
    switch (why) {
    case InPlace::OtherNames:
        return "it has other names (hard links)";
    case InPlace::MountedOnItsName:
        return "it is mounted on its name";
    case InPlace::FolderRefuses:
        return "its folder takes no new files";
    case InPlace::OwnerNotKept:
        return "a new file cannot keep its owner";
    }
    return "";
}

// Is fd a file mounted on its own name (a bind mount)? False where the kernel
// cannot tell; the rename then fails with EBUSY instead.
bool MountedOnItsName(int fd) {
    struct statx st {};
    return ::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE, &st) == 0 &&
           (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
           (st.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// Reserves size bytes for the file's text, so that the write cannot run out
// of space half-way. The file's length stays as it is. A file system that
// cannot reserve leaves the write to go ahead as a plain write would.
int Reserve(int fd, std::size_t size) {
    if (size == 0)
        return 0;
    int result;
    do
        result = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
    while (result != 0 && errno == EINTR);
    if (result == 0 || errno == EOPNOTSUPP || errno == ENOSYS)
        return 0;
    return errno;
}

// Writes text over what file holds and flushes it. A regular file is cut to
// the text's length.
SaveResult WriteOver(vemo::UniqueFd& file, bool regular, std::string_view text, const FileWriter& writer) {
    int error = WriteAll(file.Get(), text, writer);
    if (error == 0 && regular && ::ftruncate(file.Get(), static_cast<off_t>(text.size())) != 0)
        error = errno;
    if (error == 0)
        error = Sync(file.Get());
    const int closeError = file.Close();
    if (error == 0)
        error = closeError;
    return error == 0 ? SaveResult{} : Failure(error);
}

// Writes the regular file old, open as file, in place; only the user's own.
SaveResult SaveInPlace(vemo::UniqueFd& file, const struct stat& old, std::string_view text,
                       const FileWriter& writer, InPlace why) {
    if (old.st_uid != ::geteuid())
        return Failure(EPERM, std::string("another user's file is not written in place, and a new file "
                                          "cannot replace it: ") +
                                  Why(why));
    if (const int error = Reserve(file.Get(), text.size()); error != 0)
        return Failure(error);
    return WriteOver(file, true, text, writer);
}

// ---- Replacing ------------------------------------------------------------

// Writes the text to the temporary file, flushes it, names it and renames it
// to name.
// A new file (no old one) then takes the mode of a plain create.
int WriteAndRename(TemporaryFile& temporary, const std::string& name, bool newFile, std::string_view text,
                   const FileWriter& writer) {
    int error = WriteAll(temporary.Get(), text, writer);
    if (error == 0 && newFile && ::fchmod(temporary.Get(), NewFileMode()) != 0)
        error = errno;
    if (error == 0)
        error = Sync(temporary.Get());
    if (error == 0)
        error = temporary.Name();
    const int closeError = temporary.Close();
    if (error == 0)
        error = closeError;
    if (error == 0)
        error = temporary.RenameTo(name);
    return error;
}

// Puts a new file of text at name in the open folder: written to a temporary
// file there and renamed over whatever the name holds.
SaveResult SaveNewIn(int folder, const std::string& name, std::string_view text, const FileCalls& calls) {
    TemporaryFile temporary(folder, calls);
    if (!temporary)
        return Failure(temporary.Error());
    if (const int error = WriteAndRename(temporary, name, true, text, calls.Write); error != 0)
        return Failure(error);
    SyncFolder(folder);
    return {};
}

SaveResult SaveNew(const std::string& fileName, std::string_view text, const FileCalls& calls) {
    const auto [folderName, name] = Split(fileName);
    if (name.empty())
        return Failure(fileName.empty() ? ENOENT : EISDIR); // what open() says to "" and "name/"
    const vemo::UniqueFd folder(::open(folderName.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return Failure(errno);
    return SaveNewIn(folder.Get(), name, text, calls);
}

SaveResult SaveExisting(const std::string& fileName, std::string_view text, const FileCalls& calls) {
    // The open of a plain write: O_CREAT has the kernel refuse a file that
    // another user planted in a sticky folder. The name exists, so nothing is
    // created (unless it went in the meantime: then the empty file is ours
    // and is replaced like any other). O_NONBLOCK: a pipe without a reader
    // fails at once instead of waiting.
    vemo::UniqueFd file(
        ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (!file)
        return Failure(errno);
    struct stat old {};
    if (const int flags = ::fcntl(file.Get(), F_GETFL);
        flags < 0 || ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0 || ::fstat(file.Get(), &old) != 0)
        return Failure(errno);
    // Anything but a regular file (a device, a pipe) is written to, never
    // replaced.
    if (!S_ISREG(old.st_mode))
        return WriteOver(file, false, text, calls.Write);

    Place place;
    if (SaveResult found = FindPlace(fileName, old, place); found.Error != 0)
        return found;
    // A new file would leave the other names with the old text; a file
    // mounted on its name cannot be renamed over.
    if (old.st_nlink > 1)
        return SaveInPlace(file, old, text, calls.Write, InPlace::OtherNames);
    if (MountedOnItsName(file.Get()))
        return SaveInPlace(file, old, text, calls.Write, InPlace::MountedOnItsName);

    TemporaryFile temporary(place.Folder.Get(), calls);
    if (!temporary) {
        // Only a folder that refuses new files leaves the way through the
        // file itself; any other failure (no space, a quota, no descriptor)
        // would strike the write in place as well.
        if (temporary.Error() == EACCES || temporary.Error() == EPERM)
            return SaveInPlace(file, old, text, calls.Write, InPlace::FolderRefuses);
        return Failure(temporary.Error());
    }
    // Owner first (a change of owner clears the set-ID bits), then the other
    // attributes while the file is still 0600 and the user's to change, then
    // the mode, then the ACL, whose mask is the old file's own (a chmod after
    // it would recompute the mask). All before the first byte of text.
    if (::fchown(temporary.Get(), old.st_uid, old.st_gid) != 0) {
        temporary.Remove();
        return SaveInPlace(file, old, text, calls.Write, InPlace::OwnerNotKept);
    }
    if (const int error = CopyAttributes(file.Get(), temporary.Get(), Attributes::AllButTheAcl); error != 0)
        return Failure(error);
    if (::fchmod(temporary.Get(), old.st_mode & 07777) != 0)
        return Failure(errno);
    if (const int error = CopyAttributes(file.Get(), temporary.Get(), Attributes::TheAcl); error != 0)
        return Failure(error);

    const int error = WriteAndRename(temporary, place.Name, false, text, calls.Write);
    if (error == EBUSY) {
        // Mounted on its name, where the kernel could not tell before.
        temporary.Remove();
        return SaveInPlace(file, old, text, calls.Write, InPlace::MountedOnItsName);
    }
    if (error != 0)
        return Failure(error);
    SyncFolder(place.Folder.Get());
    return {};
}

SaveResult Save(const std::string& fileName, std::string_view text, const FileCalls& calls) {
    // stat() follows a symbolic link the way open() does, with the same
    // protections: a link the kernel will not follow fails here already.
    struct stat st {};
    if (::stat(fileName.c_str(), &st) == 0)
        return SaveExisting(fileName, text, calls);
    const int error = errno;
    if (error != ENOENT)
        return Failure(error); // a name too long, a folder we may not enter, ...
    struct stat link {};
    if (::lstat(fileName.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // A plain write would create the file the link names, wherever that
        // is; a save does not go there unasked.
        std::string target;
        ReadLink(AT_FDCWD, fileName, target);
        return Failure(ENOENT, "it is a symbolic link to \"" + target + "\", which does not exist");
    }
    return SaveNew(fileName, text, calls);
}

SaveResult ReplaceAt(int folder, const std::string& name, std::string_view text, const FileCalls& calls) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return Failure(EINVAL, "not a file name: \"" + name + "\"");
    return SaveNewIn(folder, name, text, calls);
}

} // namespace

void FileSave(const std::string& fileName, std::string_view text, const FileCalls& calls) {
    if (SaveResult result = Save(fileName, text, calls); result.Error != 0)
        throw vemo::EFileSave(std::move(result.Text), result.Error);
}

void FileReplaceAt(int folder, const std::string& name, std::string_view text, const FileCalls& calls) {
    if (SaveResult result = ReplaceAt(folder, name, text, calls); result.Error != 0)
        throw vemo::EFileSave(std::move(result.Text), result.Error);
}

namespace vemo {

EFileSave::EFileSave(std::string reason, int error)
    : Exception(std::move(reason), Reason::File), Error(error) {}

} // namespace vemo
