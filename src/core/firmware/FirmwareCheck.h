#pragma once

#include "firmware/IntelHex.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemo {

// The adapter's parameter area, from the first axis table to the controller
// type byte, both ends included. Firmware written over it would replace the
// parameters the run has just written.
struct AddressRange {
    std::uint32_t First = 0;
    std::uint32_t Last = 0; // included
};
AddressRange ParameterArea(); // AdapterMap::ParameterAreaFirst..ParameterAreaLast

// What a run would load for one firmware choice, and whether it reads cleanly.
struct FirmwareCheck {
    std::string Choice;                          // the firmware combo's text; empty for the default choice
    std::string FileName;                        // the bare name looked up ("vemo2_1.hex"), or the path given
    std::vector<std::filesystem::path> Searched; // the folders looked in, in order
    std::optional<std::filesystem::path> Path;   // the file found; empty: none
    std::string Error;                           // the reader's message; empty when it reads cleanly
    std::string Explanation;                     // why, where known: "line 12: checksum 0x3C, expected 0x3D"
    bool NotFound = false;
    TIntelHex Image; // its records, when it reads cleanly

    std::size_t Bytes = 0;
    std::uint32_t Lowest = 0;  // first address written
    std::uint32_t Highest = 0; // last address written, included
    // The records that write into ParameterArea(), by position.
    std::vector<std::size_t> ParameterOverlaps;
    // The records that write CPUCS (AdapterMap::Cpucs), which holds the 8051
    // in reset while the image goes in: such a record lets it run before the
    // image is whole.
    std::vector<std::size_t> CpucsOverlaps;

    bool Ok() const { return Error.empty(); }
    // The folder the file was found in.
    std::filesystem::path Folder() const { return Path ? Path->parent_path() : std::filesystem::path{}; }
    // The reader's message with the file it concerns:
    //   "Firmware file not found: vemo2_1.hex (looked in /a, /b)"
    //   "Firmware file has no valid structure: /a/vemo2_1.hex: line 12: checksum 0x3C, expected 0x3D"
    //   "Can't open firmware file: /a/vemo2_1.hex: Permission denied"
    std::string Message() const;
    // "warning: vemo2.hex writes into the parameter area 0x1700-0x1B20 (record 3 at 0x1A00, ...)"
    std::string OverlapWarning() const;
    // "warning: vemo2.hex writes CPUCS 0x7F92 (record 9), ..."; empty when no record does.
    std::string CpucsWarning() const;
    // Both warnings that apply, the parameter area's first, then CPUCS's;
    // none when no record writes either.
    std::vector<std::string> Warnings() const;
};

// The file a run with the firmware combo's text choice loads, found in dirs
// (empty: the default directories)
// by the reader's own rule (the first folder in which the name exists), read
// and measured.
FirmwareCheck CheckFirmwareChoice(const std::string& choice, const std::vector<std::filesystem::path>& dirs);

// The same for a file named by its path.
FirmwareCheck CheckFirmwareFile(const std::filesystem::path& path);

// The same for text, the content of the file at path, read already.
FirmwareCheck CheckFirmwareText(const std::filesystem::path& path, std::string_view text);

// A firmware choice as messages name it: "default" for the empty text, else
// the text in double quotes.
std::string ChoiceName(const std::string& choice);

} // namespace vemo
