#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class TIntelHex;

namespace vemo {

struct UserDirs;

// Where a firmware file of a bare name was looked for, and found.
struct FirmwareLookup {
    std::string FileName; // the bare name looked up, "vemo2_1.hex"
    // The folders of the search, in order, empty entries left out. The search
    // looks in them up to the one it finds the name in.
    std::vector<std::filesystem::path> Folders;
    // The first folder's file of that name that exists at all: a name there
    // that cannot even be looked at counts as existing (Unreadable).
    std::optional<std::filesystem::path> Found;
    std::size_t FoundIn = 0; // Found's folder in Folders
    bool Unreadable = false; // Found could not be looked at: reading it fails

    // The folders the search looked in: up to Found's, or all when it found
    // nothing.
    std::vector<std::filesystem::path> Searched() const;
};

// The search for a firmware file: fileName in each of dirs, in order (empty
// entries passed over); the first folder in which the name exists is the one.
// An empty dirs means DefaultFirmwareDirs(). Reads nothing.
FirmwareLookup FindFirmware(const std::string& fileName, const std::vector<std::filesystem::path>& dirs);

// Reads the file that lookup found into reader (TIntelHex::LoadPath):
// EIntelHexNoFile when it found none, EIntelHexCantOpenFile when the one it
// found could not be looked at, else what LoadPath raises.
void LoadFound(TIntelHex& reader, const FirmwareLookup& lookup);

// The folder under a data folder that holds firmware files: <data>/vemo/firmware.
std::filesystem::path FirmwareDirUnder(const std::filesystem::path& dataDir);

// The user's own firmware folder, where `vemoctl firmware add` copies the
// images: vemo/firmware under $XDG_DATA_HOME (default ~/.local/share).
// Empty when there is neither a home directory nor XDG_DATA_HOME.
std::filesystem::path UserFirmwareDir();

// The firmware search of these parts, in order: exeDir, the user's folder
// (vemo/firmware under user.DataHome), vemo/firmware under each of
// user.DataDirs, then installDir. Empty parts are left out, and a folder that
// came before (compared after lexical normalisation) is not repeated.
std::vector<std::filesystem::path> FirmwareDirsOf(const std::filesystem::path& exeDir, const UserDirs& user,
                                                  const std::filesystem::path& installDir);

// The installed firmware folder the program was built for
// (<prefix>/share/vemo/firmware).
std::filesystem::path InstalledFirmwareDir();

// FirmwareDirsOf the running executable's directory, the process
// environment's data folders (UserDataDirsFromEnvironment) and
// InstalledFirmwareDir(): the folders a run searches.
std::vector<std::filesystem::path> DefaultFirmwareDirs();

} // namespace vemo
