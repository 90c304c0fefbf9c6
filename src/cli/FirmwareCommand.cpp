// vemoctl firmware add|list|remove: the firmware images in the user's own
// folder, which the search takes after the executable's folder and before
// the system's data folders.
#include "cli/Command.h"
#include "cli/Firmware.h"
#include "cli/Json.h"
#include "cli/Output.h"
#include "cli/Text.h"
#include "firmware/FirmwareChoice.h"
#include "firmware/FirmwareInstall.h"
#include "firmware/FirmwareLookup.h"

#include <CLI/CLI.hpp>

namespace vemo::cli {

namespace {

namespace fs = std::filesystem;

// The firmware choices as `--as` and `remove` take them, in the order list
// shows them; "default" stands for every other text of the firmware field.
const char* const ChoiceWords[] = {SlidersChoice, SecondJoystickChoice, "default"};
// The words of ChoiceWords as messages show them; the two must be changed together.
const char* const ChoiceList = "\"Sliders\", \"2nd Joystick\" or \"default\"";

// The firmware field's text for a choice word: "default" is the empty text.
std::string ChoiceOfWord(const std::string& word) {
    // The match is exact: "sliders" or "Sliders " is refused, and the throw below ends the command
    // as a usage error.
    for (const char* known : ChoiceWords)
        if (word == known)
            return word == "default" ? std::string() : word;
    throw Failure(ExitUsage,
                  "unknown firmware choice \"" + Shortened(word) + "\": use " + ChoiceList + " (as written)");
}

// Configure declares the subcommands and binds their options to the fields, the parse fills the
// fields, and Execute reads them. Execute must not run before Configure, since it follows the
// subcommand pointers without a null check.
class FirmwareCommand : public Command {
public:
    FirmwareCommand()
        : Command("firmware", "Add the firmware images to your own folder, list the files a run would load, "
                              "or remove your copy") {}

    void Configure(CLI::App& app) override {
        // Exactly one of the three must be given, which lets Execute take list as what remains
        // after add and remove.
        app.require_subcommand(1);
        Add = app.add_subcommand("add", "Check each firmware file and copy it into your own firmware folder");
        Add->add_option("FILE", Files,
                        "Intel HEX images: vemo2.hex, vemo2_1.hex, vemo2_2.hex, or any file "
                        "with --as")
            ->required();
        // The option is kept so that AddFiles can ask whether --as was given at all, apart from
        // what text it holds.
        AsOption =
            Add->add_option("--as", As,
                            "The firmware choice the one file is for: \"Sliders\", \"2nd Joystick\" or "
                            "\"default\", as written")
                ->type_name("CHOICE");
        Add->footer(ExitCodeHelp);

        List = app.add_subcommand("list", "For each firmware choice, the file a run would load, and the "
                                          "folders searched");
        // Json is inherited from Command. The dispatcher passes it to RunReported too, so a
        // failure while listing also gives a JSON document.
        List->add_flag("--json", Json, "Print one JSON document on standard output");
        List->footer(ExitCodeHelp);

        Remove = app.add_subcommand("remove", "Remove your own copy of a firmware choice's image");
        Remove->add_option("CHOICE", RemoveChoice, "\"Sliders\", \"2nd Joystick\" or \"default\", as written")
            ->required();
        Remove->footer(ExitCodeHelp);
    }

    int Execute(Environment& environment) override {
        if (Add->parsed())
            return AddFiles(environment);
        if (Remove->parsed())
            return RemoveCopy(environment);
        return ListFiles(environment);
    }

private:
    // What the checking pass found out about one file, carried over to the pass that copies.
    struct Addition {
        std::string Choice;
        FirmwareSource Read;
    };

    // Every file is named and checked before the first is copied: a wrong
    // name or a broken image copies none.
    int AddFiles(Environment& environment) const {
        // One --as for two files would give both the same choice, and so the same place in the
        // folder.
        if (AsOption->count() > 0 && Files.size() != 1)
            throw Failure(ExitUsage, "--as names the choice of one file; give one FILE with it");
        std::vector<Addition> additions;
        for (const std::string& file : Files) {
            Addition addition;
            if (AsOption->count() > 0) {
                addition.Choice = ChoiceOfWord(As);
            } else if (auto choice = ChoiceOfFileName(fs::path(file).filename().string())) {
                // Only the last part of the path counts: pads/vemo2_1.hex is judged as
                // vemo2_1.hex, whatever folder it lies in.
                addition.Choice = *choice;
            } else {
                throw Failure(ExitUsage, Shortened(file) +
                                             " is named for no firmware choice (vemo2.hex, vemo2_1.hex, "
                                             "vemo2_2.hex): say which it is with --as " +
                                             ChoiceList);
            }
            // Compares choices and not paths: a/vemo2.hex and b/vemo2.hex clash, as does one file
            // given twice. A choice has a single file name in the user's folder, so only one of
            // them could stay there.
            for (const Addition& before : additions)
                if (before.Choice == addition.Choice)
                    throw Failure(ExitUsage, Shortened(file) + " and " +
                                                 Shortened(before.Read.Source.string()) + " are both for " +
                                                 ChoiceName(addition.Choice));
            addition.Read = ReadFirmwareSource(file);
            additions.push_back(std::move(addition));
        }

        // Nothing is copied while one copy's name is taken by a folder or
        // the like.
        for (const Addition& addition : additions)
            CheckFirmwareTarget(addition.Read, addition.Choice, UserFirmwareFolder());
        // The folder is made only after all files and targets have passed, so a refused command
        // does not get as far as creating it.
        const fs::path folder = MakeUserFirmwareFolder();
        const std::vector<fs::path> dirs = environment.FirmwareSearchDirs();
        std::string out;
        for (const Addition& addition : additions) {
            // Warnings go out as messages and do not stop the copy; the lines for standard output
            // gather in out until the last file is done.
            for (const std::string& warning : addition.Read.Check.Warnings())
                PrintMessage(environment, warning);
            const FirmwareAdded added = InstallFirmware(addition.Read, addition.Choice, folder, dirs);
            out += OneLine(added.Line) + "\n";
            if (!added.Note.empty())
                out += "  " + OneLine(added.Note) + "\n";
        }
        Print(environment, out);
        return ExitSuccess;
    }

