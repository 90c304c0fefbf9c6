/*
 * Keeps the autoload file and works out what the next plug-in of an adapter would do.
 * EnableAutoload reads a settings source, checks it by loading it, and saves it under a heading
 * and an optional port line. AutoloadDeviceOf reads that port line back, for PortSkipMessage, for
 * the status and for an enable that keeps the present port. GetAutoloadStatus gathers the file,
 * the firmware, the udev rule and the user unit into one AutoloadStatus, which Ready and
 * NextPlugIn judge without going to the disk again. No state is held between calls except the
 * files themselves.
 */
#include "autoload/Autoload.h"

#include "firmware/FirmwareChoice.h"
#include "firmware/FirmwareLookup.h"
#include "firmware/IntelHex.h"
#include "parameters/ParameterSet.h"
#include "platform/FileSave.h"
#include "platform/ReadFile.h"
#include "platform/ShownText.h"
#include "platform/TextLines.h"
#include "settings/Saveman.h"
#include "settings/SettingsLoad.h"
#include "usb/UsbIo.h"

#include <cerrno>
#include <system_error>
#include <variant>

#include <unistd.h>

// The directories that pkg-config named at build time; empty when it did not.
#ifndef VEMO_PKGCONFIG_UDEV_RULES_DIR
#define VEMO_PKGCONFIG_UDEV_RULES_DIR ""
#endif
#ifndef VEMO_PKGCONFIG_USER_UNIT_DIR
#define VEMO_PKGCONFIG_USER_UNIT_DIR ""
#endif

namespace vemo {
namespace {

namespace fs = std::filesystem;

// A file name in a message, cut when it is long.
std::string Quoted(const fs::path& path) {
    return QuotedShortened(path.string());
}

// Keeps the order of first mention, which decides in Find which file counts. The comparison is by
// spelling after normalising: "/a/./b" equals "/a/b", but a symbolic link and its target stay two
// entries.
void AddOnce(std::vector<fs::path>& dirs, const fs::path& dir) {
    if (dir.empty())
        return;
    const fs::path clean = dir.lexically_normal();
    for (const fs::path& known : dirs)
        if (known == clean)
            return;
    dirs.push_back(clean);
}

// Calls line(text) for every line of text, without its line end.
template <typename Visit> void ForEachLine(std::string_view text, Visit line) {
    while (!text.empty())
        line(vemo::TakeLine(text));
}

// The first line of every autoload file.
constexpr std::string_view Heading = "; Autoload settings of the VEMO configurator (vemoctl autoload)";

// The key must start in the first column and match byte for byte; a line shorter than the key
// compares unequal.
bool IsDeviceLine(std::string_view line) {
    return line.substr(0, AutoloadDeviceKey.size()) == AutoloadDeviceKey;
}

// The text without the lines that an enable adds (from an earlier enable of
// this file), line ends kept.
std::string WithoutOwnLines(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // The slice includes its '\n', so a kept line is copied unchanged. A last line without one
        // is taken whole, which also ends the loop.
        const std::string_view line = end == std::string_view::npos ? text : text.substr(0, end + 1);
        text.remove_prefix(line.size());
        std::string_view bare = line;
        // Compared without the line end, so lines ending in LF and in CR LF are both recognised.
        while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r'))
            bare.remove_suffix(1);
        // Each device line goes, not just the first: one left behind would limit the file again
        // after an enable for any port.
        if (!IsDeviceLine(bare) && bare != Heading)
            out += line;
    }
    return out;
}

// Two forms of masking count: a link to /dev/null and an empty file. A size that cannot be read
// comes back as the largest unsigned value, not 0, so such a file is not taken for masked.
bool IsMasked(const fs::path& path) {
    std::error_code error;
    if (fs::is_symlink(path, error) && fs::read_symlink(path, error) == "/dev/null")
        return true;
    return fs::is_regular_file(path, error) && fs::file_size(path, error) == 0;
}

// The first file of that name in dirs: the one the reader of dirs takes.
FoundFile Find(const std::vector<fs::path>& dirs, const char* name) {
    for (const fs::path& dir : dirs) {
        const fs::path path = dir / name;
        std::error_code error;
        // symlink_status looks at the name itself, so a link whose target is gone still counts and
        // hides the files of later directories.
        if (!fs::exists(fs::symlink_status(path, error)))
            continue;
        return {IsMasked(path) ? FoundFile::State::Masked : FoundFile::State::Present, path};
    }
    return {};
}

// A file that cannot be read counts as not holding the text; failures with another reason are
// passed on.
bool FileHolds(const fs::path& path, std::string_view text) {
    try {
        return ReadRegularFile(path).find(text) != std::string::npos;
    } catch (const Exception& e) {
        if (e.Why() != Reason::File)
            throw;
        return false;
    }
}

std::string DirList(const std::vector<fs::path>& dirs) {
    std::string out;
    for (const fs::path& dir : dirs) {
        if (!out.empty())
            out += ", ";
        out += Shortened(dir.string());
    }
    return out;
}

} // namespace

