// vemoctl firmware add, list and remove, on a user's folder of the test's own.
#include "CliRun.h"
#include "FirmwareFiles.h"
#include "ProcessHelpers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

namespace vemo::test {
namespace {

namespace fs = std::filesystem;
using testfiles::DataRecord;
using testfiles::EndRecord;

// Each test gets a tree of its own under Root: "in" holds the files given to the command, "data"
// stands for the user's data home and "system" for an installed data folder. The two environment
// variables point the lookup at the last two, so a test sets up files in User and System, runs the
// command through Tool and then checks exit code, output and what is left on disk. Neither folder
// is made here, which lets a test tell whether the command made one.
class FirmwareVerb : public ::testing::Test {
protected:
    // Has to stay the first member: the initializers below build their paths from Root.Path, and
    // members are initialized in the order declared.
    testfiles::TempDir Root;
    testutil::ScopedEnv DataHome{"XDG_DATA_HOME", (Root.Path / "data").string()};
    testutil::ScopedEnv DataDirs{"XDG_DATA_DIRS", (Root.Path / "system").string()};
    fs::path User = Root.Path / "data" / "vemo" / "firmware";
    fs::path System = Root.Path / "system" / "vemo" / "firmware";
    Cli Tool;

    // One data record and the end record. The listing calls this "1 records", so the end record is
    // not counted.
    const std::string Good = DataRecord(0x0000, {2, 1, 0}) + "\n" + EndRecord + "\n";
    // Record 2 is a single byte at 0x1B20, the last address of the parameter area. Record 3 covers
    // 0x7F90 to 0x7F92, so only its third byte reaches CPUCS. There is no end record, and the file
    // is still accepted, with warnings.
    const std::string Overlapping = DataRecord(0x0000, {2}) + "\n" + DataRecord(0x1B20, {1}) + "\n" +
                                    DataRecord(0x7F90, {0, 0, 0}) + "\n";