    // Deletes the user's copy, if there is one, then repeats the search to tell what a run would
    // load from now on.
    int RemoveCopy(Environment& environment) const {
        const std::string choice = ChoiceOfWord(RemoveChoice);
        const fs::path target = UserFirmwareFolder() / FirmwareFileName(choice);
        // symlink_status looks at the link itself and not at what it points to. A link whose
        // target is gone thus still counts as present and can be removed; fs::status would report
        // it as not found.
        const fs::file_status status = fs::symlink_status(target);
        std::string out;
        if (!fs::exists(status) && !fs::is_symlink(status)) {
            // Nothing to remove is no failure: the command says so, still reports what a run
            // loads, and exits with 0.
            out = "There is no copy of your own for " + ChoiceName(choice) + ": no " +
                  Shown(target.string()) + "\n";
        } else if (fs::is_regular_file(status) || fs::is_symlink(status)) {
            // For a link, this deletes the link and leaves its target alone. The type test before
            // it matters because fs::remove would also delete an empty folder.
            fs::remove(target);
            out = "Removed " + Shown(target.string()) + "\n";
        } else {
            throw Failure(ExitSettingsFile,
                          Shortened(target.string()) + " is not a file or a link: not removed");
        }
        // Has to come after the removal: while the copy existed, the search could still have found
        // it. Another folder may hold a file of the same name, which then takes over.
        const FirmwareCheck now = CheckFirmwareChoice(choice, environment.FirmwareSearchDirs());
        out += "A run with " + ChoiceName(choice) + " loads " +
               (now.Path ? Shown(now.Path->string())
                         : "nothing: " + now.FileName + " is in none of the folders") +
               "\n";
        Print(environment, out);
        return ExitSuccess;
    }

    // A missing or broken image is part of the listing and not a failure, so the exit code stays
    // 0.
    int ListFiles(Environment& environment) const {
        const std::vector<fs::path> dirs = environment.FirmwareSearchDirs();
        const fs::path user = UserFirmwareDir();
        std::string out;
        if (Json) {
            JsonWriter json(out);
            // This "ok" speaks for the listing as a whole; the object of each choice has an "ok"
            // for its own image.
            json.BeginObject().Field("ok", true);
            json.Key("firmware").BeginArray();
            for (const char* word : ChoiceWords)
                WriteFirmware(json, CheckFirmwareChoice(ChoiceOfWord(word), dirs));
            json.EndArray();
            json.Names("folders", dirs);
            json.NameOrNull("userFolder", user.string());
            json.EndObject();
            out += '\n';
        } else {
            out += "Firmware:\n";
            for (const char* word : ChoiceWords)
                AppendFirmware(out, CheckFirmwareChoice(ChoiceOfWord(word), dirs));
            out += "Folders searched, in order:\n";
            // The mark for the user's folder depends on path equality, which compares the text of
            // the paths and not the folders on disk: "/a/fw" and "/a/fw/" would differ.
            for (const fs::path& dir : dirs)
                out += "  " + Shown(dir.string()) +
                       (dir == user ? "  (yours: vemoctl firmware add copies here)" : "") + "\n";
        }
        Print(environment, out);
        return ExitSuccess;
    }

    // Set by Configure and owned by the CLI::App, which must therefore outlive the call of
    // Execute.
    CLI::App* Add = nullptr;
    CLI::App* List = nullptr;
    CLI::App* Remove = nullptr;
    CLI::Option* AsOption = nullptr;
    std::vector<std::string> Files;
    std::string As;
    std::string RemoveChoice;
};

} // namespace

// The class is local to this source file; the rest of the program handles it only as a Command.
std::unique_ptr<Command> MakeFirmwareCommand() {
    return std::make_unique<FirmwareCommand>();
}

} // namespace vemo::cli