fs::path AutoloadFile(const UserDirs& dirs) {
    return dirs.ConfigHome / "vemo" / "autoload.cfg";
}

AutoloadSearchDirs SystemSearchDirs(const UserDirs& dirs) {
    AutoloadSearchDirs search;
    for (const char* dir : {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/local/lib/udev/rules.d",
                            "/usr/lib/udev/rules.d", "/lib/udev/rules.d", VEMO_PKGCONFIG_UDEV_RULES_DIR})
        AddOnce(search.UdevRules, dir);

    AddOnce(search.UserUnits, dirs.ConfigHome / "systemd" / "user");
    AddOnce(search.UserUnits, "/etc/systemd/user");
    // An empty base must be tested here: joined with the rest it would become the relative path
    // "systemd/user", which AddOnce does not drop.
    if (!dirs.RuntimeDir.empty())
        AddOnce(search.UserUnits, dirs.RuntimeDir / "systemd" / "user");
    AddOnce(search.UserUnits, "/run/systemd/user");
    if (!dirs.DataHome.empty())
        AddOnce(search.UserUnits, dirs.DataHome / "systemd" / "user");
    for (const fs::path& data : dirs.DataDirs)
        AddOnce(search.UserUnits, data / "systemd" / "user");
    for (const char* dir :
         {"/usr/local/lib/systemd/user", "/usr/lib/systemd/user", VEMO_PKGCONFIG_USER_UNIT_DIR})
        AddOnce(search.UserUnits, dir);
    return search;
}

std::optional<std::string> AutoloadDeviceOf(std::string_view settingsText) {
    std::optional<std::string> device;
    ForEachLine(settingsText, [&device](std::string_view line) {
        // The first device line wins; later ones are ignored.
        if (!device && IsDeviceLine(line)) {
            std::string_view port = line.substr(AutoloadDeviceKey.size());
            // Blanks at the end would make the port unequal to the one it is compared with: "1-1.4
            // " becomes "1-1.4". A key with nothing behind it yields an empty string, which is
            // still a limit, not the absence of one.
            while (!port.empty() && (port.back() == ' ' || port.back() == '\t'))
                port.remove_suffix(1);
            device = std::string(port);
        }
    });
    return device;
}

std::optional<std::string> PortSkipMessage(const std::string& settingsFile, std::string_view settingsText,
                                           std::string_view port) {
    const std::optional<std::string> chosen = AutoloadDeviceOf(settingsText);
    // Whole names are compared, so a file limited to 1-1 also skips a device at 1-1.4.
    if (!chosen || *chosen == port)
        return std::nullopt;
    return "Settings file " + Quoted(settingsFile) + " is for the adapter at USB port " + Shortened(*chosen) +
           "; the device at " + std::string(port) + " is left alone";
}

