#include "settings/Filesave.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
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

// Makes the rename itself durable; a folder that cannot be synchronised
// changes nothing about the save having succeeded.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Creates a new file beside target, named target plus a suffix that no other
// file has; returns its descriptor or -1 with errno set.
int CreateTemporary(const std::string& target, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The fallback for a folder that takes no new file. noTemporary is the
// reason the temporary file failed; it is the one reported when the target
// does not exist either.
int SaveInPlace(const std::string& target, std::string_view text, const FileWriter& writer, int noTemporary) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? noTemporary : errno;
    int error = WriteAll(fd, text, writer);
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

int FileSave(const std::string& fileName, std::string_view text, const FileWriter& writer) {
    const std::string target = TargetOf(fileName);
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        return EISDIR;
    // Anything but a regular file (a device, a pipe) is written to, never
    // replaced.
    if (exists && !S_ISREG(old.st_mode))
        return SaveInPlace(target, text, writer, ENOENT);

    std::string temporary;
    const int fd = CreateTemporary(target, temporary);
    if (fd < 0)
        return SaveInPlace(target, text, writer, errno);

    int error = WriteAll(fd, text, writer);
    // Owner and permission bits of the old file, as far as we may set them;
    // failing to is no reason to lose the save.
    if (error == 0 && exists) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // the new file stays ours
        }
        ::fchmod(fd, old.st_mode & 0777);
    }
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
