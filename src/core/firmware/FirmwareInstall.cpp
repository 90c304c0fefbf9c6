#include "firmware/FirmwareInstall.h"

#include "firmware/FirmwareChoice.h"
#include "firmware/FirmwareLookup.h"
#include "platform/FileSave.h"
#include "platform/ReadFile.h"
#include "platform/ShownText.h"

#include <cerrno>
#include <system_error>
#include <utility>

namespace vemo {

namespace fs = std::filesystem;

namespace {

std::string RefusalMessage(const std::string& problem, const fs::path& file, const std::string& explanation) {
    return problem + ": " + Shortened(file.string()) +
           (explanation.empty() ? std::string() : ": " + explanation);
}

// Runs body with a failure of the file system calls passed on as an
// Exception of reason File, its text as the library gives it.
template <typename Body> auto FileCalls(Body body) {
    try {
        return body();
    } catch (const fs::filesystem_error& error) {
        throw Exception(error.what(), Reason::File);
    }
}

// Makes folder and the folders on the way that are missing.
void MakeFolder(const fs::path& folder) {
    const fs::path dataHome = folder.parent_path().parent_path();
    std::vector<fs::path> missing;
    std::error_code error;
    for (fs::path at = folder; !at.empty() && !fs::exists(fs::symlink_status(at, error));
         at = at.parent_path()) {
        missing.push_back(at);
        if (at == at.parent_path())
            break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        fs::create_directory(*it);
        const bool own = it->lexically_relative(dataHome).string().rfind("..", 0) != 0 && *it != dataHome;
        fs::permissions(*it, own ? fs::perms(0755) : fs::perms(0700), fs::perm_options::replace);
    }
}

// What holds a name when it is no file a copy may replace: "a folder",
// "a FIFO", ...; empty for a regular file, a symbolic link or nothing.
const char* InTheWay(fs::file_type type) {
    switch (type) {
    case fs::file_type::directory:
        return "a folder";
    case fs::file_type::fifo:
        return "a FIFO";
    case fs::file_type::socket:
        return "a socket";
    case fs::file_type::block:
        return "a block device";
    case fs::file_type::character:
        return "a character device";
    case fs::file_type::none:
    case fs::file_type::not_found:
    case fs::file_type::regular:
    case fs::file_type::symlink:
        return "";
    default:
        return "something else";
    }
}

} // namespace

// The base class is built before the members, so RefusalMessage sees the arguments before they are
// moved from.
EFirmwareRefused::EFirmwareRefused(std::string problem, fs::path file, std::string explanation)
    : Exception(RefusalMessage(problem, file, explanation), Reason::Firmware), Problem(std::move(problem)),
      File(std::move(file)), Explanation(std::move(explanation)) {}

FirmwareSource ReadFirmwareSource(const fs::path& source) {
    FirmwareSource read;
    read.Source = source;
    try {
        read.Text = ReadRegularFile(source);
    } catch (const EFileRead& error) {
        // ENOTDIR means that a part of the path is not a folder, so the file is as absent as with
        // ENOENT.
        const bool missing = error.Error == ENOENT || error.Error == ENOTDIR;
        throw EFirmwareRefused(missing ? TIntelHex::NoFileMessage : TIntelHex::CantOpenMessage, source,
                               error.what());
    }
    read.Check = CheckFirmwareText(source, read.Text);
    if (!read.Check.Ok())
        throw EFirmwareRefused(read.Check.Error, source, read.Check.Explanation);
    return read;
}

fs::path UserFirmwareFolder() {
    fs::path folder = UserFirmwareDir();
    if (folder.empty())
        throw Exception("No home directory for the firmware folder: set HOME or XDG_DATA_HOME", Reason::File);
    return folder;
}

fs::path MakeUserFirmwareFolder() {
    const fs::path folder = UserFirmwareFolder();
    FileCalls([&folder] { MakeFolder(folder); });
    return folder;
}

void CheckFirmwareTarget(const FirmwareSource& source, const std::string& choice, const fs::path& folder) {
    const fs::path target = folder / FirmwareFileName(choice);
    // Looked at, never opened: a FIFO opened for writing would wait for a
    // reader.
    std::error_code error;
    const fs::file_status status = fs::symlink_status(target, error);
    if (const std::string what = InTheWay(status.type()); !what.empty())
        throw Exception("Cannot add " + source.Source.string() + ": " + target.string() + " is " + what +
                            ", not a file",
                        Reason::Firmware);
}

FirmwareAdded InstallFirmware(const FirmwareSource& source, const std::string& choice, const fs::path& folder,
                              const std::vector<fs::path>& dirs) {
    CheckFirmwareTarget(source, choice, folder);
    FirmwareAdded added;
    added.Target = folder / FirmwareFileName(choice);
    // A link there is the user's own and is replaced, never the file it
    // leads to.
    FileCalls([&added] {
        if (fs::is_symlink(fs::symlink_status(added.Target)))
            fs::remove(added.Target);
    });
    FileSave(added.Target.string(), source.Text);
    added.Line = "Added " + Shortened(source.Source.string()) + " for " + ChoiceName(choice) + " as " +
                 Shortened(added.Target.string()) + " (" + std::to_string(source.Check.Image.RecordCount()) +
                 " records, " + std::to_string(source.Check.Bytes) + " bytes)";
    const FirmwareLookup now = FindFirmware(FirmwareFileName(choice), dirs);
    if (now.Found && *now.Found != added.Target)
        added.Note = "note: a run loads " + Shortened(now.Found->string()) + ", which comes first";
    return added;
}

} // namespace vemo
