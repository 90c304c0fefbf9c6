#include "cli/Command.h"

#include "autoload/Autoload.h"
#include "cli/Json.h"
#include "firmware/IntelHex.h"
#include "platform/FileSave.h"
#include "platform/ReadFile.h"
#include "settings/Saveman.h"
#include "usb/USB.h"
#include "usb/UsbIo.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <ostream>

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
                                 "  7  firmware started but its device not seen (--wait)";

std::vector<std::filesystem::path> Environment::FirmwareSearchDirs() const {
    return FirmwareDirs.empty() ? TIntelHex::DefaultDirs() : FirmwareDirs;
}

Command::Command(std::string name, std::string description)
    : Name(std::move(name)), Description(std::move(description)) {}

Command::~Command() = default;

void Command::AddJsonOption(CLI::App& app) {
    app.add_flag("--json", Json, "Print one JSON document on standard output");
}

std::vector<std::unique_ptr<Command>> MakeCommands() {
    std::vector<std::unique_ptr<Command>> commands;
#define VEMO_VERB(factory) commands.push_back(factory());
#include "cli/Verbs.def"
#undef VEMO_VERB
    return commands;
}

ExitCode ExitCodeOf(const std::exception& failure) {
    if (const auto* own = dynamic_cast<const Failure*>(&failure))
        return own->Code;
    if (dynamic_cast<const ESettings*>(&failure))
        return ExitSettingsFile;
    if (dynamic_cast<const EIntelHex*>(&failure))
        return ExitFirmwareFile;
    if (dynamic_cast<const EUsbVerify*>(&failure))
        return ExitVerifyMismatch;
    if (dynamic_cast<const EUsbNotSeen*>(&failure))
        return ExitNotSeen;
    if (dynamic_cast<const EUsbUploadFail*>(&failure))
        return ExitTransferFailed;
    if (dynamic_cast<const EUsb*>(&failure) || dynamic_cast<const ELock*>(&failure))
        return ExitNoAdapter;
    // The files the tool reads and writes besides the firmware are settings
    // files: the one named, the autoload file.
    if (dynamic_cast<const EAutoloadFile*>(&failure) || dynamic_cast<const EFileSave*>(&failure) ||
        dynamic_cast<const EFileRead*>(&failure) ||
        dynamic_cast<const std::filesystem::filesystem_error*>(&failure))
        return ExitSettingsFile;
    return ExitUsage;
}

namespace {

void PrintJsonFailure(std::ostream& out, ExitCode code, const std::string& message) {
    std::string document;
    JsonWriter json(document);
    json.BeginObject().Field("ok", false).Field("exitCode", static_cast<int>(code)).Field("error", message);
    json.EndObject();
    document += '\n';
    out << document;
}

} // namespace

int Run(int argc, const char* const* argv, Environment& environment) {
    std::ostream& err = *environment.Err;
    CLI::App app("Programs the VEMO adapter from the command line: lists adapters and firmware files, "
                 "shows settings files, programs an adapter.",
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
        const int code = app.exit(error, *environment.Out, err);
        return code == 0 ? ExitSuccess : ExitUsage;
    }

    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (!verbs[i]->parsed())
            continue;
        Command& command = *commands[i];
        try {
            return command.Execute(environment);
        } catch (const std::exception& failure) {
            const ExitCode code = ExitCodeOf(failure);
            err << "vemoctl: " << failure.what() << '\n';
            if (command.Json)
                PrintJsonFailure(*environment.Out, code, failure.what());
            environment.Out->flush();
            err.flush();
            return code;
        }
    }
    return ExitUsage;
}

} // namespace vemo::cli
