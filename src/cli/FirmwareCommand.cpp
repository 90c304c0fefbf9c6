// vemoctl firmware add|list|remove: the firmware images in the user's own
// folder, which the search takes after the executable's folder and before
// the system's data folders.
#include "cli/Command.h"
#include "cli/Firmware.h"
#include "cli/Json.h"
#include "firmware/FirmwareChoice.h"
#include "firmware/FirmwareLookup.h"
#include "platform/FileSave.h"
#include "platform/ReadFile.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <system_error>

namespace vemo::cli {

namespace {

namespace fs = std::filesystem;

// The firmware choices as `--as` and `remove` take them, in the order list
// shows them; "default" stands for every other text of the firmware field.
const char* const ChoiceWords[] = {SlidersChoice, SecondJoystickChoice, "default"};
const char* const ChoiceList = "\"Sliders\", \"2nd Joystick\" or \"default\"";

// The firmware field's text for a choice word: "default" is the empty text.
std::string ChoiceOfWord(const std::string& word) {
    for (const char* known : ChoiceWords)
        if (word == known)
            return word == "default" ? std::string() : word;
    throw Failure(ExitUsage, "unknown firmware choice \"" + word + "\": use " + ChoiceList + " (as written)");
}

// The choice whose file is named fileName, or none.
std::optional<std::string> ChoiceOfFileName(const std::string& fileName) {
    for (const char* word : ChoiceWords) {
        const std::string choice = word == std::string("default") ? std::string() : word;
        if (FirmwareFileName(choice) == fileName)
            return choice;
    }
    return std::nullopt;
}

// The user's folder, or a failure that says how to get one.
fs::path UserFolder() {
    fs::path folder = UserFirmwareDir();
    if (folder.empty())
        throw Failure(ExitSettingsFile,
                      "No home directory for the firmware folder: set HOME or XDG_DATA_HOME");
    return folder;
}

// Makes folder and the folders on the way that are missing: those of the
// data home (XDG_DATA_HOME and above) private, 0700, as the base directory
// rules ask; the program's own below it 0755.
void MakeFolder(const fs::path& folder) {
    const fs::path dataHome = folder.parent_path().parent_path();
    std::vector<fs::path> missing;
    std::error_code error;
    for (fs::path at = folder; !at.empty() && !fs::exists(fs::symlink_status(at, error));
         at = at.parent_path()) {
        missing.push_back(at);
        if (at == at.parent_path())
            break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        fs::create_directory(*it);
        const bool own = it->lexically_relative(dataHome).native().rfind("..", 0) != 0 && *it != dataHome;
        fs::permissions(*it, own ? fs::perms(0755) : fs::perms(0700), fs::perm_options::replace);
    }
}

class FirmwareCommand : public Command {
public:
    FirmwareCommand()
        : Command("firmware", "Add the firmware images to your own folder, list the files a run would load, "
                              "or remove your copy") {}

