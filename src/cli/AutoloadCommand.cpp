// vemoctl autoload enable|disable|status: automatic programming of adapters
// as they are plugged in (autoload/Autoload.h has the how).
#include "autoload/Autoload.h"
#include "cli/Command.h"
#include "cli/Dispatch.h"
#include "cli/Json.h"
#include "cli/Output.h"
#include "cli/Program.h"
#include "cli/Text.h"
#include "platform/UserDirs.h"
#include "usb/UsbIo.h"

#include <CLI/CLI.hpp>

#include <ostream>

namespace vemo::cli {

namespace {

// The words for a state in both the text and the JSON report, so changing one changes what scripts
// read from "state". Missing leaves the switch for the final return, which also gives the function
// a value on every path.
const char* StateName(FoundFile::State state) {
    switch (state) {
    case FoundFile::State::Present:
        return "installed";
    case FoundFile::State::Masked:
        return "masked";
    case FoundFile::State::Missing:
        break;
    }
    return "missing";
}

std::string DirList(const std::vector<std::filesystem::path>& dirs) {
    std::string out;
    for (const auto& dir : dirs)
        out += (out.empty() ? "" : ", ") + Shown(dir.string());
    return out;
}

class AutoloadCommand : public Command {
public:
    AutoloadCommand()
        : Command("autoload", "Program adapters as they are plugged in: turn it on with a settings file, "
                              "turn it off, or see what the next plug-in does") {}

    void Configure(CLI::App& app) override {
        // Exactly one subcommand has to be given, which lets Execute treat "enable" as what
        // remains once "disable" and "status" are ruled out.
        app.require_subcommand(1);
        Enable =
            app.add_subcommand("enable", "Take a settings file for every adapter plugged in from now on");
        AddSettingsArgument(*Enable, SettingsFile,
                            "Settings file; without one the present autoload file keeps its settings");
        // The option itself is kept besides its value, because Execute needs to know whether it
        // was given at all.
        DeviceOption = AddDeviceOption(
            *Enable, Device,
            "Only the adapter plugged into this port (such as 1-4 or 3-1.2, as 'vemoctl list' "
            "shows it). Without it a settings file named is taken for every unprogrammed chip with a "
            "loader ID, and without a file the autoload file keeps its port");
        Enable->add_flag("--now", Now, "Also program the adapters present now");
        Enable->footer(ExitCodeHelp);

        Disable = app.add_subcommand("disable", "Stop programming adapters as they are plugged in");
        Disable->footer(ExitCodeHelp);

        Status =
            app.add_subcommand("status", "What the next plug-in does: the autoload file and its firmware, "
                                         "and whether the udev rule and the user unit are installed");
        Status->add_flag("--json", Json, "Print one JSON document on standard output");
        Status->footer(ExitCodeHelp);
    }

