// vemoctl monitor: the adapter's game controller live, one line per frame.
// Two controllers at the adapter's port (the "2nd Joystick" firmware) are
// read as the one adapter they are.
#include "cli/AdapterInput.h"
#include "cli/Command.h"
#include "cli/Json.h"
#include "cli/Output.h"
#include "cli/Text.h"
#include "input/AdapterController.h"
#include "input/GameControllers.h"
#include "input/GamepadReader.h"
#include "programming/ProgrammedPort.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vemo::cli {

namespace {

// Configure binds the options to the fields at the end, and Execute reads them after parsing. A
// run ends when the count is reached, when a controller leaves or when something throws; the first
// two return success.
class MonitorCommand : public Command {
public:
    MonitorCommand()
        : Command("monitor", "Show the adapter's game controller live: its state, then one line per frame") {}

    void Configure(CLI::App& app) override {
        AddDeviceOption(
            app, Device,
            "The game controller of the adapter at this port (such as 1-2.3) or its sysfs path; "
            "without it the port the last run programmed, else the only adapter's game controllers present")
            ->option_text("PORT");
        app.add_flag("--json", Json, "One JSON object per line instead of text");
        // The check parses the whole word itself: "12x" stops at the x and is refused, "0" is
        // below the range, and 1073741825 is one more than MaxCount. Returning an empty string is
        // how a CLI11 validator accepts a value.
        app.add_option("--count", Count, "End after N lines, the first state included")
            ->type_name("N")
            ->check(CLI::Validator(
                [](std::string& text) -> std::string {
                    char* end = nullptr;
                    // strtoll sets errno on overflow but does not clear it on success, so a value
                    // left from an earlier call would make a good number look bad.
                    errno = 0;
                    const long long lines = std::strtoll(text.c_str(), &end, 10);
                    if (text.empty() || *end != '\0' || errno != 0 || lines < 1 || lines > MaxCount)
                        return "not a whole number from 1 to " + std::to_string(MaxCount) + ": " + text;
                    return {};
                },
                ""));
        app.add_option("--timeout", Timeout,
                       "Wait up to SECONDS (default 5, at most " + std::to_string(MaxWaitSeconds) +
                           ") for the game controller to appear")
            ->type_name("SECONDS")
            ->check(SecondsValidator());
    }

    int Execute(Environment& environment) override {
        // Owns the watcher that the loop below polls as well as the controllers found, so it has
        // to live as long as the loop.
        AdapterInput input(Device, Timeout, environment.Poll);
        // Optional only so that the reader can be built inside the try block and still be used
        // after it; past the block it always holds a value.
        std::optional<GamepadReader> reader;
        try {
            reader.emplace(input.Controllers);
        } catch (const EInput& failure) {
            // Listed a moment ago, and its node gone by now: unplugged.
            if (Vanished(failure.Error)) {
                // The failure names only the node, while the message also wants the port, so the
                // controller is looked up again. If none matches, the first one stands in, which
                // needs the list not to be empty.
                const auto which =
                    std::find_if(input.Controllers.begin(), input.Controllers.end(),
                                 [&](const GameController& c) { return c.Node == failure.Node; });
                return WentAway(environment,
                                which != input.Controllers.end() ? *which : input.Controllers.front());
            }
            throw Failure(ExitNoAdapter, OpenFailureMessage(failure));
        }

        long long lines = 0;
        // Prints one line and tells whether the run is done. Without --count it never is; with
        // --count 1 the first state below is already the last line and the loop is not entered.
        auto show = [&] {
            PrintState(environment, *reader);
            ++lines;
            return Count && lines >= *Count;
        };
        if (show())
            return ExitSuccess;

        // Nothing here has a timeout: the loop sleeps in poll until udev or a
        // node has news.
        std::vector<pollfd> fds{{input.Watcher->Fd(), POLLIN, 0}};
        // Slot 0 stays the watcher and the reader's nodes follow it; the tests after the poll rely
        // on that order.
        for (int fd : reader->Fds())
            fds.push_back({fd, POLLIN, 0});
        for (;;) {
            for (pollfd& fd : fds)
                fd.revents = 0;
            const int ready = environment.Poll(fds.data(), fds.size(), -1);
            if (ready < 0) {
                // A signal only interrupted the wait, so poll again; the top of the loop clears
                // revents first.
                if (errno == EINTR)
                    continue;
                throw Failure(ExitNoAdapter,
                              std::string("Cannot wait for the game controller: ") + std::strerror(errno));
            }
            // Every frame waiting, in order, one line each; then the removals.
            const bool readable =
                std::any_of(fds.begin() + 1, fds.end(), [](const pollfd& fd) { return fd.revents != 0; });
            // Starts as Idle when only the watcher woke the poll, so no node is read then.
            // Otherwise it reads until nothing is left. Any event bit counts as readable, hang-up
            // and error too, so that a lost node reaches ReadAvailable and can be reported as
            // Gone.
            for (ReadStatus status = readable ? reader->ReadAvailable() : ReadStatus::Idle;
                 status != ReadStatus::Idle; status = reader->ReadAvailable()) {
                if (status == ReadStatus::Gone)
                    return Gone(environment, *reader);
                if (show())
                    return ExitSuccess;
            }
            // Looked at only after the frames are drained, so those already waiting are still
            // printed before the message. The removal of a controller that is not being read gives
            // null, and the loop goes on.
            if (fds[0].revents != 0)
                if (const GameController* removed = Removed(input.Watcher->ReadChanges(), *reader))
                    return WentAway(environment, *removed);
        }
    }

private:
    // A node that is no longer there: its device left.
    static bool Vanished(int error) { return error == ENODEV || error == ENOENT; }

