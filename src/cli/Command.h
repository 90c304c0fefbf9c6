#pragma once

#include "autoload/Autoload.h"
#include "cli/ControllerReport.h"
#include "cli/ExitCodes.h"
#include "error/Exception.h"
#include "input/AdapterController.h"
#include "programming/Programming.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
class Option;
class Validator;
} // namespace CLI

namespace vemo {
class UsbIo;
}

namespace vemo::cli {

// A failure of a command. Its reason decides the exit code (ExitCodeOf); the
// message is printed as "vemoctl: <message>" on standard error.
class Failure : public Exception {
public:
    // A verb's own failure: its reason is the one that stands for code.
    Failure(ExitCode code, std::string message) : Exception(std::move(message), ReasonFor(code)) {}
    // A failure passed on with more words: the reason stays.
    Failure(Reason reason, std::string message) : Exception(std::move(message), reason) {}
};

// Everything a command takes from outside: where it writes, how it reaches
// USB, where firmware files are looked for. main() passes the real ones;
// tests pass streams of their own and a simulated or emulated bus.
struct Environment {
    std::ostream* Out = nullptr;
    std::ostream* Err = nullptr;
    // Makes the link to the adapters for a run that touches USB.
    std::function<std::unique_ptr<UsbIo>()> MakeUsbIo;
    // Where firmware files are looked for, in order; empty: the program's
    // default directories (DefaultFirmwareDirs).
    std::vector<std::filesystem::path> FirmwareDirs;
    // Every pause of a real run goes through this.
    SleepFunction Sleep = SleepMilliseconds;
    // Every wait for a game controller and its events (monitor, program
    // --wait) blocks in this.
    PollFunction Poll = ::poll;
    // How program --wait looks for the game controller at the firmware's
    // port; tests without emulated input devices put in one of their own.
    std::function<ControllerReport(const std::string& port, std::chrono::milliseconds wait,
                                   const PollFunction& poll)>
        LookForController = LookForGameController;
    // Whether the terminal takes UTF-8 (the curve sparklines); ASCII otherwise.
    bool Unicode = true;
    // When set, how Unicode is found out: main() asks the locale, which
    // setlocale reads from files, a good part of a short run's time. Run
    // asks once, before the parse when the command line holds a byte past
    // ASCII, else before a verb runs. Up to then only the command line's words
    // and texts of our own are printed (help, usage failures): in ASCII they
    // are escaped alike either way, and libc classifies their characters alike
    // in every locale.
    std::function<bool()> FindUnicode;
    // Where `autoload status` looks for the udev rule and the user unit;
    // empty: the system's places (SystemSearchDirs).
    std::optional<AutoloadSearchDirs> AutoloadSearch;
    // Set once a failed write to Out has been reported on Err.
    bool OutputFailureReported = false;
    // Whether standard input and standard output are terminals: a verb that
    // asks or shows a live line does so only there.
    bool InputIsTerminal = false;
    bool OutputIsTerminal = false;
    // Reads one line of standard input, without its line end; none at its
    // end.
    std::function<std::optional<std::string>()> ReadLine = [] { return std::optional<std::string>(); };
    // The time the steps of a measurement go by.
    std::function<std::chrono::steady_clock::time_point()> Now = std::chrono::steady_clock::now;

    // The directories a firmware lookup searches.
    std::vector<std::filesystem::path> FirmwareSearchDirs() const;
};

// The longest wait an option takes, in seconds (program --wait, monitor
// --timeout).
inline constexpr int MaxWaitSeconds = 3600;

// Whether text is a number of seconds from 0 to MaxWaitSeconds.
bool LooksLikeSeconds(const std::string& text);

// The check of such an option's value: "not a number of seconds from 0 to
// 3600: <text>" when it is none.
CLI::Validator SecondsValidator();

// One verb of vemoctl.
//
// Adding a verb: write one file, src/cli/<Name>Command.cpp, holding a class
// derived from Command and a factory function
//     std::unique_ptr<Command> Make<Name>Command();
// and add the line VEMO_VERB(Make<Name>Command) to src/cli/Verbs.def. The
// build picks up every src/cli/*Command.cpp on its own (MakeCommands,
// Registry.h, makes one of each). Configure declares the verb's options on
// its CLI11 subcommand (bind them to members; use AddJsonOption for --json);
// Run calls it only when the command line names the verb, so that --help and
// the other verbs never pay for it. Execute runs the verb after a successful
// parse. Throw Failure with an exit code for the verb's own failures; the
// core's exceptions that reach Run are mapped to exit codes there by their
// reason (RunReported, ExitCodeOf). With --json a failure also prints
// {"ok":false,"exitCode":N,"error":"..."}.
class Command {
public:
    Command(std::string name, std::string description);
    virtual ~Command();
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    virtual void Configure(CLI::App& app) = 0;
    virtual int Execute(Environment& environment) = 0;

    // Adds --json, bound to Json.
    void AddJsonOption(CLI::App& app);
    // Adds --device PORT, bound to device. An empty or blank name is a usage
    // error: it names no adapter (and is what a script with an unset
    // variable passes), so it must not pass for "the first adapter".
    static CLI::Option* AddDeviceOption(CLI::App& app, std::string& device, const std::string& description);
    // Adds the positional SETTINGS, bound to file; the empty name, which no
    // file has, is a usage error.
    static CLI::Option* AddSettingsArgument(CLI::App& app, std::string& file, const std::string& description);

    // Writes the verb's output to standard output: a JSON document as it is,
    // text with the control characters of what it shows from outside escaped
    // (EscapeControls; line ends stay). The line ends kept are the text's
    // own: a verb puts a name from outside into its text as Shown (or a
    // message as OneLine) gives it, so that a line end in the name is
    // escaped too. Throws a Failure of exit code 1 when the write fails
    // (PrintRaw).
    void Print(Environment& environment, std::string_view text) const;

    std::string Name;
    std::string Description;
    bool Json = false;
};

} // namespace vemo::cli
