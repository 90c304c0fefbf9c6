// The atomic save on Windows: the text goes to a new file beside the old one,
// is flushed, and takes the old one's place in one step, ReplaceFileW for a
// file that exists (which keeps its security descriptor, attributes and
// streams), MoveFileExW for a new one or one that another save took away.
#include "platform/FileSave.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <io.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <windows.h>

namespace vemo {

namespace {

namespace fs = std::filesystem;

int ErrnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    default:
        return EIO;
    }
}

[[noreturn]] void Fail(int error) {
    throw EFileSave(std::strerror(error), error);
}

// ".vemo-<pid>-" and six random letters, in the folder of target.
fs::path TemporaryName(const fs::path& target) {
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> pick(0, sizeof Letters - 2);
    std::string name = ".vemo-" + std::to_string(GetCurrentProcessId()) + "-";
    for (int i = 0; i < 6; ++i)
        name += Letters[pick(random)];
    return target.parent_path() / name;
}

// The temporary file, removed unless it was put in the old one's place.
struct Temporary {
    fs::path Path;
    int Fd = -1;
    bool Placed = false;
    ~Temporary() {
        if (Fd >= 0)
            _close(Fd);
        if (!Placed && !Path.empty())
            DeleteFileW(Path.c_str());
    }
};

void WriteAll(int fd, std::string_view text, const FileCalls& calls) {
    std::size_t written = 0;
    while (written < text.size()) {
        const std::size_t size = text.size() - written;
        const long n = calls.Write ? calls.Write(fd, text.data() + written, size)
                                   : _write(fd, text.data() + written, static_cast<unsigned>(size));
        if (n < 0)
            Fail(errno);
        if (n == 0)
            Fail(EIO);
        written += static_cast<std::size_t>(n);
    }
}

// Puts temporary in target's place. Another save of the same file may be
// replacing it at the same moment: ReplaceFileW then finds the old file gone
// (ERROR_FILE_NOT_FOUND) and the new one takes the place with MoveFileExW,
// or finds it held for a moment (a sharing violation, or access denied while
// the other's replace is under way), and tries again for up to 0.1 s. The
// last save to finish is the file's text, as a rename gives on Linux.
DWORD PutInPlace(const fs::path& target, const fs::path& temporary, bool exists) {
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (attempt > 0)
            Sleep(2);
        const BOOL placed = exists ? ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                                  REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                                   : MoveFileExW(temporary.c_str(), target.c_str(),
                                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (placed)
            return ERROR_SUCCESS;
        error = GetLastError();
        if (exists && error == ERROR_FILE_NOT_FOUND && fs::exists(temporary))
            exists = false; // the old file went: the new one takes its place as a new file
        else if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED &&
                 error != ERROR_UNABLE_TO_REMOVE_REPLACED)
            return error;
    }
    return error;
}

} // namespace

EFileSave::EFileSave(std::string reason, int error)
    : Exception(std::move(reason), Reason::File), Error(error) {}

} // namespace vemo

void FileSave(const std::string& fileName, std::string_view text, const FileCalls& calls) {
    using vemo::Fail;
    const vemo::fs::path target = vemo::fs::absolute(vemo::fs::path(fileName));
    std::error_code error;
    const vemo::fs::file_status status = vemo::fs::status(target, error);
    if (vemo::fs::is_directory(status))
        Fail(EISDIR);
    const bool exists = vemo::fs::exists(status);
    if (exists && !vemo::fs::is_regular_file(status))
        Fail(EINVAL);

    vemo::Temporary temporary;
    for (int attempt = 0; temporary.Fd < 0; ++attempt) {
        const vemo::fs::path name = vemo::TemporaryName(target);
        temporary.Fd = _wopen(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                              _S_IREAD | _S_IWRITE);
        if (temporary.Fd < 0 && (errno != EEXIST || attempt == 100))
            Fail(errno);
        if (temporary.Fd >= 0)
            temporary.Path = name;
    }
    vemo::WriteAll(temporary.Fd, text, calls);
    if (_commit(temporary.Fd) != 0)
        Fail(errno);
    const int fd = temporary.Fd;
    temporary.Fd = -1;
    if (_close(fd) != 0)
        Fail(errno);

    if (const DWORD failed = vemo::PutInPlace(target, temporary.Path, exists); failed != ERROR_SUCCESS)
        Fail(vemo::ErrnoOf(failed));
    temporary.Placed = true;
}