    // The controller read whose removal is among changes, if one is.
    static const GameController* Removed(const std::vector<ControllerChange>& changes,
                                         const GamepadReader& reader) {
        for (const ControllerChange& change : changes) {
            if (change.Action != ControllerChange::Kind::Removed)
                continue;
            // Compared by sysfs path. The pointer returned is to the reader's entry, not to the
            // one in changes, so it does not depend on how long the caller's list of changes
            // lives.
            for (const GameController& read : reader.Controllers())
                if (read.SysPath == change.Controller.SysPath)
                    return &read;
        }
        return nullptr;
    }

    // A controller left, which ends the run however many were read.
    static int WentAway(Environment& environment, const GameController& controller) {
        // The message goes to standard error, so with --json standard output still holds nothing
        // but JSON lines.
        PrintMessage(environment,
                     "The game controller " + controller.Node +
                         (controller.Port.empty() ? std::string() : " at port " + controller.Port) +
                         " went away");
        return ExitSuccess;
    }

    // Reading ended: a node gone (ENODEV, or ENOENT) is its controller
    // leaving; a node that fails otherwise is a failure of its own.
    static int Gone(Environment& environment, const GamepadReader& reader) {
        const GameController& failed = reader.Failed();
        if (!Vanished(reader.Error()))
            throw Failure(ExitNoAdapter,
                          "The game controller " + failed.Node +
                              (failed.Port.empty() ? std::string() : " at port " + failed.Port) +
                              " could not be read: " + std::strerror(reader.Error()));
        return WentAway(environment, failed);
    }

    // Builds the whole line first and prints it in one call. Both forms read the same state but
    // treat an axis without a reading differently: JSON leaves it out, the text shows "-".
    void PrintState(Environment& environment, const GamepadReader& reader) const {
        const GamepadState& state = reader.State();
        std::string out;
        if (Json) {
            // Where two controllers are read, the line carries the port and node of the first
            // only. The reader must have at least one.
            const GameController& first = reader.Controllers().front();
            JsonWriter json(out);
            json.BeginObject();
            if (first.Port.empty())
                json.Key("port").Null();
            else
                json.Field("port", first.Port);
            // Name rather than Field, because a path need not be UTF-8 and must come back exactly.
            json.Name("node", first.Node).Field("name", reader.Name());
            json.Key("axes").BeginObject();
            for (Axis axis : AllAxes) {
                if (const auto& reading = state[axis]) {
                    json.Key(AxisName(axis))
                        .BeginObject()
                        .Field("code", AbsName(reading->Code))
                        .Field("raw", reading->Raw)
                        .Field("value", reading->Value)
                        .EndObject();
                }
            }
            json.EndObject();
            json.Key("buttons").BeginArray();
            for (int number : state.Buttons.Numbers())
                json.Number(number);
            json.EndArray();
            json.Key("keys").BeginArray();
            for (const std::string& name : state.OtherKeyNames())
                json.String(name);
            json.EndArray();
            json.EndObject();
        } else {
            for (Axis axis : AllAxes) {
                // Nothing precedes the first axis; every later one is set off by two spaces.
                out += out.empty() ? "" : "  ";
                out += AxisName(axis);
                out += ' ';
                if (const auto& reading = state[axis]) {
                    out += std::to_string(reading->Value);
                    // The raw figure is shown only where it differs: value 128 from raw 130 prints
                    // "128 (raw 130)", and equal figures print just "128".
                    if (reading->Raw != reading->Value)
                        out += " (raw " + std::to_string(reading->Raw) + ")";
                } else {
                    out += '-';
                }
            }
            out += "  buttons";
            for (int number : state.Buttons.Numbers())
                out += ' ' + std::to_string(number);
            // The buttons column is always there, with "-" for none pressed, whereas the keys
            // column below appears only when there is a key to name.
            if (state.Buttons.Empty())
                out += " -";
            if (!state.OtherKeys.empty()) {
                out += "  keys";
                for (const std::string& name : state.OtherKeyNames())
                    out += ' ' + name;
            }
        }
        out += '\n';
        Print(environment, out);
    }

    std::string Device;
    static constexpr long long MaxCount = 1LL << 30;
    std::optional<long long> Count;
    // The help text of --timeout states this default as well, so the two have to change together.
    double Timeout = 5;
};

} // namespace

std::unique_ptr<Command> MakeMonitorCommand() {
    return std::make_unique<MonitorCommand>();
}

} // namespace vemo::cli