    int Execute(Environment& environment) override {
        const UserDirs dirs = UserDirsFromEnvironment();
        const std::filesystem::path file = AutoloadFile(dirs);
        if (Disable->parsed()) {
            const bool removed = DisableAutoload(file);
            Print(environment, (removed ? "Autoload off: removed " : "Autoload was off: there is no ") +
                                   Shown(file.string()) + '\n');
            return ExitSuccess;
        }
        const AutoloadSearchDirs search =
            environment.AutoloadSearch ? *environment.AutoloadSearch : SystemSearchDirs(dirs);
        if (Status->parsed()) {
            const AutoloadStatus status = GetAutoloadStatus(file, search, environment.FirmwareSearchDirs());
            std::string out;
            if (Json)
                WriteJson(out, status);
            else
                WriteText(out, status);
            Print(environment, out);
            return ExitSuccess;
        }

        // The lines the load skips or changes, by the lines of the file
        // named: the autoload file's own numbers are those after its heading.
        for (const std::string& note : EnableAutoload(
                 file, SettingsFile.empty() ? std::nullopt : std::optional<std::string>(SettingsFile),
                 DeviceOption->count() > 0 ? std::optional<std::string>(Device) : std::nullopt))
            PrintMessage(environment, note);
        const AutoloadStatus status = GetAutoloadStatus(file, search, environment.FirmwareSearchDirs());
        Print(environment,
              "Autoload on: " +
                  (status.Device ? "the adapter plugged into USB port " + Shown(*status.Device) + " is"
                                 : std::string("adapters plugged in are")) +
                  " programmed with " + Shown(file.string()) + '\n');
        if (!status.Ready())
            PrintMessage(environment, "warning: " + NextPlugIn(status) + InstallAdvice(status));
        return Now ? ProgramPresent(environment, file, status.Device) : ExitSuccess;
    }

private:
    // What the unit does on a plug-in, for every adapter present (only the
    // one at port, when there is a port): the run of the program verb with
    // the unit's arguments (the adapter's port, --wait, the autoload file),
    // reported as that verb reports it. Every adapter is tried; the first
    // failure's code is the result.
    int ProgramPresent(Environment& environment, const std::filesystem::path& file,
                       const std::optional<std::string>& port) const {
        std::vector<std::string> ports;
        for (const AdapterInfo& adapter : environment.MakeUsbIo()->List())
            if (!port || adapter.Port == *port)
                ports.push_back(adapter.Port);
        if (ports.empty()) {
            Print(environment, (port ? "No adapter at USB port " + Shown(*port) + " now"
                                     : std::string("No adapter present now")) +
                                   "; it is programmed when it is plugged in\n");
            return ExitSuccess;
        }
        ProgramRequest request;
        request.SettingsFile = file.string();
        request.Notes = false; // told of the file named, by its own lines
        request.WaitForFirmware = std::chrono::seconds(DefaultWaitSeconds);
        int result = ExitSuccess;
        for (const std::string& adapter : ports) {
            request.Device = adapter;
            const int code = CheckedOutput(environment, RunReported(environment, false, [&] {
                                               return ProgramOnce(environment, request);
                                           }));
            if (result == ExitSuccess)
                result = code;
            if (code > ExitInterrupted)
                return code; // stopped by a signal: the adapters after it are left alone
            if (environment.OutputFailureReported)
                break; // the run that found it has said so; the output of the next is lost too
        }
        return result;
    }

    // How the rule or the unit that NextPlugIn finds missing gets
    // installed: both come with the package and with an install from the
    // sources.
    static std::string InstallAdvice(const AutoloadStatus& status) {
        const bool ruleMissing = status.Rule.Is == FoundFile::State::Missing;
        const bool unitMissing = status.Rule.Is == FoundFile::State::Present && status.RuleStartsUnit &&
                                 status.Unit.Is == FoundFile::State::Missing;
        if (!status.Enabled || (!ruleMissing && !unitMissing))
            return {};
        return " Install it with the vemo package, or from the sources with 'sudo cmake --install build' "
               "followed by 'sudo udevadm control --reload'; then plug the adapter in again.";
    }

    static void WriteText(std::string& out, const AutoloadStatus& status) {
        out += "Autoload: " + std::string(status.Enabled ? "on" : "off") + " (" +
               Shown(status.File.string()) + ")\n";
        if (status.Enabled) {
            if (!status.Problem.empty())
                out += "Settings: " + OneLine(status.Problem) + "\n";
            out += "Port: " +
                   (status.Device ? Shown(*status.Device)
                                  : std::string("any unprogrammed chip with a loader ID")) +
                   "\n";
            out += "Firmware: " +
                   (status.FirmwareChoice.empty() ? std::string("default")
                                                  : "\"" + status.FirmwareChoice + "\"") +
                   ", " + status.FirmwareFile;
            if (status.FirmwarePath.empty())
                out += " not found (looked in " + DirList(status.FirmwareDirs) + ")\n";
            else if (!status.FirmwareProblem.empty())
                out += " in " + Shown(status.FirmwarePath.string()) + ": " + OneLine(status.FirmwareProblem) +
                       "\n";
            else
                out += " in " + Shown(status.FirmwarePath.string()) + "\n";
        }
        AppendFound(out, "udev rule", status.Rule, status.Searched.UdevRules);
        if (status.Rule.Is == FoundFile::State::Present && !status.RuleStartsUnit)
            out += "  (an older rule: it gives access but does not start the unit)\n";
        AppendFound(out, "User unit", status.Unit, status.Searched.UserUnits);
        out += OneLine(NextPlugIn(status)) + "\n";
    }

