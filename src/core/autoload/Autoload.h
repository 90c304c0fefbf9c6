#pragma once

#include "error/Exception.h"
#include "platform/UserDirs.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Automatic programming: when an adapter's chip is plugged in, udev asks the
// service manager of every logged-in user for vemo-autoload@<port>.service
// (60-vemo.rules); the unit runs only for a user who has an autoload file,
// <config home>/vemo/autoload.cfg, and programs the adapter at that port
// with it ("vemoctl program --device <port> --wait <file>").
//
// The autoload file is a settings file. It may be limited to one port by a
// comment line that the settings reader skips:
//
//   ; autoload-device: 1-1.4
//
// A run on any other port then does nothing (see PortSkipMessage). Without
// that line every unprogrammed chip with a loader ID counts as an adapter.

namespace vemo {

inline constexpr const char* UdevRuleName = "60-vemo.rules";
inline constexpr const char* AutoloadUnitName = "vemo-autoload@.service";
inline constexpr std::string_view AutoloadDeviceKey = "; autoload-device: ";

// <config home>/vemo/autoload.cfg, the file the unit looks for
// (%E/vemo/autoload.cfg).
std::filesystem::path AutoloadFile(const UserDirs& dirs);

// Where udev reads rules and the user's service manager reads units, in the
// order in which a file of the same name in one hides those in the next.
struct AutoloadSearchDirs {
    std::vector<std::filesystem::path> UdevRules;
    std::vector<std::filesystem::path> UserUnits;
};
// The system's places: /etc, /run, /usr/local/lib, /usr/lib and /lib for
// udev; the user's configuration, runtime and data folders, /etc, /run, the
// data folders, /usr/local/lib and /usr/lib for the units; each list with
// the directory pkg-config named at build time, if it is not there already.
AutoloadSearchDirs SystemSearchDirs(const UserDirs& dirs);

// The port of the text's autoload-device line, if it has one.
std::optional<std::string> AutoloadDeviceOf(std::string_view settingsText);

// What a programming run of settingsFile (with text settingsText) on the
// adapter at port ("1-1.4") is to say instead of programming when the file
// is limited to another port; nothing when the run goes ahead.
std::optional<std::string> PortSkipMessage(const std::string& settingsFile, std::string_view settingsText,
                                           std::string_view port);

// Makes settingsFile the autoload file, limited to device when one is given:
// a port ("1-1.4", as the unit's instance and `vemoctl list` name it) or a
// sysfs path ending in one; not a usbfs node, whose number changes with
// every plug-in. Without settingsFile the present autoload file keeps its
// settings, and its port unless device names another. A settings file named
// is taken with the port device names, or for any port. The settings must read to their end and hold at least
// one setting; the file is saved whole or not at all (FileSave). Throws
// Exception with reason Settings (unreadable, stops early, holds no settings),
// Usage (bad port name, no autoload file to keep) or
// File (the folder or the file could not be made or saved); the old autoload
// file stays as it was then. Returns the notes of the load, as
// SettingsNoteMessage words them: the lines of the file taken that the load
// skips or applies other than as written, by that file's name and its own
// line numbers (the autoload file's lines come after a heading of its own).
std::vector<std::string> EnableAutoload(const std::filesystem::path& autoloadFile,
                                        const std::optional<std::string>& settingsFile,
                                        const std::optional<std::string>& device);

// Removes the autoload file: a regular file or a symbolic link (not what it
// points to). Returns false when there was none. Throws Exception (reason
// File) when it cannot be removed, or when something else has the name (a
// folder), which is left alone.
bool DisableAutoload(const std::filesystem::path& autoloadFile);

// A rule or unit file as the reader of its directories sees it.
struct FoundFile {
    enum class State { Missing, Masked, Present };
    State Is = State::Missing;
    std::filesystem::path Path; // the one that counts; empty when missing
};

// What happens on the next plug-in.
struct AutoloadStatus {
    std::filesystem::path File;
    bool Enabled = false;               // the autoload file exists
    std::string Problem;                // why the file would not program, empty when it would
    std::optional<std::string> Device;  // the port it is limited to
    int FirmwareIndex = 0;              // FW= of the file: 0 "Sliders", 1 "2nd Joystick", -1 neither
    std::string FirmwareChoice;         // the firmware entry's text ("" for -1)
    std::string FirmwareFile;           // the image it takes, "vemo2_1.hex" ...
    std::filesystem::path FirmwarePath; // where it is found; empty when in none of FirmwareDirs
    std::string FirmwareProblem;        // the reader's message when it is missing or unreadable
    std::vector<std::filesystem::path> FirmwareDirs;
    FoundFile Rule;
    bool RuleStartsUnit = false; // the rule that counts asks for the unit
    FoundFile Unit;
    AutoloadSearchDirs Searched;

    // Everything is in place for the next plug-in to program an adapter.
    bool Ready() const;
};

// The state of autoloadFile and of the rule and unit in dirs; the firmware
// image is looked for in firmwareDirs (empty: DefaultFirmwareDirs()), in
// order, and read. Throws nothing.
AutoloadStatus GetAutoloadStatus(const std::filesystem::path& autoloadFile, const AutoloadSearchDirs& dirs,
                                 const std::vector<std::filesystem::path>& firmwareDirs);

// One sentence: what the next plug-in of an adapter does, or why nothing.
std::string NextPlugIn(const AutoloadStatus& status);

} // namespace vemo
