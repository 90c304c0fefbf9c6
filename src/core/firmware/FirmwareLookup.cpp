/*
 * Decides which folders may hold a firmware file and which file of a given name is loaded.
 * FirmwareDirsOf builds the ordered folder list, FindFirmware walks it and notes the first match
 * without opening it, and LoadFound turns that result into a read or an error. TIntelHex::LoadFile
 * chains the last two, so a load follows the same rule as a bare lookup.
 */
#include "firmware/FirmwareLookup.h"

#include "firmware/IntelHex.h"
#include "platform/ExePath.h"
#include "platform/UserDirs.h"

#include <algorithm>

#include <system_error>

#ifndef VEMO_FIRMWARE_INSTALL_DIR
#define VEMO_FIRMWARE_INSTALL_DIR "/usr/local/share/vemo/firmware"
#endif

namespace vemo {

std::vector<std::filesystem::path> FirmwareLookup::Searched() const {
    if (!Found)
        return Folders;
    // FoundIn is an index, so the end lies one past it: a hit at index 1 of four folders gives the
    // first two.
    return {Folders.begin(), Folders.begin() + static_cast<std::ptrdiff_t>(FoundIn + 1)};
}

FirmwareLookup FindFirmware(const std::string& fileName, const std::vector<std::filesystem::path>& dirs) {
    FirmwareLookup lookup;
    lookup.FileName = fileName;
    for (const std::filesystem::path& dir : dirs.empty() ? DefaultFirmwareDirs() : dirs) {
        if (dir.empty())
            continue;
        lookup.Folders.push_back(dir);
        // No break here: folders after the hit are still listed in Folders, but no longer looked
        // in.
        if (lookup.Found)
            continue;
        const std::filesystem::path candidate = dir / fileName;
        std::error_code error;
        // Follows links, so a link whose target is gone counts as not found and the search goes
        // on.
        const std::filesystem::file_status status = std::filesystem::status(candidate, error);
        // A file we may not even look at still exists for the user: tell that
        // apart from a missing one.
        if (status.type() == std::filesystem::file_type::not_found)
            continue;
        lookup.Found = candidate;
        lookup.FoundIn = lookup.Folders.size() - 1;
        // Type none with an error means the look itself failed, for instance for lack of
        // permission on the folder; the name still ends the search, and no later folder's file is
        // taken instead.
        lookup.Unreadable = error && status.type() == std::filesystem::file_type::none;
    }
    return lookup;
}

void LoadFound(TIntelHex& reader, const FirmwareLookup& lookup) {
    if (!lookup.Found)
        throw EIntelHexNoFile(TIntelHex::NoFileMessage);
    if (lookup.Unreadable) {
        // Why the file could not even be looked at ("Permission denied").
        std::error_code error;
        (void)std::filesystem::status(*lookup.Found, error);
        throw EIntelHexCantOpenFile(TIntelHex::CantOpenMessage, error ? error.message() : std::string());
    }
    reader.LoadPath(*lookup.Found);
}

std::filesystem::path FirmwareDirUnder(const std::filesystem::path& dataDir) {
    // An empty data folder must stay empty: joined, it would become the relative path
    // vemo/firmware, which depends on the working directory.
    return dataDir.empty() ? std::filesystem::path() : dataDir / "vemo" / "firmware";
}

std::filesystem::path UserFirmwareDir() {
    return FirmwareDirUnder(UserDataDirsFromEnvironment().DataHome);
}

namespace {

// A folder as compared for repeats: "/usr/share/" and "/usr/./share" are
// "/usr/share".
std::filesystem::path Normal(const std::filesystem::path& dir) {
    std::filesystem::path normal = dir.lexically_normal();
    // Normalising keeps a trailing slash, so "/usr/share/" has an empty filename and its parent
    // path is "/usr/share". The root has no relative path and stays as it is.
    if (!normal.has_filename() && normal.has_relative_path())
        normal = normal.parent_path();
    return normal;
}

} // namespace

std::vector<std::filesystem::path> FirmwareDirsOf(const std::filesystem::path& exeDir, const UserDirs& user,
                                                  const std::filesystem::path& installDir) {
    std::vector<std::filesystem::path> dirs;
    std::vector<std::filesystem::path> seen;
    const auto add = [&](const std::filesystem::path& dir) {
        if (dir.empty())
            return;
        std::filesystem::path normal = Normal(dir);
        if (std::find(seen.begin(), seen.end(), normal) != seen.end())
            return;
        seen.push_back(std::move(normal));
        dirs.push_back(dir);
    };
    add(exeDir);
    add(FirmwareDirUnder(user.DataHome));
    for (const std::filesystem::path& data : user.DataDirs)
        add(FirmwareDirUnder(data));
    add(installDir);
    return dirs;
}

std::filesystem::path InstalledFirmwareDir() {
    return VEMO_FIRMWARE_INSTALL_DIR;
}

std::vector<std::filesystem::path> DefaultFirmwareDirs() {
    return FirmwareDirsOf(ExecutableDirectory(), UserDataDirsFromEnvironment(), InstalledFirmwareDir());
}

} // namespace vemo

// The reader's own lookup of a bare name (declared with TIntelHex, kept here
// with the folders it searches).
void TIntelHex::LoadFile(const std::string& name, const std::vector<std::filesystem::path>& dirs) {
    vemo::LoadFound(*this, vemo::FindFirmware(name, dirs));
}
