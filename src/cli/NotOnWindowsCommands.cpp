// The verbs that Windows has no counterpart for yet: autoload (udev and the
// user's service manager program a plugged-in adapter on Linux), monitor and
// calibrate (the game controller read through evdev). They stay in --help, take any
// command line and fail as a usage error that says so.
#include "cli/Command.h"

#include <CLI/CLI.hpp>

namespace vemo::cli {

namespace {

class NotOnWindowsCommand : public Command {
public:
    NotOnWindowsCommand(std::string name, std::string description)
        : Command(name, std::move(description)), Name_(std::move(name)) {}

    void Configure(CLI::App& app) override {
        app.allow_extras();
        app.footer(ExitCodeHelp);
    }

    int Execute(Environment&) override { throw Failure(ExitUsage, Name_ + " is not on Windows yet"); }

private:
    std::string Name_;
};

} // namespace

std::unique_ptr<Command> MakeAutoloadCommand() {
    return std::make_unique<NotOnWindowsCommand>(
        "autoload", "Program adapters as they are plugged in (Linux only; not on Windows yet)");
}

std::unique_ptr<Command> MakeMonitorCommand() {
    return std::make_unique<NotOnWindowsCommand>(
        "monitor", "Show the adapter's game controller live (Linux only; not on Windows yet)");
}

std::unique_ptr<Command> MakeCalibrateCommand() {
    return std::make_unique<NotOnWindowsCommand>(
        "calibrate",
        "Measure worn sticks into a settings file's calibration (Linux only; not on Windows yet)");
}

} // namespace vemo::cli
