#pragma once

#include "autoload/Autoload.h"
#include "cli/ControllerReport.h"
#include "error/Exception.h"
#include "input/AdapterController.h"
#include "programming/Programming.h"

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
} // namespace CLI

namespace vemo {
class UsbIo;
}

namespace vemo::cli {

// What vemoctl answers; the man page and the footer of --help list the same.
enum ExitCode : int {
    ExitSuccess = 0,
    ExitUsage = 1,
    ExitSettingsFile = 2,
    ExitNoAdapter = 3, // none there, access denied, or busy
    ExitFirmwareFile = 4,
    ExitTransferFailed = 5,
    ExitVerifyMismatch = 6,
    ExitNotSeen = 7, // started, but no firmware device came back in time
    // A run stopped by a signal exits with this plus the signal's number (130
    // SIGINT, 143 SIGTERM, 129 SIGHUP), as the shell reports a process the
    // signal ended; a run stopped otherwise with this alone.
    ExitInterrupted = 128,
};

// The footer of --help: the exit codes.
extern const char* const ExitCodeHelp;

// The exit code of a failure for its reason: 2 for settings and other files,
// 3 for every way of not getting the adapter (none, access denied, busy,
// cannot open or lock), 4 firmware, 5 transfer, 6 verify, 7 not seen, 128
// interrupted, 1 for usage and for a failure without a reason of its own.
ExitCode ExitCodeFor(Reason reason);
// The reason that stands for an exit code of a failure (1 to 7): the one
// ExitCodeFor maps onto it first (ExitNoAdapter: NoAdapter, ExitSettingsFile:
// Settings). None for ExitSuccess.
Reason ReasonFor(ExitCode code);

// A failure of a command with its exit code. The message is printed as
// "vemoctl: <message>" on standard error.
class Failure : public Exception {
public:
    // A verb's own failure: its reason is the one that stands for code.
    Failure(ExitCode code, std::string message)
        : Exception(std::move(message), ReasonFor(code)), Code(code) {}
    // A failure passed on with more words: the reason stays, the exit code is
    // the reason's.
    Failure(Reason reason, std::string message)
        : Exception(std::move(message), reason), Code(ExitCodeFor(reason)) {}
    ExitCode Code;
};

// Standard output could not be written (a full disk, a closed descriptor):
// the run ends there, with exit code 1.
class EOutput : public Failure {
public:
    explicit EOutput(std::string message) : Failure(ExitUsage, std::move(message)) {}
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

    // The directories a firmware lookup searches.
    std::vector<std::filesystem::path> FirmwareSearchDirs() const;
};

// One verb of vemoctl.
//
// Adding a verb: write one file, src/cli/<Name>Command.cpp, holding a class
// derived from Command and a factory function
//     std::unique_ptr<Command> Make<Name>Command();
// and add the line VEMO_VERB(Make<Name>Command) to src/cli/Verbs.def. The
// build picks up every src/cli/*Command.cpp on its own. Configure declares
// the verb's options on its CLI11 subcommand (bind them to members; use
// AddJsonOption for --json); Run calls it only when the command line names
// the verb, so that --help and the other verbs never pay for it. Execute
// runs the verb after a successful parse. Throw
// Failure with an exit code for the verb's own failures; the core's
// exceptions that reach Run are mapped to exit codes there (ExitCodeOf). With
// --json a failure also prints {"ok":false,"exitCode":N,"error":"..."}.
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
    // Adds --device, bound to device. An empty or blank name is a usage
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
    // escaped too. Throws EOutput when the write fails.
    void Print(Environment& environment, std::string_view text) const;

    std::string Name;
    std::string Description;
    bool Json = false;
};

// Writes text to standard output as it is. Throws EOutput when the write fails.
void PrintRaw(Environment& environment, std::string_view text);
// Text with control characters escaped, line ends kept; throws EOutput.
void PrintText(Environment& environment, std::string_view text);
// "vemoctl: <message>" on standard error, in one write, control characters
// (line ends too) escaped: a message is one line whatever names it holds.
void PrintMessage(Environment& environment, std::string_view message);

// "\"a\", \"b\" and \"c\"".
std::string JoinQuoted(const std::vector<std::string>& texts);

// The verb of verbs nearest to word (a slip of at most two letters, or the
// start of a verb); empty when none is near.
std::string NearestVerb(std::string_view word, const std::vector<std::string>& verbs);

// Whether the command line holds --json before any "--": a usage failure
// found before or in the parse is reported as JSON then too.
bool AsksForJson(int argc, const char* const* argv);

// What --version prints: "vemoctl <version> (libusb <version>)".
std::string VersionText();

// Every verb, in the order --help lists them.
std::vector<std::unique_ptr<Command>> MakeCommands();

// The reason of an exception that left a command: an Exception's own, File
// for a std::filesystem::filesystem_error (the files the tool reads and
// writes besides the firmware are settings files: the one named, the
// autoload file), None for anything else.
Reason ReasonOf(const std::exception& failure);
// The exit code for an exception that left a command: a Failure's own Code,
// 128 plus the signal for a run a signal stopped (EInterrupted), else
// ExitCodeFor its reason.
ExitCode ExitCodeOf(const std::exception& failure);

// The whole program: parses the arguments, runs the verb, prints failures.
// Returns the exit code.
int Run(int argc, const char* const* argv, Environment& environment);

// Runs body as Run runs a verb's Execute: a failure that leaves it is printed
// on standard error (and with json as the JSON failure document on standard
// output) and its exit code returned.
int RunReported(Environment& environment, bool json, const std::function<int()>& body);

// What Run answers after a verb gave code: code, unless standard output has
// failed; such a failure is reported on standard error once.
int CheckedOutput(Environment& environment, int code);

} // namespace vemo::cli
