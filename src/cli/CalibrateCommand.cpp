// vemoctl calibrate [SETTINGS] ...: measures worn sticks, keeps their
// calibration in the settings file and programs the adapter with it, so that
// its own tables correct them; calibrate --clear SETTINGS takes it out again.
#include "cli/AdapterInput.h"
#include "cli/Command.h"
#include "cli/Json.h"
#include "cli/Output.h"
#include "cli/Parameters.h"
#include "cli/Program.h"
#include "cli/Text.h"
#include "curves/Calibration.h"
#include "input/GamepadReader.h"
#include "parameters/ParameterSet.h"
#include "settings/Saveman.h"
#include "settings/SettingsFormat.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace vemo::cli {

namespace {

constexpr std::size_t Axes = AxisCount;
using AxisFlags = std::array<bool, Axes>;

// "X1,Y2": the axes named, or nothing when a name is none of the four.
std::optional<AxisFlags> ParseAxes(const std::string& text) {
    AxisFlags flags{};
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        const std::string name = text.substr(start, end - start);
        const auto axis =
            std::find_if(AllAxes.begin(), AllAxes.end(), [&](Axis a) { return name == vemo::AxisName(a); });
        if (axis == AllAxes.end())
            return std::nullopt;
        flags[static_cast<std::size_t>(*axis)] = true;
        if (end == text.size())
            return flags;
        start = end + 1;
    }
}

// "X1, Y2".
std::string AxisList(const AxisFlags& flags) {
    std::string list;
    for (Axis axis : AllAxes)
        if (flags[static_cast<std::size_t>(axis)])
            list += std::string(list.empty() ? "" : ", ") + vemo::AxisName(axis);
    return list;
}

