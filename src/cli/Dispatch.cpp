#include "cli/Dispatch.h"

#include "cli/Command.h"
#include "cli/ExitCodes.h"
#include "cli/Output.h"
#include "cli/Registry.h"
#include "cli/Text.h"
#include "cli/Usage.h"
#include "usb/LibUsbIo.h"
#include "usb/RunProgress.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <utility>
#include <vector>

#ifndef VEMO_VERSION
#define VEMO_VERSION "unknown"
#endif

namespace vemo::cli {

namespace {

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
    app.formatter(MakeHelpFormatter());
    app.set_version_flag("--version", VersionText());
    app.footer(ExitCodeHelp);
    app.require_subcommand(1);
    // Options are "--name" and "-n" on every system: a word such as
    // "/pads/my.cfg" is a file name, also on Windows (where CLI11 would take
    // it for an option). The verbs take this from the program.
    app.allow_windows_style_options(false);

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
    GroupVerbs(app);

    const bool json = AsksForJson(argc, argv);
    // A word where the verb goes that names none: say which verb was meant,
    // rather than that one is required.
    if (const std::optional<std::string> word = VerbWord(argc, argv);
        word && std::find(names.begin(), names.end(), *word) == names.end())
        return ReportUsage(environment, json, UnknownVerbMessage(*word, "", names));

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // An option no verb knows, a verb of a verb mistyped or missing: in
        // words of ours, before the parser's own.
        if (error.get_exit_code() != 0) {
            if (const std::optional<std::string> explained = ExplainUsage(app, argc, argv))
                return ReportUsage(environment, json, *explained);
            return ReportUsage(environment, json, WithWordsShortened(error.what()));
        }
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

// A failure that left a verb, on standard error, and with json as the JSON
// failure document on standard output. The output's own failure (PrintRaw
// throws it at the first write that fails) takes no document (it would be
// lost too), and Run does not report it again.
int ReportFailure(Environment& environment, bool json, Reason reason, const std::string& message,
                  ExitCode code) {
    PrintMessage(environment, message);
    if (reason == Reason::Output) {
        environment.OutputFailureReported = true;
        return code;
    }
    if (json)
        PrintJsonFailure(*environment.Out, code, message);
    return code;
}

} // namespace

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

int RunReported(Environment& environment, bool json, const std::function<int()>& body) {
    try {
        return body();
    } catch (const EInterrupted& stopped) {
        return ReportFailure(environment, json, stopped.Why(), stopped.what(), ExitCodeOf(stopped));
    } catch (const Exception& failure) {
        return ReportFailure(environment, json, failure.Why(), failure.what(), ExitCodeOf(failure));
    } catch (const std::filesystem::filesystem_error& failure) {
        return ReportFailure(environment, json, Reason::File, failure.what(), ExitCodeFor(Reason::File));
    } catch (const std::exception& failure) {
        return ReportFailure(environment, json, Reason::None, failure.what(), ExitCodeFor(Reason::None));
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