    // Writes into a folder that is neither User nor System, so a source file is not itself found
    // by the lookup. A second call with the same name gives the same path.
    fs::path Source(const std::string& name, const std::string& text) {
        testfiles::Write(Root.Path / "in" / name, text);
        return Root.Path / "in" / name;
    }
};

TEST_F(FirmwareVerb, AddNamesTheCopyByItsChoiceAndCopiesOnlyGoodFiles) {
    const struct {
        const char* name;
        // An empty file name stands for a path at which nothing was written; text is then unused.
        std::string file, text;
        std::vector<std::string> options;
        int code;
        const char* copy;              // the file in the user's folder; nullptr: none made
        std::vector<std::string> said; // parts of standard error
    } cases[] = {
        {"by its own name", "vemo2_1.hex", Good, {}, 0, "vemo2_1.hex", {}},
        {"by --as", "mine.hex", Good, {"--as", "2nd Joystick"}, 0, "vemo2_2.hex", {}},
        {"--as default", "vemo2_1.hex", Good, {"--as", "default"}, 0, "vemo2.hex", {}},
        {"a broken file",
         "vemo2.hex",
         ":0300000002000100FA\n",
         {},
         4,
         nullptr,
         {"no valid structure", "vemo2.hex"}},
        {"a missing file", "", "", {"--as", "default"}, 4, nullptr, {"Firmware file not found"}},
        {"over the parameter area and CPUCS",
         "vemo2.hex",
         Overlapping,
         {},
         0,
         "vemo2.hex",
         {"warning: ", "parameter area 0x1700-0x1B20 (record 2 at 0x1B20)", "CPUCS 0x7F92", "(record 3)"}},
        {"a name of no choice", "firmware.hex", Good, {}, 1, nullptr, {"--as \"Sliders\", \"2nd Joystick\""}},
        {"--as in lower case",
         "x.hex",
         Good,
         {"--as", "sliders"},
         1,
         nullptr,
         {"unknown firmware choice \"sliders\""}},
        {"--as with a blank", "x.hex", Good, {"--as", "Sliders "}, 1, nullptr, {"unknown firmware choice"}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        // Without this a copy from the case before would still be there, and the checks for a
        // missing folder, a single file and the folder's mode would not speak for this case.
        fs::remove_all(Root.Path / "data");
        std::vector<std::string> arguments{"firmware", "add"};
        // The missing file's case also passes --as, because "nothing.hex" names no choice and
        // would otherwise be a candidate for the usage failure, code 1, instead of 4.
        arguments.push_back(t.file.empty() ? (Root.Path / "nothing.hex").string()
                                           : Source(t.file, t.text).string());
        arguments.insert(arguments.end(), t.options.begin(), t.options.end());
        const CliResult result = Tool.Run(arguments);
        EXPECT_EQ(result.Code, t.code) << result.Err;
        for (const std::string& part : t.said)
            EXPECT_NE(result.Err.find(part), std::string::npos) << part << " in\n" << result.Err;
        if (t.copy == nullptr) {
            EXPECT_FALSE(fs::exists(User)) << "nothing copied, no folder made";
            continue;
        }
        // The copy is the source's text unchanged, also where the command warned about it.
        EXPECT_EQ(testfiles::Read(User / t.copy), t.text);
        EXPECT_NE(result.Out.find((User / t.copy).string()), std::string::npos) << result.Out;
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(User))
            ++files;
        EXPECT_EQ(files, 1u) << "the copy alone, no temporary file left";
        struct stat folder {};
        // The data home was removed at the start of the case, so its mode is the one the command
        // gave it. The mask drops the file type bits and leaves the permissions.
        ASSERT_EQ(::stat((Root.Path / "data").c_str(), &folder), 0);
        EXPECT_EQ(folder.st_mode & 0777, 0700u) << "the data home is private";
    }
}

// An image that writes nothing is refused as a broken one is.
TEST_F(FirmwareVerb, AddRefusesAnImageWithoutData) {
    // An empty file and one with an end record alone give the same message. The folder is not
    // reset between the two, as neither run may make it.
    for (const std::string& text : {std::string(), EndRecord + "\n"}) {
        const fs::path file = Source("vemo2.hex", text);
        const CliResult result = Tool.Run({"firmware", "add", file.string()});
        EXPECT_EQ(result.Code, 4);
        EXPECT_EQ(result.Err,
                  "vemoctl: Firmware file has no valid structure: " + file.string() + ": no data record\n");
        EXPECT_FALSE(fs::exists(User));
    }
}

TEST_F(FirmwareVerb, ABrokenFileAmongSeveralCopiesNone) {
    // The good file comes first on purpose: a command that copied each file as soon as it had
    // checked it would leave vemo2.hex behind.
    const CliResult result = Tool.Run({"firmware", "add", Source("vemo2.hex", Good).string(),
                                       Source("vemo2_1.hex", ":00000001FE\n").string()});
    EXPECT_EQ(result.Code, 4) << result.Err;
    EXPECT_FALSE(fs::exists(User / "vemo2.hex"));
}

// The copy's name taken by a folder or a FIFO: the message names the file
// and what is in the way, the exit code is the firmware's, and nothing is
// copied, not even a good file given beside it. The FIFO is never opened.
TEST_F(FirmwareVerb, AddRefusesACopyWhoseNameIsTakenByAFolderOrAFifo) {
    const struct {
        const char* kind;
        // The function returns void because ASSERT_EQ, used for the FIFO, leaves its function with
        // a plain return.
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"a folder", [](const fs::path& at) { fs::create_directories(at); }},
        {"a FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        fs::remove_all(Root.Path / "data");
        // Made beforehand since mkfifo does not create parent folders.
        fs::create_directories(User);
        c.make(User / "vemo2.hex");
        const fs::path other = Source("vemo2_1.hex", Good);
        const fs::path blocked = Source("vemo2.hex", Good);
        // The file that could be copied is given before the blocked one, so its absence below
        // shows that the names are checked before the first copy.
        const CliResult result = Tool.Run({"firmware", "add", other.string(), blocked.string()});
        EXPECT_EQ(result.Code, 4);
        EXPECT_EQ(result.Err, "vemoctl: Cannot add " + blocked.string() + ": " +
                                  (User / "vemo2.hex").string() + " is " + c.kind + ", not a file\n");
        EXPECT_EQ(result.Out, "");
        EXPECT_FALSE(fs::exists(User / "vemo2_1.hex")) << "nothing copied";
        EXPECT_FALSE(fs::is_regular_file(User / "vemo2.hex"));
    }
}

TEST_F(FirmwareVerb, AddReplacesALinkNotTheFileItLeadsTo) {
    testfiles::Write(System / "vemo2.hex", Good);
    fs::create_directories(User);
    fs::create_symlink(System / "vemo2.hex", User / "vemo2.hex");
    // Differs from Good, so writing through the link would show in the system's file.
    const std::string newer = DataRecord(0x0100, {9}) + "\n";
    ASSERT_EQ(Tool.Run({"firmware", "add", Source("vemo2.hex", newer).string()}).Code, 0);
    EXPECT_FALSE(fs::is_symlink(User / "vemo2.hex"));
    EXPECT_EQ(testfiles::Read(User / "vemo2.hex"), newer);
    EXPECT_EQ(testfiles::Read(System / "vemo2.hex"), Good);
}

TEST_F(FirmwareVerb, ListShowsTheFileARunLoadsAndTheFoldersInOrder) {
    // The three choices cover the three outcomes: the default is only in System, "Sliders" is in
    // both folders and must come from User, and "2nd Joystick" is in neither.
    testfiles::Write(System / "vemo2.hex", Good);
    testfiles::Write(System / "vemo2_1.hex", Good);
    testfiles::Write(User / "vemo2_1.hex", Good);
    const CliResult text = Tool.Run({"firmware", "list"});
    ASSERT_EQ(text.Code, 0) << text.Err;
    EXPECT_NE(text.Out.find("\"Sliders\": vemo2_1.hex in " + User.string() + ": 1 records"),
              std::string::npos)
        << text.Out;
    EXPECT_NE(text.Out.find("default: vemo2.hex in " + System.string()), std::string::npos) << text.Out;
    EXPECT_NE(text.Out.find("\"2nd Joystick\": vemo2_2.hex not found"), std::string::npos) << text.Out;
    // The two leading blanks and the text after the path pick the line in the list of folders; the
    // lines of the choices also name these folders, but after "in ".
    const std::size_t user = text.Out.find("  " + User.string() + "  (yours");
    const std::size_t system = text.Out.find("  " + System.string() + "\n");
    ASSERT_NE(user, std::string::npos) << text.Out;
    ASSERT_NE(system, std::string::npos) << text.Out;
    EXPECT_LT(user, system);

    const CliResult json = Tool.Run({"firmware", "list", "--json"});
    ASSERT_EQ(json.Code, 0) << json.Err;
    EXPECT_NE(json.Out.find("\"path\":\"" + (User / "vemo2_1.hex").string() + "\""), std::string::npos);
    EXPECT_NE(json.Out.find("\"userFolder\":\"" + User.string() + "\""), std::string::npos) << json.Out;
    EXPECT_NE(json.Out.find("\"folders\":["), std::string::npos) << json.Out;
}

TEST_F(FirmwareVerb, RemoveTakesOnlyTheUsersOwnCopy) {
    testfiles::Write(System / "vemo2_2.hex", Good);
    testfiles::Write(User / "vemo2_2.hex", Good);
    // With the user's copy gone, the output names the system's file as the one loaded from now on.
    CliResult result = Tool.Run({"firmware", "remove", "2nd Joystick"});
    EXPECT_EQ(result.Code, 0) << result.Err;
    EXPECT_FALSE(fs::exists(User / "vemo2_2.hex"));
    EXPECT_TRUE(fs::exists(System / "vemo2_2.hex")) << "the system's copy stays";
    EXPECT_NE(result.Out.find("loads " + (System / "vemo2_2.hex").string()), std::string::npos) << result.Out;

    // Removing again is no failure: the code stays 0 and the system's copy is still not touched.
    result = Tool.Run({"firmware", "remove", "2nd Joystick"});
    EXPECT_EQ(result.Code, 0) << result.Err;
    EXPECT_NE(result.Out.find("There is no copy of your own"), std::string::npos) << result.Out;
    EXPECT_TRUE(fs::exists(System / "vemo2_2.hex"));

    fs::create_symlink(System / "vemo2_2.hex", User / "vemo2.hex");
    EXPECT_EQ(Tool.Run({"firmware", "remove", "default"}).Code, 0);
    // symlink_status looks at the link itself and reports a missing entry without throwing; a
    // check that followed the link would ask about the system's file.
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(User / "vemo2.hex")));
    EXPECT_TRUE(fs::exists(System / "vemo2_2.hex")) << "a link goes, not what it leads to";

    // An empty folder is the telling case, since a plain filesystem remove would delete it. The
    // command fails with code 2 and leaves it.
    fs::create_directory(User / "vemo2_1.hex");
    EXPECT_EQ(Tool.Run({"firmware", "remove", "Sliders"}).Code, 2);
    EXPECT_TRUE(fs::is_directory(User / "vemo2_1.hex"));
    // The folder is still in the way, yet the code is 1, not 2: a choice in the wrong case is
    // refused before the file is looked at.
    EXPECT_EQ(Tool.Run({"firmware", "remove", "sliders"}).Code, 1);
}

} // namespace
} // namespace vemo::test
