// vemoctl program [SETTINGS] ...: one programming run, the window's own.
#include "cli/Command.h"
#include "cli/Firmware.h"
#include "cli/Json.h"
#include "cli/Parameters.h"
#include "cli/Text.h"
#include "cli/Transcript.h"
#include "hexbuffer/Tovohex.h"
#include "usb/SimAdapter.h"
#include "usb/USB.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <memory>
#include <ostream>

namespace vemo::cli {

namespace {

class ProgramCommand : public Command {
public:
    ProgramCommand()
        : Command("program",
                  "Program an adapter with a settings file (or the start state) and a firmware file, "
                  "as the window's >RUN< does") {}

    void Configure(CLI::App& app) override {
        app.add_option("SETTINGS", SettingsFile, "Settings file; without one, the program's start state");
        auto* firmware =
            app.add_option("--firmware", FirmwareText,
                           "Firmware by the firmware combo's text: \"Sliders\", \"2nd Joystick\", "
                           "any other text the default firmware");
        auto* firmwareFile =
            app.add_option("--firmware-file", FirmwareFile, "Firmware by the path of an Intel HEX file");
        firmware->excludes(firmwareFile);
        app.add_option("--device", Device, "The adapter by the path 'vemoctl list' shows, or its sysfs name");
        app.add_flag("--dry-run", DryRun,
                     "Run against the simulated adapter and print a transcript of every transfer");
        app.add_flag("--verify", Verify,
                     "Read back every line and record written before the reset is released");
        // Only "--wait" or "--wait=SECONDS": a separate word after it is the
        // settings file.
        Wait =
            app.add_flag("--wait{5}", WaitSeconds,
                         "After the release, wait up to SECONDS (default 5) for the adapter to leave the bus "
                         "and the firmware's own device to appear at its port")
                ->option_text("[=SECONDS]")
                ->check(CLI::Validator(
                    [](std::string& text) -> std::string {
                        char* end = nullptr;
                        const double seconds = std::strtod(text.c_str(), &end);
                        if (text.empty() || *end != '\0' || !(seconds >= 0 && seconds <= 3600))
                            return "not a number of seconds from 0 to 3600: " + text;
                        return {};
                    },
                    "SECONDS"));
        AddJsonOption(app);
        auto* quiet = app.add_flag("-q,--quiet", Quiet, "Print nothing but failures");
        auto* verbose = app.add_flag("-v,--verbose", Verbose, "Print the transcript of a real run too");
        quiet->excludes(verbose);
    }

    int Execute(Environment& environment) override {
        Parameters parameters = LoadParameters(SettingsFile);
        if (parameters.Stop)
            throw Failure(ExitSettingsFile, SettingsStopMessage(SettingsFile, *parameters.Stop));

        const std::string choice = FirmwareText ? *FirmwareText : parameters.FirmwareChoice();
        const std::vector<std::filesystem::path> dirs = environment.FirmwareSearchDirs();
        const FirmwareCheck firmware =
            FirmwareFile.empty() ? CheckFirmwareChoice(choice, dirs) : CheckFirmwareFile(FirmwareFile);
        if (!firmware.Ok())
            throw Failure(ExitFirmwareFile, firmware.Message());
        if (const std::string warning = firmware.OverlapWarning(); !warning.empty() && !Quiet)
            *environment.Err << "vemoctl: " << warning << '\n';

        SimAdapter simulated;
        SimUsbIo simulatedIo(simulated);
        std::unique_ptr<UsbIo> real;
        UsbIo* io = &simulatedIo;
        if (!DryRun) {
            real = environment.MakeUsbIo();
            io = real.get();
        }
        RecordingUsbIo recording(*io);
        ProgrammingOptions options;
        options.Sleep = recording.RecordPauses(DryRun ? SleepFunction{} : environment.Sleep);
        // The file found above: a run reads the same one by the same lookup.
        options.FirmwareDirs = {firmware.Folder()};
        TovoHex buffer;
        ProgramAdapter(recording, parameters.Set(), buffer, choice, options);

        std::string out;
        if (Json) {
            WriteJson(out, parameters, firmware, recording, DryRun ? &simulated : nullptr);
        } else if (!Quiet) {
            if (DryRun || Verbose)
                AppendTranscript(out, recording);
            AppendSummary(out, parameters, firmware, recording);
            if (DryRun)
                AppendRamSummary(out, SummariseRam(recording, simulated.Memory), environment.Unicode);
        }
        environment.Out->write(out.data(), static_cast<std::streamsize>(out.size()));
        return ExitSuccess;
    }

private:
    void AppendSummary(std::string& out, const Parameters& parameters, const FirmwareCheck& firmware,
                       const RecordingUsbIo& recording) const {
        out += DryRun ? "Simulated adapter programmed" : "Adapter programmed";
        out += ": settings " + (parameters.File.empty() ? std::string("(start state)") : parameters.File);
        out += ", firmware " + firmware.Path->string() + " (" + std::to_string(firmware.Image.RecordCount()) +
               " records, " + std::to_string(firmware.Bytes) + " bytes)\n";
        out += std::to_string(recording.TransfersDone()) + " transfers, " +
               std::to_string(recording.BytesDone()) + " bytes, " + std::to_string(recording.Pauses()) +
               " pauses (" + std::to_string(recording.PausedMilliseconds()) + " ms)\n";
    }

    void WriteJson(std::string& out, const Parameters& parameters, const FirmwareCheck& firmware,
                   const RecordingUsbIo& recording, const SimAdapter* simulated) const {
        JsonWriter json(out);
        json.BeginObject().Field("ok", true).Field("dryRun", DryRun);
        json.Key("settings");
        if (parameters.File.empty())
            json.Null();
        else
            json.String(parameters.File);
        json.Key("firmware")
            .BeginObject()
            .Field("choice", firmware.Choice)
            .Field("path", firmware.Path->string())
            .Field("records", firmware.Image.RecordCount())
            .Field("bytes", firmware.Bytes)
            .EndObject();
        json.Field("transfers", recording.TransfersDone())
            .Field("bytes", recording.BytesDone())
            .Field("pauses", recording.Pauses())
            .Field("pausedMilliseconds", recording.PausedMilliseconds());
        if (simulated || Verbose) {
            json.Key("transcript");
            WriteTranscript(json, recording);
        }
        if (simulated) {
            json.Key("ram");
            WriteRamSummary(json, SummariseRam(recording, simulated->Memory));
        }
        json.EndObject();
        out += '\n';
    }

    std::string SettingsFile;
    std::optional<std::string> FirmwareText;
    std::filesystem::path FirmwareFile;
    std::string Device;
    bool DryRun = false;
    bool Verify = false;
    double WaitSeconds = 5;
    CLI::Option* Wait = nullptr;
    bool Quiet = false;
    bool Verbose = false;
};

} // namespace

std::unique_ptr<Command> MakeProgramCommand() {
    return std::make_unique<ProgramCommand>();
}

} // namespace vemo::cli
