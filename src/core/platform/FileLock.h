#pragma once

#include "platform/Exception.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace vemo {

// A lock file or its folder cannot be used safely.
class ELock : public Exception {
public:
    using Exception::Exception;
};

// An exclusive advisory lock (flock) on one file, held from a successful
// Acquire until Release or destruction. Two FileLocks on the same file exclude
// each other, in one process as well as in two. The lock goes with the open
// file, so a process that dies releases it.
class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens path (made with mode 0600 when missing; never through a symbolic
    // link) and waits up to timeout for the lock. True when it is held; false
    // when another holder kept it the whole time. Raises ELock when the file
    // cannot be opened or is not a regular file. Releases a lock held before.
    bool Acquire(const std::filesystem::path& path, std::chrono::milliseconds timeout);
    void Release();
    bool Held() const { return Fd_ >= 0; }

private:
    int Fd_ = -1;
};

// The folder for this user's lock files: $XDG_RUNTIME_DIR/vemo, or else
// vemo-<uid> in the shared temporary folder (/tmp; tests name another, so as
// not to touch the user's real one). Made with mode 0700 when missing; taken
// only when it is a real directory owned by this user that nobody else may
// enter. Raises ELock when neither is usable.
std::filesystem::path LockFolder(const std::filesystem::path& sharedTemp = "/tmp");

// The lock file for the adapter at a port ("1-1.4") in folder (empty: the
// LockFolder()). Raises ELock for a name that is not a port.
std::filesystem::path AdapterLockPath(const std::string& port, const std::filesystem::path& folder = {});

} // namespace vemo
