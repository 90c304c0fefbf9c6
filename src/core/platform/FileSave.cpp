#include "platform/FileSave.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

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

// Closes fd; returns 0 or errno. On Linux the descriptor is gone either way.
int Close(int fd) {
    return ::close(fd) == 0 ? 0 : errno;
}

// The file a save replaces: a symbolic link's target (the link itself when
// it points nowhere), otherwise the name as given.
std::string TargetOf(const std::string& fileName) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(fileName, ec))
        return fileName;
    const std::filesystem::path target = std::filesystem::canonical(fileName, ec);
    return ec ? fileName : target.string();
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The temporary file's name pattern beside target: a short name of fixed
// length, so any name the folder takes leaves room for it.
std::string TemporaryPattern(const std::string& target) {
    const std::string folder = FolderOf(target);
    return folder + (folder.back() == '/' ? "" : "/") + ".vemo-XXXXXX";
}

// Makes the rename itself durable; a folder that cannot be synchronised
// changes nothing about the save having succeeded.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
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

// Gives the new file fd the owner, group and permission bits of old; false
// when the user may not. The owner goes first: a change of owner clears the
// set-user-ID and set-group-ID bits.
bool TakeOwnerAndMode(int fd, const struct stat& old) {
    return ::fchown(fd, old.st_uid, old.st_gid) == 0 && ::fchmod(fd, old.st_mode & 07777) == 0;
}

// Writes text over the file target, which exists. A regular file is then cut
// to the text's length.
int SaveInPlace(const std::string& target, std::string_view text, const FileWriter& writer) {
    // O_NONBLOCK: a pipe without a reader fails at once instead of waiting.
    const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = 0;
    if (const int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        error = errno;
    if (error == 0)
        error = WriteAll(fd, text, writer);
    struct stat st {};
    if (error == 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        ::ftruncate(fd, static_cast<off_t>(text.size())) != 0)
        error = errno;
    if (error == 0)
        error = Sync(fd);
    const int closeError = Close(fd);
    return error != 0 ? error : closeError;
}

} // namespace

int FileSave(const std::string& fileName, std::string_view text, const FileCalls& calls) {
    const std::string target = TargetOf(fileName);
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        return errno; // a name too long, a folder we may not enter, ...
    if (exists) {
        if (S_ISDIR(old.st_mode))
            return EISDIR;
        // Anything but a regular file (a device, a pipe) is written to, never
        // replaced.
        if (!S_ISREG(old.st_mode))
            return SaveInPlace(target, text, calls.Write);
        // A file the user may not write stays as it is, even where the folder
        // would let us put a new one in its place.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            return errno;
        // A new file would leave the other names with the old text.
        if (old.st_nlink > 1)
            return SaveInPlace(target, text, calls.Write);
    }

    std::string temporary = TemporaryPattern(target);
    const int fd = calls.CreateTemporary ? calls.CreateTemporary(temporary.data())
                                         : ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // Only a folder that refuses new files leaves the way through the
        // file itself; any other failure (no space, a quota, no descriptor)
        // would strike the write in place as well, after it cut the file.
        if (exists && (error == EACCES || error == EPERM))
            return SaveInPlace(target, text, calls.Write);
        return error;
    }
    if (exists && !TakeOwnerAndMode(fd, old)) {
        // A file of another owner or group than ours keeps them only when
        // written in place.
        ::close(fd);
        ::unlink(temporary.c_str());
        return SaveInPlace(target, text, calls.Write);
    }

    int error = WriteAll(fd, text, calls.Write);
    if (error == 0 && !exists && ::fchmod(fd, NewFileMode()) != 0)
        error = errno;
    if (error == 0)
        error = Sync(fd);
    const int closeError = Close(fd);
    if (error == 0)
        error = closeError;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }
    SyncFolder(FolderOf(target));
    return 0;
}

namespace vemo {

EFileSave::EFileSave(std::string reason, int error) : Exception(std::move(reason)), Error(error) {}

void SaveFileAtomically(const std::string& path, std::string_view text) {
    if (const int error = FileSave(path, text); error != 0)
        throw EFileSave(std::strerror(error), error);
}

} // namespace vemo
