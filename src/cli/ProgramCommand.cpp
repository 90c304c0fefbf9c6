// vemoctl program [SETTINGS] ...: one programming run, the window's own.
#include "autoload/Autoload.h"
#include "autoload/UdevRule.h"
#include "cli/Command.h"
#include "cli/ControllerReport.h"
#include "cli/Firmware.h"
#include "cli/Json.h"
#include "cli/Output.h"
#include "cli/Parameters.h"
#include "cli/Program.h"
#include "cli/Text.h"
#include "cli/Transcript.h"
#include "firmware/FirmwareChoice.h"
#include "hexbuffer/Tovohex.h"
#include "platform/Interrupt.h"
#include "platform/Utf8Path.h"
#include "usb/RunProgress.h"
#include "usb/SimAdapter.h"
#include "usb/USB.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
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
        AddSettingsArgument(app, Request.SettingsFile,
                            "Settings file; without one, the program's start state");
        auto* firmware =
            app.add_option("--firmware", Request.FirmwareText,
                           "Firmware by the firmware combo's text: \"Sliders\", \"2nd Joystick\", "
                           "or \"default\" for the default firmware")
                ->type_name("CHOICE")
                ->check(CLI::Validator(
                    [](std::string& text) -> std::string {
                        if (FirmwareOptionChoice(text))
                            return {};
                        return "not a firmware: \"" + text + "\"; give " + FirmwareOptionValues();
                    },
                    ""));
        auto* firmwareFile = app.add_option("--firmware-file", Request.FirmwareFile,
                                            "Firmware by the path of an Intel HEX file")
                                 ->type_name("PATH");
        firmware->excludes(firmwareFile);
        AddDeviceOption(
            app, Request.Device,
            "The adapter at this port, as 'vemoctl list' shows it (such as 1-1.4), or its sysfs path "
            "or /dev/bus/usb node");
        app.add_flag("--dry-run", Request.DryRun,
                     "Run against the simulated adapter and print a transcript of every transfer");
        app.add_flag("--verify", Request.Verify,
                     "Read back every line and record written before the reset is released");
        // Only "--wait" or "--wait=SECONDS": a separate word after it is the
        // settings file.
        Wait = app.add_flag(
                      "--wait{" + std::to_string(DefaultWaitSeconds) + "}", WaitText,
                      "After the release, wait up to SECONDS (default " + std::to_string(DefaultWaitSeconds) +
                          ") for the adapter to leave the bus and the firmware's own device to appear at its "
                          "port")
                   ->option_text("[=SECONDS]")
                   ->check(SecondsValidator());
        app.add_flag("--strict", Request.Strict,
                     "A line of the settings file the load skips or changes is a failure (exit 2): nothing "
                     "is sent");
        AddJsonOption(app);
        auto* quiet = app.add_flag("-q,--quiet", Request.Quiet, "Print nothing but failures");
        auto* verbose =
            app.add_flag("-v,--verbose", Request.Verbose, "Print the transcript of a real run too");
        quiet->excludes(verbose);
    }

    int Execute(Environment& environment) override {
        // "--wait 3" gives the settings file "3": where no such file is, the
        // seconds were meant.
        if (Wait->count() > 0 && !Request.SettingsFile.empty() && LooksLikeSeconds(Request.SettingsFile)) {
            std::error_code error;
            const std::string seconds = Shortened(Request.SettingsFile);
            if (!std::filesystem::exists(Request.SettingsFile, error))
                throw Failure(ExitUsage, "no settings file \"" + seconds + "\"; to wait " + seconds +
                                             " seconds, write --wait=" + seconds);
        }
        if (Request.FirmwareText)
            Request.FirmwareText = FirmwareOptionChoice(*Request.FirmwareText);
        if (Wait->count() > 0)
            Request.WaitForFirmware =
                std::chrono::milliseconds(std::llround(std::strtod(WaitText.c_str(), nullptr) * 1000));
        return Program(environment);
    }

    // The run, whether the command line or ProgramOnce set the request: the
    // settings, the adapter's name, the firmware, the target, the run on it
    // and its report, in that order.
    int Program(Environment& environment) {
        // The file is read once: the settings and the port it is limited to
        // come from the same text.
        const std::string text =
            Request.SettingsFile.empty() ? std::string() : ReadSettingsFile(Request.SettingsFile);
        LoadedSettings settings = LoadSettings(environment, text);
        if (Request.Parameters)
            settings.Parameters = *Request.Parameters;
        std::optional<DeviceName> device = ParseDevice();
        if (const std::optional<std::string> skip = LimitToPortOfFile(environment, text, device))
            return ReportSkip(environment, *skip);
        const FirmwareCheck firmware = PickFirmware(environment, settings);
        const Target target = OpenTarget(environment, device);
        RecordingUsbIo recording(*target.Io);
        const ProgramResult result = RunOn(environment, recording, settings, firmware, device);
        Report(environment, settings, firmware, recording, result, target.Simulated.get());
        return ExitSuccess;
    }

    // What the run is asked for, from the command line or from ProgramOnce.
    // Its Device is as given; a settings file limited to a port sets it when
    // it is empty.
    ProgramRequest Request;

