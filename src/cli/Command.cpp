#include "cli/Command.h"

#include "cli/Json.h"
#include "cli/Output.h"
#include "cli/Text.h"
#include "firmware/FirmwareLookup.h"
#include "firmware/IntelHex.h"
#include "usb/UsbIo.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <ostream>
#include <sstream>

#ifndef VEMO_VERSION
#define VEMO_VERSION "unknown"
#endif

namespace vemo::cli {

#define VEMO_VERB(factory) std::unique_ptr<Command> factory();
#include "cli/Verbs.def"
#undef VEMO_VERB

const char* const ExitCodeHelp = "Exit codes:\n"
                                 "  0  success\n"
                                 "  1  usage\n"
                                 "  2  settings file\n"
                                 "  3  no adapter, access denied or adapter busy\n"
                                 "  4  firmware file\n"
                                 "  5  USB transfer failed\n"
                                 "  6  verify mismatch\n"
                                 "  7  firmware started but its device not seen (--wait);"
                                 " game controller not seen (monitor)";

std::vector<std::filesystem::path> Environment::FirmwareSearchDirs() const {
    return FirmwareDirs.empty() ? DefaultFirmwareDirs() : FirmwareDirs;
}

Command::Command(std::string name, std::string description)
    : Name(std::move(name)), Description(std::move(description)) {}

Command::~Command() = default;

void Command::AddJsonOption(CLI::App& app) {
    app.add_flag("--json", Json, "Print one JSON document on standard output");
}

namespace {

// Whether text is empty or blanks only.
bool IsBlank(const std::string& text) {
    return text.find_first_not_of(" \t\n\r\f\v") == std::string::npos;
}

std::string OutputFailureMessage(const std::ostream& out) {
    int error = 0;
    if (const auto* fd = dynamic_cast<const FdOutput*>(out.rdbuf()))
        error = fd->Error();
    return "Cannot write to standard output" + (error != 0 ? ": " + OutputErrorText(error) : std::string());
}

// Writes without throwing; a failure shows in the stream's state.
void Write(std::ostream& out, std::string_view text) {
    if (out) {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
    }
}

} // namespace

CLI::Option* Command::AddDeviceOption(CLI::App& app, std::string& device, const std::string& description) {
    return app.add_option("--device", device, description)
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                if (IsBlank(text))
                    return "an empty name names no adapter; give the port the adapter is plugged into "
                           "(such as 1-1.4), as 'vemoctl list' shows it";
                return {};
            },
            ""));
}

CLI::Option* Command::AddSettingsArgument(CLI::App& app, std::string& file, const std::string& description) {
    return app.add_option("SETTINGS", file, description)
        ->check(CLI::Validator(
            [](std::string& text) -> std::string { return text.empty() ? "an empty file name" : ""; }, ""));
}

void Command::Print(Environment& environment, std::string_view text) const {
    if (Json)
        PrintRaw(environment, text);
    else
        PrintText(environment, text);
}

void PrintRaw(Environment& environment, std::string_view text) {
    Write(*environment.Out, text);
    if (!*environment.Out)
        throw EOutput(OutputFailureMessage(*environment.Out));
}

void PrintText(Environment& environment, std::string_view text) {
    std::string storage;
    PrintRaw(environment, EscapeControls(text, environment.Unicode, true, storage));
}

void PrintMessage(Environment& environment, std::string_view message) {
    std::string line = "vemoctl: ";
    line += EscapeControls(message, environment.Unicode, false);
    line += '\n';
    Write(*environment.Err, line);
}

std::vector<std::unique_ptr<Command>> MakeCommands() {
    std::vector<std::unique_ptr<Command>> commands;
#define VEMO_VERB(factory) commands.push_back(factory());
#include "cli/Verbs.def"
#undef VEMO_VERB
    return commands;
}