    void Configure(CLI::App& app) override {
        app.require_subcommand(1);
        Add = app.add_subcommand("add", "Check each firmware file and copy it into your own firmware folder");
        Add->add_option("FILE", Files,
                        "Intel HEX images: vemo2.hex, vemo2_1.hex, vemo2_2.hex, or any file "
                        "with --as")
            ->required();
        AsOption =
            Add->add_option("--as", As,
                            "The firmware choice the one file is for: \"Sliders\", \"2nd Joystick\" or "
                            "\"default\", as written");
        Add->footer(ExitCodeHelp);

        List = app.add_subcommand("list", "For each firmware choice, the file a run would load, and the "
                                          "folders searched");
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
    struct Addition {
        fs::path Source;
        std::string Choice;
        std::string Text;
        FirmwareCheck Check;
    };

    // Every file is named and checked before the first is copied: a wrong
    // name or a broken image copies none.
    int AddFiles(Environment& environment) const {
        if (AsOption->count() > 0 && Files.size() != 1)
            throw Failure(ExitUsage, "--as names the choice of one file; give one FILE with it");
        std::vector<Addition> additions;
        for (const std::string& file : Files) {
            Addition addition;
            addition.Source = file;
            if (AsOption->count() > 0) {
                addition.Choice = ChoiceOfWord(As);
            } else if (auto choice = ChoiceOfFileName(addition.Source.filename().string())) {
                addition.Choice = *choice;
            } else {
                throw Failure(ExitUsage, file +
                                             " is named for no firmware choice (vemo2.hex, vemo2_1.hex, "
                                             "vemo2_2.hex): say which it is with --as " +
                                             ChoiceList);
            }
            for (const Addition& before : additions)
                if (before.Choice == addition.Choice)
                    throw Failure(ExitUsage, file + " and " + before.Source.string() + " are both for " +
                                                 ChoiceName(addition.Choice));
            try {
                addition.Text = ReadRegularFile(addition.Source);
            } catch (const EFileRead& error) {
                const bool missing = error.Error == ENOENT || error.Error == ENOTDIR;
                throw Failure(ExitFirmwareFile,
                              std::string(missing ? TIntelHex::NoFileMessage : TIntelHex::CantOpenMessage) +
                                  ": " + file + ": " + error.what());
            }
            addition.Check = CheckFirmwareText(addition.Source, addition.Text);
            if (!addition.Check.Ok())
                throw Failure(ExitFirmwareFile, addition.Check.Message());
            additions.push_back(std::move(addition));
        }

        const fs::path folder = UserFolder();
        MakeFolder(folder);
        std::string out;
        for (const Addition& addition : additions) {
            if (!addition.Check.ParameterOverlaps.empty())
                PrintMessage(environment, addition.Check.OverlapWarning());
            if (!addition.Check.CpucsOverlaps.empty())
                PrintMessage(environment, addition.Check.CpucsWarning());
            const fs::path target = folder / FirmwareFileName(addition.Choice);
            // A link there is the user's own and is replaced, never the file
            // it leads to.
            if (fs::is_symlink(fs::symlink_status(target)))
                fs::remove(target);
            FileSave(target.string(), addition.Text);
            out += "Added " + addition.Source.string() + " for " + ChoiceName(addition.Choice) + " as " +
                   target.string() + " (" + std::to_string(addition.Check.Image.RecordCount()) +
                   " records, " + std::to_string(addition.Check.Bytes) + " bytes)\n";
            const FirmwareCheck now = CheckFirmwareChoice(addition.Choice, environment.FirmwareSearchDirs());
            if (now.Path && *now.Path != target)
                out += "  note: a run loads " + now.Path->string() + ", which comes first\n";
        }
        Print(environment, out);
        return ExitSuccess;
    }

    int RemoveCopy(Environment& environment) const {
        const std::string choice = ChoiceOfWord(RemoveChoice);
        const fs::path target = UserFolder() / FirmwareFileName(choice);
        const fs::file_status status = fs::symlink_status(target);
        std::string out;
        if (!fs::exists(status) && !fs::is_symlink(status)) {
            out = "There is no copy of your own for " + ChoiceName(choice) + ": no " + target.string() + "\n";
        } else if (fs::is_regular_file(status) || fs::is_symlink(status)) {
            fs::remove(target);
            out = "Removed " + target.string() + "\n";
        } else {
            throw Failure(ExitSettingsFile, target.string() + " is not a file or a link: not removed");
        }
        const FirmwareCheck now = CheckFirmwareChoice(choice, environment.FirmwareSearchDirs());
        out += "A run with " + ChoiceName(choice) + " loads " +
               (now.Path ? now.Path->string() : "nothing: " + now.FileName + " is in none of the folders") +
               "\n";
        Print(environment, out);
        return ExitSuccess;
    }

    int ListFiles(Environment& environment) const {
        const std::vector<fs::path> dirs = environment.FirmwareSearchDirs();
        const fs::path user = UserFirmwareDir();
        std::string out;
        if (Json) {
            JsonWriter json(out);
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
            for (const fs::path& dir : dirs)
                out += "  " + dir.string() +
                       (dir == user ? "  (yours: vemoctl firmware add copies here)" : "") + "\n";
        }
        Print(environment, out);
        return ExitSuccess;
    }

    CLI::App* Add = nullptr;
    CLI::App* List = nullptr;
    CLI::App* Remove = nullptr;
    CLI::Option* AsOption = nullptr;
    std::vector<std::string> Files;
    std::string As;
    std::string RemoveChoice;
};

} // namespace

std::unique_ptr<Command> MakeFirmwareCommand() {
    return std::make_unique<FirmwareCommand>();
}

} // namespace vemo::cli