private:
    // What a run programs: the link to the adapters, or for a dry run the
    // simulated adapter behind a link of its own.
    struct Target {
        std::unique_ptr<SimAdapter> Simulated; // a dry run's only
        std::unique_ptr<UsbIo> Io;
    };

    // The parameter set from the settings file's text (the start state
    // without a file), its notes printed; a load that stopped, one that set
    // nothing (as autoload refuses it; its notes, a line each of a firmware
    // image, say, are left out), or with --strict one that skipped or
    // changed a line, is a failure.
    LoadedSettings LoadSettings(Environment& environment, const std::string& text) const {
        LoadedSettings settings = LoadParameters(Request.SettingsFile, text);
        if (!Request.SettingsFile.empty() && !settings.Stop && settings.SettingLines == 0)
            throw Failure(ExitSettingsFile, NoSettingsMessage(Request.SettingsFile) + "; nothing is sent");
        if (Request.Notes && (!Request.Quiet || Request.Strict))
            for (const std::string& message : settings.NoteMessages())
                PrintMessage(environment, message);
        if (settings.Stop)
            throw Failure(ExitSettingsFile, SettingsStopMessage(Request.SettingsFile, *settings.Stop));
        if (Request.Strict && !settings.Notes.empty())
            throw Failure(ExitSettingsFile, settings.StrictMessage());
        return settings;
    }

    // --device, parsed here, once; the run is handed the result. None without
    // --device.
    std::optional<DeviceName> ParseDevice() const {
        if (Request.Device.empty())
            return std::nullopt;
        std::optional<DeviceName> device = ParseDeviceName(Request.Device);
        if (!device)
            throw Failure(ExitUsage, "--device: not an adapter's path: " + Shortened(Request.Device) +
                                         " (a port such as 1-1.4, its sysfs path, or its /dev/bus/usb node)");
        return device;
    }

    // The report of a run that a settings file limited to another port: why
    // nothing was done.
    int ReportSkip(Environment& environment, const std::string& skip) const {
        std::string out;
        if (Json) {
            JsonWriter(out)
                .BeginObject()
                .Field("ok", true)
                .Field("skipped", true)
                .Field("reason", skip)
                .EndObject();
            out += '\n';
        } else if (!Request.Quiet) {
            out = OneLine(skip) + '\n';
        }
        Print(environment, out);
        return ExitSuccess;
    }

    // The firmware is found and read before anything is sent, so that a
    // missing or broken file leaves the adapter untouched; the run then
    // writes this very image.
    FirmwareCheck PickFirmware(Environment& environment, const LoadedSettings& settings) const {
        const std::string choice = Request.FirmwareText ? *Request.FirmwareText
                                                        : FirmwareChoiceOf(settings.Parameters.FirmwareIndex);
        FirmwareCheck firmware = Request.FirmwareFile.empty()
                                     ? CheckFirmwareChoice(choice, environment.FirmwareSearchDirs())
                                     : CheckFirmwareFile(PathOfUtf8(Request.FirmwareFile));
        if (!firmware.Ok())
            throw Failure(ExitFirmwareFile, firmware.Message());
        if (!Request.Quiet)
            for (const std::string& warning : firmware.Warnings())
                PrintMessage(environment, warning);
        return firmware;
    }

    // A real run's target: the environment's link to the adapters. A dry
    // run's: one simulated adapter (Simulate).
    Target OpenTarget(Environment& environment, const std::optional<DeviceName>& device) const {
        if (Request.DryRun)
            return Simulate(device);
        Target target;
        target.Io = environment.MakeUsbIo();
        return target;
    }

    // A dry run's target: one simulated adapter, at the device named if one
    // is. Its own log keeps neither data nor past steps: the recording around
    // it has what the report needs. On the heap, where its 64 KiB memory takes
    // no fresh stack pages.
    static Target Simulate(const std::optional<DeviceName>& device) {
        Target target;
        target.Simulated = std::make_unique<SimAdapter>();
        target.Simulated->Log.KeepData = false;
        target.Simulated->Log.KeepSteps = false;
        auto io = std::make_unique<SimUsbIo>(*target.Simulated);
        if (device && !device->Port.empty()) {
            io->Info.Port = device->Port;
            io->Info.Bus = std::atoi(device->Port.c_str());
        } else if (device) {
            io->Info.Bus = device->Bus;
            io->Info.Address = device->Address;
        }
        // Its firmware's device: the adapter's own IDs, named as what it is.
        io->AfterCpuStart = DeviceSeen{io->Info.Vendor, io->Info.Product, "simulated firmware device", ""};
        target.Io = std::move(io);
        return target;
    }

    // The run on the target through recording, and with --wait the look for
    // the firmware's game controller. A failure of the link is passed on
    // with the adapter and the state it is left in, after the transcript
    // (--verbose).
    ProgramResult RunOn(Environment& environment, RecordingUsbIo& recording, const LoadedSettings& settings,
                        const FirmwareCheck& firmware, const std::optional<DeviceName>& device) {
        // A dry run's transcript is printed as it is made; a run that prints
        // no transcript only counts. The others keep every step.
        if (!Json && Request.DryRun && !Request.Quiet) {
            recording.StreamTranscript(
                [this, &environment](std::string_view text) { Print(environment, text); });
        } else if (!Json && (Request.Quiet || !Request.Verbose)) {
            recording.CountOnly();
        } else {
            // One transfer per firmware record (two with the read-back), and
            // a few hundred around them: room for all, so that the records
            // are not copied over and over as they grow.
            const std::size_t passes = Request.Verify ? 2 : 1;
            recording.Log.Requests.reserve(passes * (firmware.Image.RecordCount() + 256));
            recording.Log.Bytes.reserve(passes * (firmware.Bytes + 2048));
        }
        // From here to the report, a signal stops a real run between two
        // transfers rather than the process, and the failure says what the
        // chip is left with. A dry run sends nothing a signal could cut in
        // two.
        CancelToken cancel;
        std::optional<SignalGuard> signals;
        if (!Request.DryRun)
            signals.emplace(cancel);
        ProgrammingOptions options;
        options.Sleep = recording.RecordPauses(Request.DryRun ? SleepFunction{}
                                                              : CancellableSleep(environment.Sleep, cancel));
        options.Cancel = &cancel;
        options.Device = device;
        options.Verify = Request.Verify;
        options.RecordPort = !Request.DryRun;
        options.WaitForFirmware = Request.WaitForFirmware;

        ProgramResult result;
        try {
            // A port line of the file that names no port names no adapter.
            if (!device && !Request.Device.empty())
                throw EUsb(TUsb::NoAdapterMessage, Reason::NoAdapter);
            // Only for the run: what it held takes the output then.
            TovoHex buffer;
            result = ProgramAdapter(recording, settings.Parameters, buffer, FirmwareImage(firmware.Image),
                                    options);
        } catch (const EInterrupted&) {
            PrintFailedTranscript(environment, recording);
            throw; // its message names the chip's state; its signal gives the exit code
        } catch (const EUsb& failure) {
            PrintFailedTranscript(environment, recording);
            throw Failure(failure.Why(), failure.Message() + Context(failure, recording));
        }

        if (!result.PortRecordWarning.empty() && !Request.Quiet)
            PrintMessage(environment, "warning: " + result.PortRecordWarning);

        // The firmware's game controller, whose node follows its USB device.
        if (result.Firmware && !Request.DryRun)
            Controller = environment.LookForController(
                result.Firmware->Port, std::min(ControllerWait, *options.WaitForFirmware), environment.Poll);
        // A signal after the last request was meant for the run all the same.
        signals.reset();
        if (cancel.Cancelled())
            throw EInterrupted(cancel.Signal(), RunProgress::Started());
        return result;
    }

    // What the run did: JSON, or the summary, with the transcript for a dry
    // run and with --verbose; the RAM the simulated adapter was left with
    // for a dry run.
    void Report(Environment& environment, const LoadedSettings& settings, const FirmwareCheck& firmware,
                const RecordingUsbIo& recording, const ProgramResult& result,
                const SimAdapter* simulated) const {
        std::string out;
        if (Json) {
            WriteJson(out, settings, firmware, recording, result, simulated);
        } else if (!Request.Quiet) {
            if (simulated || Request.Verbose)
                AppendTranscript(out, recording);
            AppendSummary(out, settings, firmware, recording, result);
            if (simulated)
                AppendRamSummary(out, SummariseRam(recording, simulated->Memory), environment.Unicode);
        }
        Print(environment, out);
    }

    // A settings file limited to one port (vemoctl autoload enable --device)
    // programs only the adapter there: without --device the run takes that
    // port, with another port it does nothing and says so (the message).
    std::optional<std::string> LimitToPortOfFile(Environment& environment, std::string_view text,
                                                 std::optional<DeviceName>& device) {
        if (Request.SettingsFile.empty())
            return std::nullopt;
        const std::optional<std::string> chosen = AutoloadDeviceOf(text);
        if (!chosen)
            return std::nullopt;
        if (!device) {
            Request.Device = *chosen;
            device = ParseDeviceName(Request.Device);
            return std::nullopt;
        }
        std::string port = device->Port;
        if (port.empty() && !Request.DryRun) // a usbfs node: the port of the adapter at that address
            for (const AdapterInfo& adapter : environment.MakeUsbIo()->List())
                if (adapter.Bus == device->Bus && adapter.Address == device->Address)
                    port = adapter.Port;
        if (port.empty())
            return std::nullopt; // nothing there to compare; the run says what it finds
        return PortSkipMessage(Request.SettingsFile, text, port);
    }

    // With --verbose, the transcript of a run that failed, before its
    // failure is reported.
    void PrintFailedTranscript(Environment& environment, const RecordingUsbIo& recording) const {
        if (Json || !Request.Verbose)
            return;
        std::string out;
        AppendTranscript(out, recording);
        // Written without the check of Print: the run's own failure is the
        // one to end with, and Run reports the output's after it.
        Write(*environment.Out, EscapeControls(out, environment.Unicode, true));
    }

    // What the user needs beside the link's own message: which adapter, and
    // what state the failure left it in.
    std::string Context(const EUsb& failure, const RecordingUsbIo& recording) const {
        std::string where;
        if (recording.LastAdapter)
            where = "adapter " + Describe(*recording.LastAdapter);
        else if (!Request.Device.empty())
            where = "device " + Shortened(Request.Device);
        else if (const std::vector<AdapterInfo> present = recording.Inner.List(); !present.empty())
            where = "adapter " + Describe(present.front());
        if (failure.Why() == Reason::Verify)
            where += std::string(where.empty() ? "" : "; ") + "the 8051 is still held in reset";
        std::string text = where.empty() ? "" : " (" + where + ")";
        // What to do, in words, after a colon.
        if (failure.Why() == Reason::AccessDenied)
            text += ": " + AccessDeniedAdvice();
        else if (failure.Why() == Reason::Transfer && failure.Status != UsbStatus::Ok)
            text += ": " + AdviceOf(failure);
        else if (failure.Why() == Reason::NoAdapter && !failure.Advice.empty())
            text += ": " + failure.Advice;
        return text;
    }

    static std::string Describe(const AdapterInfo& adapter) {
        std::string ids;
        AppendHex4(ids, adapter.Vendor);
        ids += ':';
        AppendHex4(ids, adapter.Product);
        return adapter.Port + ", " + ids;
    }

    void AppendSummary(std::string& out, const LoadedSettings& settings, const FirmwareCheck& firmware,
                       const RecordingUsbIo& recording, const ProgramResult& result) const {
        out += Request.DryRun ? "Simulated adapter " : "Adapter ";
        out += Describe(result.Adapter) + " programmed";
        out += ": settings " + (settings.File.empty() ? std::string("(start state)") : Shown(settings.File));
        out += ", firmware " + Shown(Utf8OfPath(*firmware.Path)) + " (" +
               std::to_string(result.FirmwareRecords) + " records, " + std::to_string(firmware.Bytes) +
               " bytes)";
        out += Request.Verify ? ", verified\n" : "\n";
        out += std::to_string(recording.TransfersDone()) + " transfers, " +
               std::to_string(recording.BytesDone()) + " bytes, " + std::to_string(recording.Pauses()) +
               " pauses (" + std::to_string(recording.PausedMilliseconds()) + " ms)\n";
        if (result.Firmware) {
            std::string ids;
            AppendHex4(ids, result.Firmware->Vendor);
            ids += ':';
            AppendHex4(ids, result.Firmware->Product);
            out += "Firmware device at " + result.Firmware->Port + ": " + ids + " \"" +
                   Shown(result.Firmware->ProductName) + "\"\n";
        }
        if (Controller)
            AppendControllerReport(out, *Controller);
    }

    void WriteJson(std::string& out, const LoadedSettings& settings, const FirmwareCheck& firmware,
                   const RecordingUsbIo& recording, const ProgramResult& result,
                   const SimAdapter* simulated) const {
        JsonWriter json(out);
        json.BeginObject()
            .Field("ok", true)
            .Field("dryRun", Request.DryRun)
            .Field("verified", Request.Verify);
        json.NameOrNull("settings", settings.File);
        json.Key("adapter")
            .BeginObject()
            .Field("bus", result.Adapter.Bus)
            .Field("port", result.Adapter.Port)
            .Field("vendor", unsigned{result.Adapter.Vendor})
            .Field("product", unsigned{result.Adapter.Product})
            .EndObject();
        json.Key("firmware")
            .BeginObject()
            .Field("choice", firmware.Choice)
            .Name("path", Utf8OfPath(result.FirmwarePath))
            .Field("records", result.FirmwareRecords)
            .Field("bytes", firmware.Bytes)
            .Field("overlapsParameters", !firmware.ParameterOverlaps.empty())
            .Field("writesCpucs", !firmware.CpucsOverlaps.empty())
            .EndObject();
        json.Key("firmwareDevice");
        if (result.Firmware) {
            json.BeginObject()
                .Field("port", result.Firmware->Port)
                .Field("vendor", unsigned{result.Firmware->Vendor})
                .Field("product", unsigned{result.Firmware->Product})
                .Field("productName", result.Firmware->ProductName)
                .EndObject();
        } else {
            json.Null();
        }
        json.Key("gameController");
        if (Controller)
            WriteControllerReport(json, *Controller);
        else
            json.Null();
        json.Field("transfers", recording.TransfersDone())
            .Field("bytes", recording.BytesDone())
            .Field("pauses", recording.Pauses())
            .Field("pausedMilliseconds", recording.PausedMilliseconds());
        if (simulated || Request.Verbose) {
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

    std::string WaitText; // checked by the option's validator
    CLI::Option* Wait = nullptr;
    // With --wait: how long the game controller may take after the device.
    static constexpr std::chrono::milliseconds ControllerWait{1000};
    std::optional<ControllerReport> Controller;
};

} // namespace

int ProgramOnce(Environment& environment, const ProgramRequest& request) {
    ProgramCommand command;
    command.Request = request;
    command.Json = request.Json;
    return command.Program(environment);
}

std::unique_ptr<Command> MakeProgramCommand() {
    return std::make_unique<ProgramCommand>();
}

} // namespace vemo::cli