namespace {

struct ReasonExit {
    Reason Why;
    ExitCode Code;
};

// Every reason with its exit code. The first reason of each code is the one
// that stands for it (ReasonFor).
constexpr ReasonExit ExitCodes[] = {
    {Reason::Usage, ExitUsage},
    {Reason::Settings, ExitSettingsFile},
    {Reason::NoAdapter, ExitNoAdapter},
    {Reason::Firmware, ExitFirmwareFile},
    {Reason::Transfer, ExitTransferFailed},
    {Reason::Verify, ExitVerifyMismatch},
    {Reason::NotSeen, ExitNotSeen},
    {Reason::AccessDenied, ExitNoAdapter},
    {Reason::Busy, ExitNoAdapter},
    {Reason::CannotOpen, ExitNoAdapter},
    {Reason::Lock, ExitNoAdapter},
    {Reason::File, ExitSettingsFile},
    {Reason::None, ExitUsage},
};

} // namespace

ExitCode ExitCodeFor(Reason reason) {
    for (const ReasonExit& entry : ExitCodes)
        if (entry.Why == reason)
            return entry.Code;
    return ExitUsage;
}

Reason ReasonFor(ExitCode code) {
    for (const ReasonExit& entry : ExitCodes)
        if (entry.Code == code)
            return entry.Why;
    return Reason::None;
}

Reason ReasonOf(const std::exception& failure) {
    if (const auto* own = dynamic_cast<const Exception*>(&failure))
        return own->Why();
    if (dynamic_cast<const std::filesystem::filesystem_error*>(&failure))
        return Reason::File;
    return Reason::None;
}

ExitCode ExitCodeOf(const std::exception& failure) {
    return ExitCodeFor(ReasonOf(failure));
}

namespace {

void PrintJsonFailure(std::ostream& out, ExitCode code, const std::string& message) {
    std::string document;
    JsonWriter json(document);
    json.BeginObject().Field("ok", false).Field("exitCode", static_cast<int>(code)).Field("error", message);
    json.EndObject();
    document += '\n';
    Write(out, document);
}

// Run without the last check of standard output.
int RunVerb(int argc, const char* const* argv, Environment& environment) {
    CLI::App app("Programs the VEMO adapter from the command line: lists adapters and firmware files, "
                 "shows settings files, programs an adapter, shows its game controller live.",
                 "vemoctl");
    app.set_version_flag("--version", VEMO_VERSION);
    app.footer(ExitCodeHelp);
    app.require_subcommand(1);

    const std::vector<std::unique_ptr<Command>> commands = MakeCommands();
    std::vector<CLI::App*> verbs;
    for (const auto& command : commands) {
        CLI::App* verb = app.add_subcommand(command->Name, command->Description);
        verb->footer(ExitCodeHelp);
        command->Configure(*verb);
        verbs.push_back(verb);
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // --help and --version, or what is wrong with the command line (which
        // quotes the arguments).
        std::ostringstream out, err;
        const int code = app.exit(error, out, err);
        Write(*environment.Out, out.str());
        Write(*environment.Err, EscapeControls(err.str(), environment.Unicode, true));
        return code == 0 ? ExitSuccess : ExitUsage;
    }

    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (!verbs[i]->parsed())
            continue;
        Command& command = *commands[i];
        return RunReported(environment, command.Json, [&] { return command.Execute(environment); });
    }
    return ExitUsage;
}

} // namespace

int RunReported(Environment& environment, bool json, const std::function<int()>& body) {
    try {
        return body();
    } catch (const EOutput& failure) {
        PrintMessage(environment, failure.what());
        environment.OutputFailureReported = true;
        return failure.Code;
    } catch (const std::exception& failure) {
        const ExitCode code = ExitCodeOf(failure);
        PrintMessage(environment, failure.what());
        if (json)
            PrintJsonFailure(*environment.Out, code, failure.what());
        return code;
    }
}

int Run(int argc, const char* const* argv, Environment& environment) {
    return CheckedOutput(environment, RunVerb(argc, argv, environment));
}

int CheckedOutput(Environment& environment, int code) {
    // Whatever went wrong with standard output and was not reported yet (a
    // write that went unchecked, the --help text): a run whose output is
    // lost has failed.
    environment.Out->flush();
    if (*environment.Out)
        return code;
    if (!environment.OutputFailureReported) {
        PrintMessage(environment, OutputFailureMessage(*environment.Out));
        environment.OutputFailureReported = true;
    }
    return code == ExitSuccess ? ExitUsage : code;
}

} // namespace vemo::cli