// Settles port and source first, then checks the settings by loading them, and only then touches
// the disk. Keep the checks ahead of create_directories and FileSave, so that a refused file
// changes nothing.
std::vector<std::string> EnableAutoload(const fs::path& autoloadFile,
                                        const std::optional<std::string>& settingsFile,
                                        const std::optional<std::string>& device) {
    std::optional<std::string> port;
    if (device) {
        const std::optional<DeviceName> name = ParseDeviceName(*device);
        if (!name || name->Port.empty())
            throw Exception(
                "\"" + Shortened(*device) +
                    "\" is no USB port: give the port the adapter is plugged into, such as 1-4 or "
                    "3-1.2, as 'vemoctl list' shows it",
                Reason::Usage);
        // The parsed port is stored, not the argument as given: a sysfs path ending in 1-1.4 is
        // saved as 1-1.4, the form PortSkipMessage compares.
        port = name->Port;
    }

    std::error_code error;
    std::string source;
    if (settingsFile) {
        source = *settingsFile;
    } else if (fs::exists(autoloadFile, error)) {
        source = autoloadFile.string();
    } else {
        throw Exception("Name the settings file to program adapters with: there is no autoload file " +
                            Quoted(autoloadFile) + " whose settings could be kept",
                        Reason::Usage);
    }

    // Read once, in full: the check, the kept port and the saved copy all use this text. The
    // source may be the autoload file itself, which the save below replaces.
    const std::string text = ReadSettingsFile(source);
    // With a settings file named and no device, port stays empty, and WithoutOwnLines drops a
    // device line that the named file brings along.
    if (!settingsFile && !device)
        port = AutoloadDeviceOf(text); // nothing to change but to check the file
    SettingsLoadOptions withNotes;
    withNotes.Notes = true;
    const LoadedParameterSet loaded = LoadParameterSet(source, text, withNotes);
    // Tested before the count of settings, so a file that stops ahead of its first setting is
    // reported for the stop.
    if (loaded.Stop)
        throw Exception(SettingsStopMessage(source, *loaded.Stop) +
                            ". A file that a load does not read to its end is not taken for autoload",
                        Reason::Settings);
    if (loaded.SettingLines == 0)
        throw Exception(NoSettingsMessage(source) + "; it is not taken for autoload", Reason::Settings);

    // The added lines end like the file's own (settings files end theirs in CR LF).
    const std::string lineEnd =
        text.find('\n') == std::string::npos || text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::string saved = std::string(Heading) + lineEnd;
    if (port)
        saved += std::string(AutoloadDeviceKey) + *port + lineEnd;
    // Taking out the earlier heading and port line keeps repeated enables from piling them up, and
    // lets a new port replace the old one.
    saved += WithoutOwnLines(text);
    if (!saved.empty() && saved.back() != '\n')
        saved += lineEnd;

    fs::create_directories(autoloadFile.parent_path(), error);
    // The error code decides, not the return value, which is also false when the folder already
    // exists.
    if (error)
        throw Exception("Cannot create the folder " + Quoted(autoloadFile.parent_path()) + ": " +
                            error.message(),
                        Reason::File);
    try {
        FileSave(autoloadFile.string(), saved);
    } catch (const Exception& e) {
        // Only file failures are reworded to name the autoload file; others keep their own message
        // and reason.
        if (e.Why() != Reason::File)
            throw;
        throw Exception("Cannot save the autoload file " + Quoted(autoloadFile) + ": " + e.Message(),
                        Reason::File);
    }
    return loaded.NoteMessages();
}

bool DisableAutoload(const fs::path& autoloadFile) {
    const auto failed = [&autoloadFile](int error) {
        return Exception("Cannot remove the autoload file " + Quoted(autoloadFile) + ": " +
                             std::generic_category().message(error),
                         Reason::File);
    };
    std::error_code error;
    // The link itself is looked at, not its target, so a dangling link is found and can be
    // removed.
    const fs::file_status status = fs::symlink_status(autoloadFile, error);
    // A missing file may come with or without an error code. When not_found has another cause,
    // such as a parent that is not a folder, the error is thrown below instead.
    if (status.type() == fs::file_type::not_found &&
        (!error || error == std::errc::no_such_file_or_directory))
        return false;
    if (error)
        throw failed(error.value());
    // Only what `autoload enable` makes, or a link to a settings file, is
    // the autoload file: anything else of that name (a folder, say) is the
    // user's, and autoload is not off while it is there (the unit's
    // condition only asks for the name).
    if (!fs::is_regular_file(status) && !fs::is_symlink(status))
        throw Exception("Cannot turn autoload off: " + Quoted(autoloadFile) + " is " +
                            (fs::is_directory(status) ? "a folder" : "not a file") +
                            ", not an autoload file; it is left as it is",
                        Reason::File);
    // unlink never removes a folder, also not one put there since the look.
    if (::unlink(autoloadFile.string().c_str()) != 0) {
        // Gone between the look and the unlink, which is the same outcome as no file at the start.
        if (errno == ENOENT)
            return false;
        throw failed(errno);
    }
    return true;
}

// True in just the cases where NextPlugIn reaches its last sentence; a condition added to one
// belongs in the other too.
bool AutoloadStatus::Ready() const {
    return Enabled && Problem.empty() && FirmwareProblem.empty() && Rule.Is == FoundFile::State::Present &&
           RuleStartsUnit && Unit.Is == FoundFile::State::Present;
}

