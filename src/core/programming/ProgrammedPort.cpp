#include "programming/ProgrammedPort.h"

#include "platform/FileSave.h"
#include "platform/ReadFile.h"
#include "platform/UniqueFd.h"
#include "programming/PortRecord.h"
#include "usb/UsbIo.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vemo {

namespace {

constexpr const char* FolderName = "vemo";
constexpr const char* RecordName = "adapter-port";

// The record's folder, open, or why it is not used.
struct Folder {
    UniqueFd Fd;
    std::string Problem; // empty when Fd is open
};

Folder Refused(const std::filesystem::path& path, const std::string& why) {
    return {UniqueFd(), path.string() + " " + why};
}

Folder Failed(const std::filesystem::path& path, int error) {
    return {UniqueFd(), path.string() + ": " + std::strerror(error)};
}

// Opens name in base (a folder, or AT_FDCWD for an absolute name) as a folder
// that is the user's alone, never through a symbolic link at its own name.
Folder OpenOwnFolder(int base, const std::filesystem::path& path, const char* name) {
    UniqueFd fd(::openat(base, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        const int error = errno;
        struct stat entry {};
        if (error == ENOTDIR && ::fstatat(base, name, &entry, AT_SYMLINK_NOFOLLOW) == 0)
            return Refused(path, S_ISLNK(entry.st_mode) ? "is a symbolic link" : "is not a folder");
        return Failed(path, error);
    }
    struct stat folder {};
    if (::fstat(fd.Get(), &folder) != 0)
        return Failed(path, errno);
    if (folder.st_uid != ::geteuid())
        return Refused(path, "belongs to another user");
    if ((folder.st_mode & 077) != 0)
        return Refused(path, "is open to other users");
    return {std::move(fd), {}};
}

// The vemo folder in the runtime folder, made when make says so and it is
// missing. A Problem without a folder when no runtime folder is named.
Folder OpenRecordFolder(bool make) {
    const std::filesystem::path file = ProgrammedPortFile();
    if (file.empty())
        return {};
    const std::filesystem::path folder = file.parent_path(), runtime = folder.parent_path();
    Folder base = OpenOwnFolder(AT_FDCWD, runtime, runtime.c_str());
    if (!base.Fd)
        return base;
    if (make && ::mkdirat(base.Fd.Get(), FolderName, 0700) != 0 && errno != EEXIST)
        return Failed(folder, errno);
    return OpenOwnFolder(base.Fd.Get(), folder, FolderName);
}

} // namespace

std::filesystem::path ProgrammedPortFile() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/')
        return {};
    return std::filesystem::path(runtime) / FolderName / RecordName;
}

bool RecordProgrammedPort(const std::string& port, std::string* warning) noexcept {
    try {
        std::string problem;
        bool recorded = false;
        if (IsPortName(port)) {
            Folder folder = OpenRecordFolder(true);
            const std::filesystem::path file = ProgrammedPortFile();
            struct stat entry {};
            if (!folder.Fd) {
                problem = std::move(folder.Problem);
            } else if (::fstatat(folder.Fd.Get(), RecordName, &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                       S_ISLNK(entry.st_mode)) {
                // Not the user's doing, or not to be undone here: it stays.
                problem = file.string() + " is a symbolic link";
            } else {
                try {
                    // A new file renamed over the name: a link or file that
                    // appears there in the meantime is replaced, never
                    // written.
                    FileReplaceAt(folder.Fd.Get(), RecordName, port + "\n");
                    recorded = true;
                } catch (const Exception& e) {
                    if (e.Why() != Reason::File)
                        throw;
                    problem = file.string() + ": " + e.Message();
                }
            }
        }
        if (warning != nullptr)
            *warning = problem.empty() ? std::string() : "not recording the programmed port: " + problem;
        return recorded;
    } catch (...) {
        return false;
    }
}

std::optional<std::string> ProgrammedPort() {
    const Folder folder = OpenRecordFolder(false);
    if (!folder.Fd)
        return std::nullopt;
    const UniqueFd file(
        ::openat(folder.Fd.Get(), RecordName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat record {};
    if (!file || ::fstat(file.Get(), &record) != 0 || !S_ISREG(record.st_mode) ||
        record.st_uid != ::geteuid())
        return std::nullopt;
    return ReadPortRecord([&] { return ReadRegularFile(file.Get(), MaxPortRecordSize); });
}

} // namespace vemo
