// vemoctl show SETTINGS [--json]: the parameter set a settings file gives.
#include "cli/Command.h"
#include "cli/Json.h"
#include "cli/Output.h"
#include "cli/Parameters.h"
#include "cli/Text.h"
#include "firmware/FirmwareChoice.h"
#include "parameters/Captions.h"

#include <CLI/CLI.hpp>

#include <ostream>

namespace vemo::cli {

namespace {

// Borrows its axis by reference, so it may be used only while the parameter set it was made from
// is alive. Both writers meet this, since the loaded settings outlast their loops.
struct NamedAxis {
    const char* Name;
    const AxisCtrl& Axis;
};

// Loads the settings file once and renders the one result as text or as JSON. A load that stopped
// early is still rendered with what it gave; the failure shows in the messages, the JSON fields
// and the exit code.
class ShowCommand : public Command {
public:
    ShowCommand()
        : Command("show", "Show the parameter set a settings file gives: axes, buttons, modes, controller, "
                          "firmware, and where the load stopped if it did") {}

    void Configure(CLI::App& app) override {
        AddSettingsArgument(app, File, "Settings file")->required();
        app.add_flag("--strict", Strict, "A line the load skips or changes is a failure (exit 2)");
        AddJsonOption(app);
    }

    // The rendered settings go out first, then the notes, then the reason for a failure. The
    // failure is a returned exit code rather than a thrown Failure as in the program command,
    // because the output is already printed by then and under --json holds the error itself.
    int Execute(Environment& environment) override {
        const LoadedSettings loaded = LoadParameters(File);
        std::string out;
        if (Json)
            WriteJson(out, loaded);
        else
            WriteText(out, loaded, environment.Unicode);
        Print(environment, out);
        for (const std::string& message : loaded.NoteMessages())
            PrintMessage(environment, message);
        // The stop is tested before --strict, so a load with both a stop and notes reports the
        // stop. WriteJson picks its error text in the same order, and the two must stay in step.
        if (loaded.Stop) {
            PrintMessage(environment, SettingsStopMessage(File, *loaded.Stop));
            return ExitSettingsFile;
        }
        if (StrictFailure(loaded)) {
            PrintMessage(environment, loaded.StrictMessage());
            return ExitSettingsFile;
        }
        return ExitSuccess;
    }

private:
    // The order here is the order of the text rows and of the JSON "axes" array. The elements
    // refer into p, so p must not be a temporary.
    static std::array<NamedAxis, 4> Axes(const ParameterSet& p) {
        return {NamedAxis{"X1", p.X1}, NamedAxis{"Y1", p.Y1}, NamedAxis{"X2", p.X2}, NamedAxis{"Y2", p.Y2}};
    }

    // text, with blanks after it up to width.
    static std::string Padded(std::string text, std::size_t width) {
        // The max keeps resize from cutting text: "Par1=5" at width 8 gains two blanks, while text
        // longer than the width stays whole and only shifts its row.
        text.resize(std::max(text.size(), width), ' ');
        return text;
    }

    // A value without a caption is still shown with its number, so an odd setting in the file
    // stays visible.
    static std::string ModeText(int selector, int value) {
        const std::string_view caption = ModeCaption(selector, value);
        std::string text = caption.empty() ? std::string("no choice in the window") : std::string(caption);
        return text + " (" + std::to_string(value) + ")";
    }

    void WriteText(std::string& out, const LoadedSettings& loaded, bool unicode) const {
        const ParameterSet& p = loaded.Parameters;
        out += "Settings file: " + Shown(File) + "\n";
        for (const NamedAxis& axis : Axes(p)) {
            // The columns as wide as the widest value a load leaves ("LOG
            // LINEAR", Par1=100, Par2=30), so that the pictures line up.
            out += "  " + std::string(axis.Name) + "  " + Padded(axis.Axis.Mode, 10) + "  " +
                   Padded("Par1=" + std::to_string(axis.Axis.Par1), 8) + "  " +
                   Padded("Par2=" + std::to_string(axis.Axis.Par2), 7) + "  " +
                   Sparkline(axis.Axis.PackedTable(), unicode) + "\n";
            if (axis.Axis.Calibration)
                out += "      Calibration " + CalibrationFigures(*axis.Axis.Calibration) + "\n";
        }
        out += "Buttons (pad button: number):\n";
        // The grid is fixed at four by four: row 2, column 1 is index 9. The JSON loop runs to
        // ButtonCount instead, so a change of that count has to be carried over here by hand.
        for (int row = 0; row < 4; ++row) {
            out += " ";
            for (int column = 0; column < 4; ++column) {
                const int index = row * 4 + column;
                std::string name(PadButtonName(index));
                name += ':';
                // Unlike Padded, a plain resize also cuts: a name with its colon has 13 places,
                // and anything beyond them is lost.
                name.resize(13, ' ');
                // Buttons are stored from 0 and shown from 1, so a stored 9 prints as 10. The JSON
                // "number" adds the same 1.
                std::string number = std::to_string(p.Buttons.GetButton(index) + 1);
                number.resize(4, ' ');
                out += " " + name + number;
            }
            out += "\n";
        }
        out += std::string(ModeGroupName(0)) + ": " + ModeText(0, p.Buttons.GetSfx(0)) + "\n";
        out += std::string(ModeGroupName(1)) + ": " + ModeText(1, p.Buttons.GetSfx(1)) + "\n";
        out += "Controller: " + std::string(ControllerName(p.Controller.GetType())) + " (" +
               std::to_string(p.Controller.GetType()) + ")\n";
        // An empty choice stands for the default firmware. It is printed as a bare word, while a
        // named choice gets quotes; JSON passes the empty string on.
        const std::string choice = FirmwareChoiceOf(p.FirmwareIndex);
        out += "Firmware: " + (choice.empty() ? std::string("default") : "\"" + choice + "\"") +
               " (FW=" + std::to_string(p.FirmwareIndex) + ") -> " + FirmwareFileName(choice) + "\n";
        if (loaded.Stop)
            out += "Load stopped at line " + std::to_string(loaded.Stop->Line) + "\n";
    }