// Whether an answer to a yes/no question is yes.
bool IsYes(std::string answer) {
    std::transform(answer.begin(), answer.end(), answer.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    while (!answer.empty() && (answer.back() == ' ' || answer.back() == '\r'))
        answer.pop_back();
    return answer == "y" || answer == "yes";
}

class CalibrateCommand : public Command {
public:
    CalibrateCommand()
        : Command("calibrate", "Measure worn sticks and keep their calibration in a settings file, which the "
                               "adapter's own tables then apply") {}

    void Configure(CLI::App& app) override {
        AddSettingsArgument(
            app, File, "Settings file: its parameter set is programmed and written with the calibration");
        auto* device = AddDeviceOption(
                           app, Device,
                           "The adapter at this port (such as 1-2.3) or its sysfs path; without it the first "
                           "adapter, and the game controller of the port the run programmed")
                           ->option_text("PORT");
        auto* axes =
            app.add_option("--axes", AxesText, "The axes to measure, such as X1,Y1 (default all four)")
                ->option_text("AXES")
                ->check(CLI::Validator(
                    [](std::string& text) -> std::string {
                        if (ParseAxes(text))
                            return {};
                        return "not a list of axes: \"" + text +
                               "\"; give some of X1, Y1, X2, Y2, separated by commas";
                    },
                    ""));
        auto* rest = app.add_option("--rest", Rest, "Measure the sticks at rest for SECONDS (default 2)")
                         ->option_text("SECONDS")
                         ->check(SecondsValidator());
        auto* sweep =
            app.add_option("--sweep", Sweep, "Measure the sticks moved to their ends for SECONDS (default 8)")
                ->option_text("SECONDS")
                ->check(SecondsValidator());
        auto* timeout =
            app.add_option("--timeout", Timeout,
                           "Wait up to SECONDS (default 10, at most 3600) for the game controller to appear")
                ->option_text("SECONDS")
                ->check(SecondsValidator());
        auto* noProgram =
            app.add_flag("--no-program", NoProgram,
                         "Program nothing: measure the game controller as it runs now, its values "
                         "taken as raw positions");
        app.add_option("-o,--output", Output,
                       "Write the settings file FILE (without it SETTINGS, after a question)")
            ->option_text("FILE")
            ->check(CLI::Validator(
                [](std::string& text) -> std::string { return text.empty() ? "an empty file name" : ""; },
                ""));
        auto* clear =
            app.add_flag("--clear", Clear,
                         "Remove every calibration from SETTINGS (or write the set without it to -o "
                         "FILE); nothing is measured or programmed");
        for (CLI::Option* option : {device, axes, rest, sweep, timeout, noProgram})
            clear->excludes(option);
        AddJsonOption(app);
    }

    int Execute(Environment& environment) override {
        if (Clear)
            return ClearCalibrations(environment);
        const AxisFlags asked = AxesText.empty() ? AxisFlags{true, true, true, true} : *ParseAxes(AxesText);
        const Target target = TargetFile(environment);
        if (!Device.empty())
            ControllerPort(Device); // a name no controller can be found by fails before anything is sent
        const LoadedSettings loaded = Load(environment);

        if (!NoProgram)
            ProgramSet(environment, RawParameterSet(loaded.Parameters, asked));
        const std::array<AxisMeasurement, Axes> measured = Measure(environment, asked);

        ParameterSet calibrated = loaded.Parameters;
        const auto axes = AxesOf(calibrated);
        std::array<std::optional<AxisCalibration>, Axes> results;
        for (Axis axis : AllAxes) {
            const auto i = static_cast<std::size_t>(axis);
            if (!asked[i])
                continue;
            results[i] = measured[i].Result();
            if (results[i])
                axes[i]->SetCalibration(*results[i]);
            else
                PrintMessage(environment, "warning: " + std::string(vemo::AxisName(axis)) +
                                              (measured[i].Samples() == 0
                                                   ? " gave no value (the game controller has no such axis)"
                                                   : " did not move out of its rest band both ways") +
                                              ": no calibration for it");
        }
        if (std::none_of(results.begin(), results.end(), [](const auto& r) { return r.has_value(); })) {
            if (!NoProgram)
                ProgramSet(environment, loaded.Parameters);
            throw Failure(ExitNotSeen, "None of the axes measured (" + AxisList(asked) +
                                           ") moved out of its rest band both ways: nothing written");
        }

        const bool write = !target.Ask || Ask(environment, target.Name);
        if (write)
            SaveSettings(target.Name, calibrated);
        if (!NoProgram)
            ProgramAfter(environment, write ? calibrated : loaded.Parameters, write ? target.Name : "");
        Report(environment, asked, measured, results, write ? target.Name : std::string());
        return ExitSuccess;
    }

private:
    // Where the calibration goes, and whether to ask first.
    struct Target {
        std::string Name;
        bool Ask = false;
    };

    // Decided before anything is sent: -o, else SETTINGS after a question,
    // which needs a terminal.
    Target TargetFile(const Environment& environment) const {
        if (!Output.empty())
            return {Output, false};
        if (File.empty())
            throw Failure(ExitUsage, "without SETTINGS, name the settings file to write with -o FILE");
        if (!environment.InputIsTerminal)
            throw Failure(ExitUsage,
                          "standard input is no terminal to ask before " + Shown(File) +
                              " is written: name the file to write with -o FILE (SETTINGS itself too)");
        return {File, true};
    }

    // SETTINGS' set (the start state without it), its notes printed; a load
    // that stopped is a failure.
    LoadedSettings Load(Environment& environment) const {
        LoadedSettings loaded = LoadParameters(File);
        for (const std::string& message : loaded.NoteMessages())
            PrintMessage(environment, message);
        if (loaded.Stop)
            throw Failure(ExitSettingsFile, SettingsStopMessage(File, *loaded.Stop));
        return loaded;
    }

    // One programming run with parameters, the firmware and port SETTINGS
    // chooses, through the run `program` makes.
    void ProgramSet(Environment& environment, const ParameterSet& parameters) const {
        ProgramRequest request;
        request.SettingsFile = File;
        request.Device = Device;
        request.Quiet = true;
        request.Parameters = parameters;
        ProgramOnce(environment, request);
    }

    // The run after the measurement. The firmware started by the first run
    // may have taken the adapter off the loader's IDs: a failure says where
    // the calibration is kept.
    void ProgramAfter(Environment& environment, const ParameterSet& parameters,
                      const std::string& written) const {
        try {
            ProgramSet(environment, parameters);
        } catch (const Exception& failure) {
            if (written.empty())
                throw;
            throw Failure(failure.Why(),
                          failure.Message() + "; the calibration is written to " + Shown(written) +
                              ": plug the adapter in again and run 'vemoctl program " + Shown(written) + "'");
        }
    }

    bool Ask(Environment& environment, const std::string& file) const {
        Write(*environment.Err, EscapeControls("Write the calibration to " + Shown(file) + "? [y/N] ",
                                               environment.Unicode, true));
        environment.Err->flush();
        const std::optional<std::string> answer = environment.ReadLine();
        return answer && IsYes(*answer);
    }

    // An instruction: on standard output, or beside a JSON document on
    // standard error.
    void Say(Environment& environment, const std::string& text) const {
        if (Json)
            PrintMessage(environment, text);
        else
            Print(environment, text + "\n");
    }

    // Both steps on the adapter's game controller: each frame's values of the
    // axes asked go to their measurement, the first step's as the rest, the
    // second's as the sweep.
    std::array<AxisMeasurement, Axes> Measure(Environment& environment, const AxisFlags& asked) const {
        AdapterInput input(Device, Timeout, environment.Poll);
        std::optional<GamepadReader> reader;
        try {
            reader.emplace(input.Controllers);
        } catch (const EInput& failure) {
            throw Failure(ExitNoAdapter, OpenFailureMessage(failure));
        }
        std::array<AxisMeasurement, Axes> measured;
        const bool live = environment.OutputIsTerminal && !Json;
        bool sweeping = false;
        const auto take = [&] {
            for (Axis axis : AllAxes) {
                const auto i = static_cast<std::size_t>(axis);
                if (const auto& reading = reader->State()[axis]; reading && asked[i]) {
                    if (sweeping)
                        measured[i].AddSweep(reading->Value);
                    else
                        measured[i].AddRest(reading->Value);
                }
            }
            if (live)
                Write(*environment.Out, "\r" + LiveLine(*reader, measured, asked));
        };

        std::vector<pollfd> fds{{input.Watcher->Fd(), POLLIN, 0}};
        for (int fd : reader->Fds())
            fds.push_back({fd, POLLIN, 0});
        const auto step = [&](const std::string& instruction, double seconds) {
            Say(environment, instruction + " (" + SecondsText(seconds) + " s)");
            const auto end = environment.Now() + std::chrono::microseconds(std::llround(seconds * 1e6));
            take(); // the state as the step begins
            for (auto now = environment.Now(); now < end; now = environment.Now()) {
                for (pollfd& fd : fds)
                    fd.revents = 0;
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now).count();
                const int ready = environment.Poll(fds.data(), fds.size(), static_cast<int>(left));
                if (ready < 0) {
                    if (errno == EINTR)
                        continue;
                    throw Failure(ExitNoAdapter, std::string("Cannot wait for the game controller: ") +
                                                     std::strerror(errno));
                }
                // What came after the step's end belongs to the next one.
                if (ready == 0 || environment.Now() >= end)
                    continue;
                for (ReadStatus status = reader->ReadAvailable(); status != ReadStatus::Idle;
                     status = reader->ReadAvailable()) {
                    if (status == ReadStatus::Gone)
                        throw Failure(ExitNoAdapter, Left(reader->Failed()));
                    take();
                }
                if (fds[0].revents != 0)
                    for (const ControllerChange& change : input.Watcher->ReadChanges())
                        for (const GameController& read : reader->Controllers())
                            if (change.Action == ControllerChange::Kind::Removed &&
                                read.SysPath == change.Controller.SysPath)
                                throw Failure(ExitNoAdapter, Left(read));
            }
            if (live)
                Write(*environment.Out, "\n");
        };
        step("Leave the sticks at rest", Rest);
        sweeping = true;
        step("Move each stick to its ends, several times", Sweep);
        return measured;
    }

    static std::string Left(const GameController& controller) {
        return "The game controller " + controller.Node +
               (controller.Port.empty() ? std::string() : " at port " + controller.Port) +
               " went away before the measurement was done";
    }

    // "X1 140 (139..141)  Y1 128 (128..128)": each axis asked, its value now
    // and the extents seen.
    static std::string LiveLine(const GamepadReader& reader,
                                const std::array<AxisMeasurement, Axes>& measured, const AxisFlags& asked) {
        std::string line;
        for (Axis axis : AllAxes) {
            const auto i = static_cast<std::size_t>(axis);
            if (!asked[i])
                continue;
            line += std::string(line.empty() ? "" : "  ") + vemo::AxisName(axis) + " ";
            const auto& reading = reader.State()[axis];
            line += reading ? std::to_string(reading->Value) : std::string("-");
            if (measured[i].Lowest())
                line += " (" + std::to_string(*measured[i].Lowest()) + ".." +
                        std::to_string(*measured[i].Highest()) + ")";
        }
        return line + "   ";
    }

    void Report(Environment& environment, const AxisFlags& asked,
                const std::array<AxisMeasurement, Axes>& measured,
                const std::array<std::optional<AxisCalibration>, Axes>& results,
                const std::string& written) const {
        std::string out;
        if (Json) {
            JsonWriter json(out);
            json.BeginObject().Field("ok", true).Key("axes").BeginObject();
            for (Axis axis : AllAxes) {
                const auto i = static_cast<std::size_t>(axis);
                if (!asked[i])
                    continue;
                json.Key(vemo::AxisName(axis));
                if (results[i])
                    WriteCalibrationFields(json.BeginObject(), *results[i])
                        .Field("samples", measured[i].Samples())
                        .EndObject();
                else
                    json.Null();
            }
            json.EndObject().NameOrNull("file", written).Field("programmed", !NoProgram).EndObject();
            out += '\n';
        } else {
            for (Axis axis : AllAxes) {
                const auto i = static_cast<std::size_t>(axis);
                if (results[i])
                    out += std::string(vemo::AxisName(axis)) + " Calibration " +
                           CalibrationFigures(*results[i]) + " (" + std::to_string(measured[i].Samples()) +
                           " values)\n";
            }
            out +=
                written.empty() ? std::string("Nothing written") : "Calibration written to " + Shown(written);
            if (!NoProgram)
                out += written.empty() ? "; the adapter has the settings file's set again"
                                       : "; the adapter is programmed with it";
            out += "\n";
        }
        Print(environment, out);
    }

    int ClearCalibrations(Environment& environment) const {
        if (File.empty())
            throw Failure(ExitUsage, "--clear needs the SETTINGS file whose calibration it removes");
        LoadedSettings loaded = Load(environment);
        AxisFlags cleared{};
        const auto axes = AxesOf(loaded.Parameters);
        for (std::size_t i = 0; i < Axes; ++i) {
            cleared[i] = axes[i]->Calibration.has_value();
            axes[i]->ClearCalibration();
        }
        const std::string target = Output.empty() ? File : Output;
        SaveSettings(target, loaded.Parameters);
        std::string out;
        if (Json) {
            JsonWriter json(out);
            json.BeginObject().Field("ok", true).Name("file", target).Key("cleared").BeginArray();
            for (Axis axis : AllAxes)
                if (cleared[static_cast<std::size_t>(axis)])
                    json.String(vemo::AxisName(axis));
            json.EndArray().EndObject();
            out += '\n';
        } else {
            const std::string list = AxisList(cleared);
            out = (list.empty() ? std::string("No axis had a calibration")
                                : "Removed the calibration of " + list) +
                  "; written to " + Shown(target) + "\n";
        }
        Print(environment, out);
        return ExitSuccess;
    }

    std::string File;
    std::string Device;
    std::string AxesText;
    double Rest = 2;
    double Sweep = 8;
    double Timeout = 10;
    bool NoProgram = false;
    std::string Output;
    bool Clear = false;
};

} // namespace

std::unique_ptr<Command> MakeCalibrateCommand() {
    return std::make_unique<CalibrateCommand>();
}

} // namespace vemo::cli
