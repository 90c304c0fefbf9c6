#pragma once

#include "error/Exception.h"
#include "firmware/FirmwareCheck.h"
#include "firmware/FirmwareChoice.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Adding a firmware image to the user's own folder, which the search takes
// after the executable's folder and before the system's data folders: the
// file is read and checked with the reader first, then copied atomically.
namespace vemo {

// A firmware file that is not added: it is not there, cannot be read, or the
// reader refuses it. The message names the file and says why:
//   "Firmware file has no valid structure: /a/x.hex: line 12: checksum 0x3C, expected 0x3D"
//   "Firmware file not found: /a/x.hex: No such file or directory"
// The reason is Firmware.
class EFirmwareRefused : public Exception {
public:
    EFirmwareRefused(std::string problem, std::filesystem::path file, std::string explanation);

    std::string Problem; // the reader's own text: "Firmware file has no valid structure"
    std::filesystem::path File;
    std::string Explanation; // why, where known: "line 12: checksum 0x3C, expected 0x3D"
};

// A firmware file read whole and checked, ready to be copied.
struct FirmwareSource {
    std::filesystem::path Source; // as given
    std::string Text;
    FirmwareCheck Check; // reads cleanly
};

// Reads the regular file at source and checks it with the reader; throws
// EFirmwareRefused when it is missing, cannot be read or is broken.
FirmwareSource ReadFirmwareSource(const std::filesystem::path& source);

// The user's own firmware folder (UserFirmwareDir), or Exception (reason
// File) "No home directory for the firmware folder: set HOME or
// XDG_DATA_HOME".
std::filesystem::path UserFirmwareFolder();

// UserFirmwareFolder, made with the folders on the way that are missing:
// those of the data home (XDG_DATA_HOME and above) private, 0700, as the base
// directory rules ask; the program's own below it 0755. A folder that cannot
// be made fails with Exception (reason File).
std::filesystem::path MakeUserFirmwareFolder();

// What InstallFirmware did.
struct FirmwareAdded {
    std::filesystem::path Target; // the copy
    // "Added <source> for <choice> as <target> (12 records, 190 bytes)"
    std::string Line;
    // "note: a run loads <path>, which comes first", when the search finds
    // another file of that name first; else empty.
    std::string Note;
};

// Whether source's copy for choice may take its name in folder: a regular
// file, a symbolic link or nothing there. Anything else (a folder, a FIFO, a
// socket, a device) throws Exception, reason Firmware, "Cannot add <source>:
// <folder>/vemo2.hex is a folder, not a file" ("... is a FIFO, not a file").
// The name is only looked at, never opened.
void CheckFirmwareTarget(const FirmwareSource& source, const std::string& choice,
                         const std::filesystem::path& folder);

// Copies source's text atomically (FileSave) into folder as the file choice
// takes (FirmwareFileName). A symbolic link of that name is the user's own
// and is replaced, never the file it leads to. Note tells whether a run
// searching dirs (empty: the default folders) loads the copy. Something
// other than a file in the way throws as CheckFirmwareTarget does; a failed
// copy throws EFileSave, or Exception with reason File.
FirmwareAdded InstallFirmware(const FirmwareSource& source, const std::string& choice,
                              const std::filesystem::path& folder,
                              const std::vector<std::filesystem::path>& dirs);

} // namespace vemo