    void WriteJson(std::string& out, const LoadedSettings& loaded) const {
        const ParameterSet& p = loaded.Parameters;
        JsonWriter json(out);
        // Worked out before the first field because "ok" opens the object. It is the same
        // condition that makes Execute return ExitSettingsFile, so "ok" and the exit code agree.
        const bool failed = loaded.Stop || StrictFailure(loaded);
        json.BeginObject().Field("ok", !failed);
        // A stopped load (or one --strict refuses) is a failure of the run:
        // the fields every failure document has, beside what the load gave.
        if (failed)
            json.Field("exitCode", static_cast<int>(ExitSettingsFile))
                .Field("error",
                       loaded.Stop ? SettingsStopMessage(File, *loaded.Stop) : loaded.StrictMessage());
        json.Name("file", File);
        json.Key("axes").BeginArray();
        for (const NamedAxis& axis : Axes(p)) {
            json.BeginObject()
                .Field("axis", axis.Name)
                .Field("mode", axis.Axis.Mode)
                .Field("par1", axis.Axis.Par1)
                .Field("par2", axis.Axis.Par2);
            // The table the adapter gets: read through the calibration when
            // the axis has one.
            json.Key("table").BeginArray();
            for (const std::int32_t v : axis.Axis.PackedTable())
                json.Number(v);
            json.EndArray();
            // An axis without calibration has no such key at all, whereas a missing caption or
            // stop is written as null.
            if (const std::optional<AxisCalibration>& c = axis.Axis.Calibration)
                WriteCalibrationFields(json.Key("calibration").BeginObject(), *c).EndObject();
            json.EndObject();
        }
        json.EndArray();
        json.Key("buttons").BeginArray();
        for (int index = 0; index < ButtonCtrl::ButtonCount; ++index) {
            json.BeginObject()
                .Field("index", index)
                .Field("pad", PadButtonName(index))
                .Field("number", p.Buttons.GetButton(index) + 1)
                .EndObject();
        }
        json.EndArray();
        json.Key("modes").BeginArray();
        for (int selector = 0; selector < 2; ++selector) {
            const int value = p.Buttons.GetSfx(selector);
            json.BeginObject()
                .Field("key", selector == 0 ? "SFX1" : "SFX2")
                .Field("group", ModeGroupName(selector))
                .Field("value", value)
                .Key("caption");
            // Null marks a value without a caption, where the text output puts a phrase.
            if (const std::string_view caption = ModeCaption(selector, value); caption.empty())
                json.Null();
            else
                json.String(caption);
            json.EndObject();
        }
        json.EndArray();
        json.Key("controller")
            .BeginObject()
            .Field("type", p.Controller.GetType())
            .Field("name", ControllerName(p.Controller.GetType()))
            .EndObject();
        const std::string choice = FirmwareChoiceOf(p.FirmwareIndex);
        json.Key("firmware")
            .BeginObject()
            .Field("index", p.FirmwareIndex)
            .Field("choice", choice)
            .Field("file", FirmwareFileName(choice))
            .EndObject();
        json.Key("notes").BeginArray();
        for (const SettingsNote& note : loaded.Notes)
            json.BeginObject()
                .Field("line", note.Line)
                .Field("message", DescribeSettingsNote(note))
                .EndObject();
        json.EndArray();
        // Always present, so a reader can test it for null; "notes" is likewise an empty array
        // when there are none.
        json.Key("stop");
        if (loaded.Stop) {
            json.BeginObject()
                .Field("line", loaded.Stop->Line)
                .Field("message", SettingsStopMessage(File, *loaded.Stop))
                .EndObject();
        } else {
            json.Null();
        }
        json.EndObject();
        out += '\n';
    }

    // Looks at the notes alone. A stopped load is a failure with or without --strict, so callers
    // test Stop themselves.
    bool StrictFailure(const LoadedSettings& loaded) const { return Strict && !loaded.Notes.empty(); }

    std::string File;
    // CLI11 sets this during parsing through the reference given in Configure, so the command must
    // stay in place until then.
    bool Strict = false;
};

} // namespace

std::unique_ptr<Command> MakeShowCommand() {
    return std::make_unique<ShowCommand>();
}

} // namespace vemo::cli
