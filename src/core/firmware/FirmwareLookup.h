#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class TIntelHex;

namespace vemo {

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

// The running executable's directory, then the installed firmware directory
// (<prefix>/share/vemo/firmware).
std::vector<std::filesystem::path> DefaultFirmwareDirs();

} // namespace vemo
