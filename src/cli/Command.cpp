#include "cli/Command.h"

#include "cli/Json.h"
#include "cli/Output.h"
#include "cli/Text.h"
#include "firmware/FirmwareLookup.h"
#include "firmware/IntelHex.h"
#include "usb/LibUsbIo.h"
#include "usb/RunProgress.h"
#include "usb/UsbIo.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <utility>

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
                                 " game controller not seen (monitor)\n"
                                 "  128+N  a run stopped by signal N: 130 SIGINT, 143 SIGTERM, 129 SIGHUP";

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

std::string JoinQuoted(const std::vector<std::string>& texts) {
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0)
            joined += i + 1 == texts.size() ? " and " : ", ";
        joined += "\"" + texts[i] + "\"";
    }
    return joined;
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
    {Reason::FirmwareNotFound, ExitFirmwareFile},
    {Reason::Transfer, ExitTransferFailed},
    {Reason::Verify, ExitVerifyMismatch},
    {Reason::NotSeen, ExitNotSeen},
    {Reason::AccessDenied, ExitNoAdapter},
    {Reason::Busy, ExitNoAdapter},
    {Reason::CannotOpen, ExitNoAdapter},
    {Reason::Lock, ExitNoAdapter},
    {Reason::File, ExitSettingsFile},
    {Reason::Interrupted, ExitInterrupted},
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
    // What a failure carries besides its reason: a verb's own code, and the
    // signal that stopped a run.
    if (const auto* own = dynamic_cast<const Failure*>(&failure))
        return own->Code;
    if (const auto* stopped = dynamic_cast<const EInterrupted*>(&failure); stopped && stopped->Signal > 0)
        return static_cast<ExitCode>(ExitInterrupted + stopped->Signal);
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

// The edit distance of a and b (insertions, deletions, substitutions).
std::size_t Distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The first word of the command line that is no option: the verb, if the
// line names one (the program's own options take no value).
std::optional<std::string> VerbWord(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--")
            return i + 1 < argc ? std::optional<std::string>(argv[i + 1]) : std::nullopt;
        if (!word.empty() && word[0] == '-')
            continue;
        return std::string(word);
    }
    return std::nullopt;
}

// Whether a word of the command line holds a byte past ASCII.
bool HoldsNonAscii(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i)
        for (const char* c = argv[i]; *c != '\0'; ++c)
            if (static_cast<unsigned char>(*c) >= 0x80)
                return true;
    return false;
}

// Finds Unicode out, once, where the environment has a way to.
void FindUnicode(Environment& environment) {
    if (environment.FindUnicode)
        environment.Unicode = std::exchange(environment.FindUnicode, nullptr)();
}

// A parser's message as it is shown: the parser quotes the words of the
// command line as they are (a validator's message too, in quotes or not),
// and each that is over-long is shortened.
std::string WithWordsShortened(std::string_view message) {
    std::string shown;
    for (std::size_t start = 0; start <= message.size();) {
        const std::size_t end = std::min(message.find_first_of(" \"", start), message.size());
        shown += Shortened(message.substr(start, end - start));
        if (end < message.size())
            shown += message[end];
        start = end + 1;
    }
    return shown;
}

// Whether word stands as a whole word anywhere on the command line.
bool NamesWord(int argc, const char* const* argv, std::string_view word) {
    for (int i = 1; i < argc; ++i)
        if (argv[i] == word)
            return true;
    return false;
}

} // namespace

std::string NearestVerb(std::string_view word, const std::vector<std::string>& verbs) {
    // The start of one verb only.
    std::string started;
    int starts = 0;
    for (const std::string& verb : verbs)
        if (!word.empty() && verb.rfind(word, 0) == 0) {
            started = verb;
            ++starts;
        }
    if (starts == 1)
        return started;
    std::string nearest;
    std::size_t best = std::string_view::npos;
    for (const std::string& verb : verbs) {
        const std::size_t distance = Distance(word, verb);
        if (distance < best) {
            best = distance;
            nearest = verb;
        }
    }
    // Near enough to be a slip: at most 2 edits, and fewer than the word's
    // own length (else any short word would be "near").
    if (best > 2 || best >= word.size())
        return {};
    return nearest;
}

bool AsksForJson(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--")
            return false;
        if (word == "--json")
            return true;
    }
    return false;
}

std::string VersionText() {
    return std::string("vemoctl ") + VEMO_VERSION + " (libusb " + UsbBackendVersion() + ")";
}

namespace {

// A usage failure: "vemoctl: <message>" and the pointer to --help on
// standard error, with json the JSON failure document on standard output.
int ReportUsage(Environment& environment, bool json, const std::string& message) {
    PrintMessage(environment, message);
    Write(*environment.Err, "Run with --help for more information.\n");
    if (json)
        PrintJsonFailure(*environment.Out, ExitUsage, message);
    return ExitUsage;
}

// Run without the last check of standard output.
int RunVerb(int argc, const char* const* argv, Environment& environment) {
    if (HoldsNonAscii(argc, argv))
        FindUnicode(environment);
    CLI::App app("Programs the VEMO adapter from the command line: lists adapters and firmware files, "
                 "shows settings files, programs an adapter, shows its game controller live.",
                 "vemoctl");
    app.set_version_flag("--version", VersionText());
    app.footer(ExitCodeHelp);
    app.require_subcommand(1);

    const std::vector<std::unique_ptr<Command>> commands = MakeCommands();
    std::vector<CLI::App*> verbs;
    std::vector<std::string> names;
    for (const auto& command : commands) {
        CLI::App* verb = app.add_subcommand(command->Name, command->Description);
        verb->footer(ExitCodeHelp);
        // Declaring a verb's options and validators is most of a short run's
        // work (--help, a usage error): only the verbs the command line names
        // get theirs. CLI11 parses a verb only where its name stands as a
        // word of its own, and the program's --help lists the verbs by name
        // and description alone, so the rest are never looked into.
        if (NamesWord(argc, argv, command->Name))
            command->Configure(*verb);
        verbs.push_back(verb);
        names.push_back(command->Name);
    }

    const bool json = AsksForJson(argc, argv);
    // A word where the verb goes that names none: say which verb was meant,
    // rather than that one is required.
    if (const std::optional<std::string> word = VerbWord(argc, argv);
        word && std::find(names.begin(), names.end(), *word) == names.end()) {
        std::string message = "unknown verb \"" + Shortened(*word) + "\"";
        if (const std::string nearest = NearestVerb(*word, names); !nearest.empty())
            message += "; did you mean \"" + nearest + "\"?";
        else
            message += "; the verbs are " + JoinQuoted(names);
        return ReportUsage(environment, json, message);
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() != 0)
            return ReportUsage(environment, json, WithWordsShortened(error.what()));
        // --help and --version.
        std::ostringstream out, err;
        app.exit(error, out, err);
        Write(*environment.Out, out.str());
        Write(*environment.Err, EscapeControls(err.str(), environment.Unicode, true));
        return ExitSuccess;
    }

    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (!verbs[i]->parsed())
            continue;
        Command& command = *commands[i];
        // Before the verb starts anything (libusb's event thread): setlocale
        // is no call to make beside other threads.
        FindUnicode(environment);
        return RunReported(environment, command.Json, [&] { return command.Execute(environment); });
    }
    return ReportUsage(environment, json, "no verb given; the verbs are " + JoinQuoted(names));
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
