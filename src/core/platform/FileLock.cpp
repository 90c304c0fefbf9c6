/*
 * Serialises work on an adapter through a lock file. AdapterLockPath turns a port into a file
 * path, calling LockFolder when no folder is given, and Acquire opens that path and polls for the
 * lock. The open descriptor is the lock: Fd_ is set only once flock has succeeded, and closing it
 * gives the lock up. Unusable paths raise ELock, while a lock that stays busy is just a false
 * result.
 */
#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace vemo {

namespace {

constexpr auto RetryInterval = std::chrono::milliseconds(20);

std::string Reason(int error) {
    return std::strerror(error);
}

// Makes folder (0700) when missing. "" when it is a directory of ours that
// nobody else may enter, otherwise why not.
std::string PrivateFolder(const std::filesystem::path& folder) {
    // An existing entry is no error here, but it still has to pass the checks below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return Reason(errno);
    struct stat info {};
    // lstat does not follow a symbolic link, so a link to a directory is refused as well.
    if (::lstat(folder.c_str(), &info) != 0)
        return Reason(errno);
    if (!S_ISDIR(info.st_mode))
        return "not a directory";
    if (info.st_uid != ::geteuid())
        return "owned by another user";
    // Ours, so nobody else can have swapped it since: close it to others.
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return "open to other users";
    return "";
}

} // namespace

FileLock::~FileLock() {
    Release();
}

FileLock::FileLock(FileLock&& other) noexcept : Fd_(other.Fd_) {
    // Leaves other empty, or its destructor would close the descriptor and drop the lock.
    other.Fd_ = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        Release();
        Fd_ = other.Fd_;
        other.Fd_ = -1;
    }
    return *this;
}

bool FileLock::Acquire(const std::filesystem::path& path, std::chrono::milliseconds timeout) {
    // Must come first: flock treats a second open of the same file as a rival, so we would wait
    // for ourselves. After a timeout or an exception nothing is held.
    Release();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        throw ELock("Cannot open the lock file " + path.string() + ": " + Reason(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw ELock("The lock file " + path.string() + " is not a regular file");
    }

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Tries before looking at the clock, so a zero timeout still gets one attempt. With 50 ms the
    // tries fall at about 0, 20, 40 and 50 ms, the last sleep being cut to 10.
    while (true) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            Fd_ = fd;
            return true;
        }
        // Saved because close may overwrite errno.
        const int error = errno;
        if (error != EWOULDBLOCK && error != EINTR) {
            ::close(fd);
            throw ELock("Cannot lock " + path.string() + ": " + Reason(error));
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(RetryInterval, deadline - now));
    }
    ::close(fd);
    return false;
}

void FileLock::Release() {
    if (Fd_ >= 0) {
        ::close(Fd_); // drops the lock with the file
        Fd_ = -1;
    }
}

std::filesystem::path LockFolder(const std::filesystem::path& sharedTemp) {
    std::string problems;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        const std::filesystem::path folder = std::filesystem::path(runtime) / "vemo";
        const std::string problem = PrivateFolder(folder);
        if (problem.empty())
            return folder;
        // Kept so that the final message explains both refusals.
        problems = folder.string() + ": " + problem + "; ";
    }
    const std::filesystem::path folder = sharedTemp / ("vemo-" + std::to_string(::geteuid()));
    const std::string problem = PrivateFolder(folder);
    if (problem.empty())
        return folder;
    throw ELock("No private folder for the adapter locks (" + problems + folder.string() + ": " + problem +
                ")");
}

std::filesystem::path AdapterLockPath(const std::string& port, const std::filesystem::path& folder) {
    // Digits, '-' and '.' only: the name can never leave the folder.
    if (port.empty() || port.find_first_not_of("0123456789-.") != std::string::npos || port[0] == '.')
        throw ELock("No lock for the adapter at \"" + port + "\"");
    return (folder.empty() ? LockFolder() : folder) / (port + ".lock");
}

} // namespace vemo