// Goes on past a problem it has recorded, so the result describes the remaining parts as well and
// a caller can show them together.
AutoloadStatus GetAutoloadStatus(const fs::path& autoloadFile, const AutoloadSearchDirs& dirs,
                                 const std::vector<fs::path>& firmwareDirs) {
    AutoloadStatus status;
    status.File = autoloadFile;
    status.Searched = dirs;
    status.FirmwareDirs = firmwareDirs.empty() ? DefaultFirmwareDirs() : firmwareDirs;

    std::error_code error;
    // exists follows links, so a link whose target is gone counts as off here, although
    // DisableAutoload would still remove it.
    status.Enabled = fs::exists(autoloadFile, error);
    // The firmware entry that the load leaves, from the start state's
    // "Sliders" (0).
    status.FirmwareIndex = ParameterSet{}.FirmwareIndex;
    if (status.Enabled) {
        try {
            const std::string text = ReadSettingsFile(autoloadFile.string());
            const LoadedParameterSet loaded = LoadParameterSet(autoloadFile.string(), text);
            if (loaded.Stop)
                status.Problem = SettingsStopMessage(autoloadFile.string(), *loaded.Stop);
            // Also set after a load that stopped early, so the firmware lookup below has an entry
            // to work with.
            status.FirmwareIndex = loaded.Parameters.FirmwareIndex;
            status.Device = AutoloadDeviceOf(text);
            // Problem holds a single reason: a bad port name replaces a stop message stored just
            // above.
            if (status.Device && !IsPortName(*status.Device))
                status.Problem =
                    "The autoload file names \"" + Shortened(*status.Device) + "\", which is no USB port";
        } catch (const Exception& failure) {
            if (failure.Why() != Reason::Settings)
                throw;
            status.Problem = failure.Message();
        }
    }
    // Done with autoload off too; the start state's entry then fills the firmware fields.
    status.FirmwareChoice = FirmwareChoiceOf(status.FirmwareIndex);
    status.FirmwareFile = FirmwareFileName(status.FirmwareChoice);
    // Found and read as a run finds and reads it: a file the reader refuses
    // fails the run too.
    const FirmwareLookup lookup = FindFirmware(status.FirmwareFile, status.FirmwareDirs);
    // Path and problem are set independently. A problem with a path means the image was found but
    // refused, a problem without one that it was found nowhere; NextPlugIn words the two
    // differently.
    if (lookup.Found)
        status.FirmwarePath = *lookup.Found;
    try {
        // The image is thrown away after reading; only whether the read fails matters here.
        TIntelHex firmware;
        LoadFound(firmware, lookup);
    } catch (const Exception& failure) {
        if (!IsFirmwareFailure(failure.Why()))
            throw;
        status.FirmwareProblem = failure.Message();
    }

    status.Rule = Find(dirs.UdevRules, UdevRuleName);
    // A rule that is missing or masked is not opened. The search text ends at the '@' because the
    // port follows it.
    status.RuleStartsUnit =
        status.Rule.Is == FoundFile::State::Present && FileHolds(status.Rule.Path, "vemo-autoload@");
    status.Unit = Find(dirs.UserUnits, AutoloadUnitName);
    return status;
}

// Returns at the first obstacle. What keeps a run from starting comes before what makes a started
// run fail: with the unit missing and the settings bad, the unit is named.
std::string NextPlugIn(const AutoloadStatus& status) {
    if (!status.Enabled)
        return "Nothing happens on the next plug-in: autoload is off (there is no " + Quoted(status.File) +
               ").";
    if (status.Rule.Is == FoundFile::State::Missing)
        return "Nothing happens on the next plug-in: the udev rule " + std::string(UdevRuleName) +
               " is not installed (looked in " + DirList(status.Searched.UdevRules) + ").";
    if (status.Rule.Is == FoundFile::State::Masked)
        return "Nothing happens on the next plug-in: the udev rule is masked by " + Quoted(status.Rule.Path) +
               ".";
    if (!status.RuleStartsUnit)
        return "Nothing happens on the next plug-in: the udev rule " + Quoted(status.Rule.Path) +
               " is an older one that does not start the autoload unit.";
    if (status.Unit.Is == FoundFile::State::Missing)
        return "Nothing happens on the next plug-in: the user unit " + std::string(AutoloadUnitName) +
               " is not installed (looked in " + DirList(status.Searched.UserUnits) + ").";
    if (status.Unit.Is == FoundFile::State::Masked)
        return "Nothing happens on the next plug-in: the user unit is masked by " + Quoted(status.Unit.Path) +
               ".";
    if (!status.Problem.empty())
        return "The next plug-in fails: " + status.Problem + ".";
    if (!status.FirmwareProblem.empty() && status.FirmwarePath.empty())
        return "The next plug-in fails: the firmware file " + status.FirmwareFile + " is in none of " +
               DirList(status.FirmwareDirs) + ".";
    if (!status.FirmwareProblem.empty())
        return "The next plug-in fails: " + status.FirmwareProblem + ": " + Quoted(status.FirmwarePath) + ".";
    // In a status from GetAutoloadStatus a Device that is no port name has set Problem, so it does
    // not get this far.
    const std::string which = status.Device ? "the adapter at USB port " + Shortened(*status.Device)
                                            : "any adapter with a loader ID that is not programmed yet";
    return "On the next plug-in " + which + " is programmed with " + Quoted(status.File) + " and " +
           Quoted(status.FirmwarePath) + ".";
}

} // namespace vemo
