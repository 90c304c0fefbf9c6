#include "firmware/FirmwareLookup.h"

#include "firmware/IntelHex.h"
#include "platform/ExePath.h"

#include <system_error>

#ifndef VEMO_FIRMWARE_INSTALL_DIR
#define VEMO_FIRMWARE_INSTALL_DIR "/usr/local/share/vemo/firmware"
#endif

namespace vemo {

std::vector<std::filesystem::path> FirmwareLookup::Searched() const {
    if (!Found)
        return Folders;
    return {Folders.begin(), Folders.begin() + static_cast<std::ptrdiff_t>(FoundIn + 1)};
}

FirmwareLookup FindFirmware(const std::string& fileName, const std::vector<std::filesystem::path>& dirs) {
    FirmwareLookup lookup;
    lookup.FileName = fileName;
    for (const std::filesystem::path& dir : dirs.empty() ? DefaultFirmwareDirs() : dirs) {
        if (dir.empty())
            continue;
        lookup.Folders.push_back(dir);
        if (lookup.Found)
            continue;
        const std::filesystem::path candidate = dir / fileName;
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(candidate, error);
        // A file we may not even look at still exists for the user: tell that
        // apart from a missing one.
        if (status.type() == std::filesystem::file_type::not_found)
            continue;
        lookup.Found = candidate;
        lookup.FoundIn = lookup.Folders.size() - 1;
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

std::vector<std::filesystem::path> DefaultFirmwareDirs() {
    std::vector<std::filesystem::path> dirs;
    if (std::filesystem::path exeDir = ExecutableDirectory(); !exeDir.empty())
        dirs.push_back(std::move(exeDir));
    dirs.emplace_back(VEMO_FIRMWARE_INSTALL_DIR);
    return dirs;
}

} // namespace vemo