    static void AppendFound(std::string& out, const char* what, const FoundFile& found,
                            const std::vector<std::filesystem::path>& searched) {
        out += std::string(what) + ": ";
        if (found.Is == FoundFile::State::Missing)
            out += "not installed (looked in " + DirList(searched) + ")\n";
        else
            out += std::string(StateName(found.Is)) + " " + Shown(found.Path.string()) + "\n";
    }

    static void PathOrNull(JsonWriter& json, const char* key, const std::filesystem::path& path) {
        json.NameOrNull(key, path.string());
    }

    // Writes the key in either case, with null for an empty text, so a reader of the document can
    // rely on the key being there.
    static void TextOrNull(JsonWriter& json, const char* key, const std::string& text) {
        json.Key(key);
        if (text.empty())
            json.Null();
        else
            json.String(text);
    }

    // Adds "searched" to whichever object is open at the time, so each call has to come before
    // that object's EndObject.
    static void Dirs(JsonWriter& json, const std::vector<std::filesystem::path>& dirs) {
        json.Names("searched", dirs);
    }

    // Unlike the text report, this writes the firmware object even while autoload is off, so the
    // set of keys does not depend on the state. "problem" occurs twice: at the top level for the
    // settings, within "firmware" for the firmware file.
    static void WriteJson(std::string& out, const AutoloadStatus& status) {
        JsonWriter json(out);
        json.BeginObject()
            .Field("ok", true)
            .Field("enabled", status.Enabled)
            .Name("file", status.File.string());
        TextOrNull(json, "problem", status.Problem);
        // An absent port becomes an empty text here and so null in the document.
        TextOrNull(json, "device", status.Device.value_or(""));
        json.Key("firmware").BeginObject().Field("index", status.FirmwareIndex);
        json.Field("choice", status.FirmwareChoice).Field("file", status.FirmwareFile);
        PathOrNull(json, "path", status.FirmwarePath);
        TextOrNull(json, "problem", status.FirmwareProblem);
        Dirs(json, status.FirmwareDirs);
        json.EndObject();
        json.Key("rule").BeginObject().Field("state", StateName(status.Rule.Is));
        PathOrNull(json, "path", status.Rule.Path);
        json.Field("startsUnit", status.RuleStartsUnit);
        Dirs(json, status.Searched.UdevRules);
        json.EndObject();
        json.Key("unit").BeginObject().Field("state", StateName(status.Unit.Is));
        PathOrNull(json, "path", status.Unit.Path);
        Dirs(json, status.Searched.UserUnits);
        json.EndObject();
        json.Field("ready", status.Ready()).Field("nextPlugIn", NextPlugIn(status));
        json.EndObject();
        out += '\n';
    }

    // These point to objects that the CLI::App given to Configure owns, so they are valid only as
    // long as it is.
    CLI::App* Enable = nullptr;
    CLI::App* Disable = nullptr;
    CLI::App* Status = nullptr;
    std::string SettingsFile;
    std::string Device;
    CLI::Option* DeviceOption = nullptr;
    bool Now = false;
};

} // namespace

std::unique_ptr<Command> MakeAutoloadCommand() {
    return std::make_unique<AutoloadCommand>();
}

} // namespace vemo::cli
