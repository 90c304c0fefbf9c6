// Where a firmware file is looked for and found, and the image a run takes.
#include "firmware/FirmwareImage.h"
#include "firmware/FirmwareLookup.h"
#include "firmware/IntelHex.h"
#include "platform/ExePath.h"

#include "Environment.h"
#include "FirmwareFiles.h"
#include "ThrowsReason.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using testfiles::DataRecord;
using testfiles::EndRecord;
using testfiles::TempDir;
using ::testing::Property;
using testutil::ThrowsReason;

namespace {

namespace fs = std::filesystem;

// Three folders of the test's own; a case puts something of the name into
// some of them and searches a list made of them (and empty entries).
struct Folders : ::testing::Test {
    TempDir a, b, c;
    // Any number other than 0 and 1 gives c, so the -1 of an empty entry must be sorted out before
    // the call.
    const fs::path& At(int k) const { return k == 0 ? a.Path : k == 1 ? b.Path : c.Path; }
};

TEST_F(Folders, TheFirstFolderInWhichTheNameExistsIsFound) {
    const struct {
        const char* name;
        std::vector<int> search;       // folder numbers; -1: an empty entry
        std::vector<int> holders;      // folders with a file of the name
        int directoryIn;               // a folder in which the name is a directory; -1: none
        // Counts positions after the empty entries are dropped: the search {-1, 0, -1, 1} leaves
        // folders {a, b}, and a find in b is position 1, not 3.
        std::optional<int> found;      // position in Folders of the one found
        // Ends with the folder of the find: searching {2, 1, 0} with files in 0 and 1 stops at 1,
        // so it is {2, 1}. Without a find it is the whole list.
        std::vector<int> searchedUpTo; // Searched(): the folders looked in
    } cases[] = {
        {"in none", {0, 1, 2}, {}, -1, std::nullopt, {0, 1, 2}},
        {"in the first", {0, 1, 2}, {0, 2}, -1, 0, {0}},
        {"in the last", {0, 1, 2}, {2}, -1, 2, {0, 1, 2}},
        {"empty entries passed over", {-1, 0, -1, 1}, {1}, -1, 1, {0, 1}},
        {"a directory of the name counts", {0, 1}, {1}, 0, 0, {0}},
        {"search order, not folder order", {2, 1, 0}, {0, 1}, -1, 1, {2, 1}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        // The three folders serve all cases, so each case starts by clearing the name; remove_all
        // takes a file as well as a directory.
        for (int k = 0; k < 3; ++k)
            fs::remove_all(At(k) / "vemo2.hex");
        for (const int k : t.holders)
            testfiles::Write(At(k) / "vemo2.hex", EndRecord + "\n");
        // In the case that uses this, a regular file waits in the next folder, so skipping the
        // directory would show as a find at position 1.
        if (t.directoryIn >= 0)
            fs::create_directory(At(t.directoryIn) / "vemo2.hex");
        std::vector<fs::path> dirs;
        std::vector<fs::path> folders;
        // dirs is what the search is given, empty entries included; folders is what it should
        // report, without them.
        for (const int k : t.search) {
            dirs.push_back(k < 0 ? fs::path() : At(k));
            if (k >= 0)
                folders.push_back(At(k));
        }

        const vemo::FirmwareLookup lookup = vemo::FindFirmware("vemo2.hex", dirs);
        EXPECT_EQ(lookup.FileName, "vemo2.hex");
        EXPECT_EQ(lookup.Folders, folders) << "every folder of the search, in order";
        std::vector<fs::path> searched;
        for (const int k : t.searchedUpTo)
            searched.push_back(At(k));
        EXPECT_EQ(lookup.Searched(), searched);
        // A directory of the name can be looked at, so even that case does not count as
        // unreadable.
        EXPECT_FALSE(lookup.Unreadable);
        // Stops the test when only one side has a value, so the optionals read below are both
        // filled.
        ASSERT_EQ(lookup.Found.has_value(), t.found.has_value());
        if (t.found) {
            // FoundIn indexes the list without empty entries, the same one the expected path is
            // taken from.
            EXPECT_EQ(lookup.FoundIn, static_cast<std::size_t>(*t.found));
            EXPECT_EQ(*lookup.Found, folders[*t.found] / "vemo2.hex");
        }
    }
}

TEST(FindFirmware, WithoutFoldersSearchesTheDefaultOnes) {
    EXPECT_EQ(vemo::FindFirmware("vemo2.hex", {}).Folders, vemo::DefaultFirmwareDirs());
}

// The variables of the user's data folders: kept when a test starts, put
// back (or unset again) when it ends, also when it fails.
class DataVariables : public ::testing::Test {
protected:
    // Only variables that are set get saved. The value is copied into a string because the pointer
    // from getenv may not outlive a later change of the environment.
    DataVariables() {
        for (const char* name : Names)
            if (const char* value = std::getenv(name))
                Saved.emplace_back(name, value);
    }
    // All three are unset before the saved ones are put back, so a variable that was unset at the
    // start ends up unset even if the test set it.
    ~DataVariables() override {
        for (const char* name : Names)
            testutil::UnsetEnv(name);
        for (const auto& [name, value] : Saved)
            testutil::SetEnv(name, value);
    }
    // Sets name to value, or unsets it for nullptr.
    static void Set(const char* name, const char* value) {
        // nullptr and "" are different cases: the first removes the variable, the second leaves it
        // set but empty, and the table tests both for XDG_DATA_DIRS.
        if (value == nullptr)
            testutil::UnsetEnv(name);
        else
            testutil::SetEnv(name, value);
    }
    // A test may change only the variables listed here; any other would not be restored.
    static constexpr const char* Names[] = {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"};
    std::vector<std::pair<std::string, std::string>> Saved;
    TempDir Root;
};

// "$T" in text stands for the test's folder.
std::string Expand(const std::string& text, const fs::path& root) {
    std::string out = text;
    // Each round searches from the start again, so root must not contain "$T" itself, or the loop
    // would not end. With root /tmp/x, "$T/d1:$T/d2" becomes "/tmp/x/d1:/tmp/x/d2".
    for (std::size_t at; (at = out.find("$T")) != std::string::npos;)
        out.replace(at, 2, root.string());
    return out;
}

TEST_F(DataVariables, TheUsersFolderComesAfterTheExecutablesAndBeforeTheDataFolders) {
    const fs::path installed = vemo::InstalledFirmwareDir();
    // Takes off the last two parts, the vemo/firmware that the search appends to a data folder, so
    // that putting this value into XDG_DATA_DIRS leads back to the installed folder. The string
    // must outlive the table, which keeps a pointer into it.
    const std::string installedData = installed.parent_path().parent_path().string();
    // In the case of repeats the data home is $T/d1, so "$T/d1/" and the last "$T/d1" add nothing;
    // the empty entry and "rel" are dropped, and "$T/./d2" is the same folder as "$T/d2". That
    // leaves d1 and d2, each once. In the first case the holders are listed against the search
    // order, so that the user's folder must win by its place in the search.
    const struct {
        const char* name;
        const char* home;     // HOME; nullptr: unset
        const char* dataHome; // XDG_DATA_HOME
        const char* dataDirs; // XDG_DATA_DIRS
        // The folders after the executable's, in order; "installed": the
        // installed folder unless it came before.
        std::vector<std::string> folders;
        std::vector<std::string> holders; // folders with a vemo2_1.hex
        const char* found;                // the one a run takes; nullptr: none
        const char* user;                 // UserFirmwareDir()
    } cases[] = {
        {"both set",
         "$T/home",
         "$T/data",
         "$T/d1:$T/d2",
         {"$T/data/vemo/firmware", "$T/d1/vemo/firmware", "$T/d2/vemo/firmware", "installed"},
         {"$T/d2/vemo/firmware", "$T/data/vemo/firmware"},
         "$T/data/vemo/firmware",
         "$T/data/vemo/firmware"},
        {"a system copy when the user has none",
         "$T/home",
         "$T/data",
         "$T/d1:$T/d2",
         {"$T/data/vemo/firmware", "$T/d1/vemo/firmware", "$T/d2/vemo/firmware", "installed"},
         {"$T/d2/vemo/firmware"},
         "$T/d2/vemo/firmware",
         "$T/data/vemo/firmware"},
        {"the data home defaults to ~/.local/share",
         "$T/home",
         nullptr,
         "$T/d1",
         {"$T/home/.local/share/vemo/firmware", "$T/d1/vemo/firmware", "installed"},
         {"$T/home/.local/share/vemo/firmware", "$T/d1/vemo/firmware"},
         "$T/home/.local/share/vemo/firmware",
         "$T/home/.local/share/vemo/firmware"},
        {"a relative data home counts as unset",
         "$T/home",
         "rel/data",
         "$T/d1",
         {"$T/home/.local/share/vemo/firmware", "$T/d1/vemo/firmware", "installed"},
         {},
         nullptr,
         "$T/home/.local/share/vemo/firmware"},
        {"the data folders default to /usr/local/share and /usr/share",
         "$T/home",
         "$T/data",
         nullptr,
         {"$T/data/vemo/firmware", "/usr/local/share/vemo/firmware", "/usr/share/vemo/firmware", "installed"},
         {"$T/data/vemo/firmware"},
         "$T/data/vemo/firmware",
         "$T/data/vemo/firmware"},
        {"an empty list is the default list",
         "$T/home",
         "$T/data",
         "",
         {"$T/data/vemo/firmware", "/usr/local/share/vemo/firmware", "/usr/share/vemo/firmware", "installed"},
         {"$T/data/vemo/firmware"},
         "$T/data/vemo/firmware",
         "$T/data/vemo/firmware"},
        {"repeats, empty and relative entries left out",
         "$T/home",
         "$T/d1",
         "$T/d1/::rel:$T/d2:$T/./d2:$T/d1",
         {"$T/d1/vemo/firmware", "$T/d2/vemo/firmware", "installed"},
         {"$T/d2/vemo/firmware"},
         "$T/d2/vemo/firmware",
         "$T/d1/vemo/firmware"},
        {"the installed folder among the data folders is not repeated",
         "$T/home",
         "$T/data",
         installedData.c_str(),
         {"$T/data/vemo/firmware", "installed"},
         {},
         nullptr,
         "$T/data/vemo/firmware"},
    };
    const fs::path exeDir = vemo::ExecutableDirectory();
    // The executable's folder is searched first, so an image lying there would be found in each
    // case and hide the folders under test.
    ASSERT_FALSE(fs::exists(exeDir / "vemo2_1.hex"))
        << "the test needs an executable's folder without images";
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        // Turns nullptr into an empty string, so the calls below test for nullptr themselves to
        // keep unset apart from empty.
        const auto expand = [&](const char* text) { return text ? Expand(text, Root.Path) : std::string(); };
        // The temporary string lives until Set returns, so the pointer from c_str stays valid for
        // the call.
        Set("HOME", t.home ? expand(t.home).c_str() : nullptr);
        Set("XDG_DATA_HOME", t.dataHome ? expand(t.dataHome).c_str() : nullptr);
        Set("XDG_DATA_DIRS", t.dataDirs ? expand(t.dataDirs).c_str() : nullptr);
        // Removes the images of the previous case, which a later search could otherwise find.
        fs::remove_all(Root.Path);
        fs::create_directories(Root.Path);
        for (const std::string& holder : t.holders)
            testfiles::Write(fs::path(Expand(holder, Root.Path)) / "vemo2_1.hex", EndRecord + "\n");

        // The executable's folder does not depend on the variables and comes first in every case.
        std::vector<fs::path> expected{exeDir};
        for (const std::string& folder : t.folders) {
            // The installed folder may already be in the list as a data folder: one at
            // /usr/share/vemo/firmware comes up through the default data folders. It then keeps
            // that earlier place and is not added again at the end.
            if (folder != "installed")
                expected.emplace_back(Expand(folder, Root.Path));
            else if (std::find(expected.begin(), expected.end(), installed) == expected.end())
                expected.push_back(installed);
        }
        // The folders are listed whether or not they exist: in the cases without holders nothing
        // was created under Root, yet its folders are still expected.
        EXPECT_EQ(vemo::DefaultFirmwareDirs(), expected);
        EXPECT_EQ(vemo::UserFirmwareDir(), fs::path(Expand(t.user, Root.Path)));

        // An empty list makes the search use the defaults, so this checks the same order again
        // through an actual lookup.
        const vemo::FirmwareLookup lookup = vemo::FindFirmware("vemo2_1.hex", {});
        EXPECT_EQ(lookup.Folders, expected);
        // A null found means that no folder holds the image; asserting it here protects the
        // dereference below.
        ASSERT_EQ(lookup.Found.has_value(), t.found != nullptr);
        if (t.found) {
            EXPECT_EQ(*lookup.Found, fs::path(Expand(t.found, Root.Path)) / "vemo2_1.hex");
        }
    }
}

// A name that cannot even be looked at (here a link to itself) exists for
// the search: it is found, and reading it fails without trying later folders.
TEST(FindFirmware, ANameThatCannotBeLookedAtIsFoundAndFailsToRead) {
    TempDir first, second;
    // The relative target is resolved in the link's own folder, so the link points to itself and
    // following it fails with an error instead of "not there".
    fs::create_symlink("vemo2.hex", first.Path / "vemo2.hex");
    // A readable copy in the next folder: if the search passed over the bad link, both loads below
    // would succeed.
    second.Write("vemo2.hex", DataRecord(0, {1}) + "\n");
    const vemo::FirmwareLookup lookup = vemo::FindFirmware("vemo2.hex", {first.Path, second.Path});
    ASSERT_TRUE(lookup.Found);
    EXPECT_EQ(*lookup.Found, first.Path / "vemo2.hex");
    EXPECT_TRUE(lookup.Unreadable);

    TIntelHex reader;
    // The two ways to load, from a finished lookup and by name with folders, must fail alike.
    EXPECT_THROW(vemo::LoadFound(reader, lookup), EIntelHexCantOpenFile);
    EXPECT_THROW(reader.LoadFile("vemo2.hex", {first.Path, second.Path}), EIntelHexCantOpenFile);
    // Neither failed load may leave records in the reader.
    EXPECT_EQ(reader.RecordCount(), 0u);
}

TEST(LoadFound, ReadsTheFileFoundOrSaysNoneWasFound) {
    TempDir dir;
    TIntelHex reader;
    // A lookup that found nothing can be passed on as it is; the error comes from the load, not
    // from the search.
    EXPECT_THROW(vemo::LoadFound(reader, vemo::FindFirmware("vemo2_1.hex", {dir.Path})), EIntelHexNoFile);
    dir.Write("vemo2_1.hex", DataRecord(0x0120, {7, 8}) + "\n" + EndRecord + "\n");
    vemo::LoadFound(reader, vemo::FindFirmware("vemo2_1.hex", {dir.Path}));
    // The file has a data record and an end record, and only the data record is counted.
    ASSERT_EQ(reader.RecordCount(), 1u);
    EXPECT_EQ(reader.GetRecord(0)->Address, 0x0120);
    EXPECT_EQ(reader.Path, dir.Path / "vemo2_1.hex");
}

// The search over directories: the first one holding the name is read.
TEST(LoadFile, ReadsTheFirstDirectoryThatHoldsTheName) {
    TempDir first, second;
    second.Write("vemo2.hex", DataRecord(0x0002, {2}) + "\n");
    // Each search gets a fresh reader, so records from the first load cannot affect the second
    // result.
    TIntelHex fromSecond;
    fromSecond.LoadFile("vemo2.hex", {first.Path, second.Path});
    ASSERT_EQ(fromSecond.RecordCount(), 1u);
    EXPECT_EQ(fromSecond.GetRecord(0)->Address, 2);

    // The copy in the second folder stays, so address 1 instead of 2 shows that the order of the
    // folders decided.
    first.Write("vemo2.hex", DataRecord(0x0001, {1}) + "\n");
    TIntelHex fromFirst;
    fromFirst.LoadFile("vemo2.hex", {first.Path, second.Path});
    ASSERT_EQ(fromFirst.RecordCount(), 1u);
    EXPECT_EQ(fromFirst.GetRecord(0)->Address, 1);
}

TEST(LoadFile, MissingFileIsToldApartFromAnUnopenableOne) {
    TempDir first, second;
    // The good copy has a different name from the one asked for first, so that load reports a
    // missing file; it then serves as the later copy that must not be used.
    second.Write("vemo2.hex", testfiles::OneByteImage);
    TIntelHex reader;
    EXPECT_THAT(
        [&] {
            reader.LoadFile("vemo2_1.hex", {first.Path, second.Path});
        },
        ThrowsReason<EIntelHexNoFile>(Reason::FirmwareNotFound, "Firmware file not found"));

    // Something that exists under the name but cannot be read as a file; a
    // later directory's good copy is not taken instead.
    fs::create_directory(first.Path / "vemo2.hex");
    // The directory in the first folder ends the search, and the explanation carries the system's
    // reason, which tells this apart from a file that is not there.
    EXPECT_THAT(
        [&] {
            reader.LoadFile("vemo2.hex", {first.Path, second.Path});
        },
        ThrowsReason<EIntelHexCantOpenFile>(
            Reason::Firmware, "Can't open firmware file",
            Property("Explanation", &EIntelHex::Explanation, "Is a directory")))
        << "why it cannot be opened";
}

// The image a run takes: read when first asked for, then kept.
TEST(FirmwareImage, AChoiceIsReadWhenFirstAskedForAndThenKept) {
    TempDir dir;
    // Made while the folder is still empty: choosing an image reads nothing and cannot fail for
    // want of a file.
    const vemo::FirmwareImage image = vemo::FirmwareImage::OfChoice("2nd Joystick", {dir.Path});
    // A failed Get is not kept: the same object looks again on the next call and then finds the
    // file written below.
    EXPECT_THROW(image.Get(), EIntelHexNoFile) << "nothing there yet";
    // The two files differ in address, so 0x0200 proves that the file of "2nd Joystick" was read
    // and not the default one.
    dir.Write("vemo2_2.hex", DataRecord(0x0200, {0x22}) + "\n");
    dir.Write("vemo2.hex", DataRecord(0x0300, {0x33}) + "\n");
    const TIntelHex& read = image.Get();
    ASSERT_EQ(read.RecordCount(), 1u);
    EXPECT_EQ(read.GetRecord(0)->Address, 0x0200);
    EXPECT_EQ(read.Path, dir.Path / "vemo2_2.hex");

    // Read once: the file broken or gone after the first Get changes nothing.
    dir.Write("vemo2_2.hex", "not a firmware file\n");
    // A pointer, because a reference could not be set inside the macro and still be used after it.
    const TIntelHex* again = nullptr;
    ASSERT_NO_THROW(again = &image.Get()) << "the broken file is not read again";
    ASSERT_EQ(again->RecordCount(), 1u);
    EXPECT_EQ(again->GetRecord(0)->Address, 0x0200);
    fs::remove(dir.Path / "vemo2_2.hex");
    // Even with the file gone, the kept records answer, down to the data byte 0x22 checked next.
    ASSERT_NO_THROW(again = &image.Get()) << "the missing file is not looked for again";
    EXPECT_EQ(again->GetRecord(0)->Data[0], 0x22);
}

TEST(FirmwareImage, APathIsReadAsItStands) {
    TempDir dir;
    const fs::path file = dir.Write("custom.hex", DataRecord(0x0400, {4}) + "\n" + EndRecord + "\n");
    // Not looked up: a choice's file beside it is not taken.
    dir.Write("vemo2.hex", DataRecord(0x0300, {0x33}) + "\n");
    // The path names the file itself, so no choice and no folder list take part.
    const vemo::FirmwareImage image = vemo::FirmwareImage::AtPath(file);
    ASSERT_EQ(image.Get().RecordCount(), 1u);
    EXPECT_EQ(image.Get().GetRecord(0)->Address, 0x0400);
    EXPECT_EQ(image.Get().Path, file);

    // Building the image from a bad path does not throw; the error comes from Get, as it does for
    // a choice.
    EXPECT_THROW(vemo::FirmwareImage::AtPath(dir.Path / "absent.hex").Get(), EIntelHexNoFile);
    // The folder exists, so this is an open failure and not a missing file.
    EXPECT_THROW(vemo::FirmwareImage::AtPath(dir.Path).Get(), EIntelHexCantOpenFile);
    EXPECT_THROW(vemo::FirmwareImage::AtPath(fs::path()).Get(), EIntelHexNoFile)
        << "an empty path is no file";
}

TEST(FirmwareImage, AnImageReadAlreadyIsTakenAsItStands) {
    TIntelHex read;
    // LoadText fills the reader from memory, which is why its Path is still empty below.
    read.LoadText(DataRecord(0x0500, {5}) + "\n" + DataRecord(0x0600, {6, 7}) + "\n");
    const vemo::FirmwareImage image(read);
    // No file behind it: Get reads nothing and gives those very records.
    const TIntelHex* got = nullptr;
    ASSERT_NO_THROW(got = &image.Get());
    EXPECT_TRUE(got->Path.empty());
    ASSERT_EQ(got->RecordCount(), 2u);
    EXPECT_EQ(got->GetRecord(0)->Address, 0x0500);
    EXPECT_EQ(got->GetRecord(1)->Address, 0x0600);
    // The second record carries {6, 7}, so the count is 2 and index 1 holds 7; the data came
    // through along with the addresses.
    EXPECT_EQ(got->GetRecord(1)->ByteCount, 2);
    EXPECT_EQ(got->GetRecord(1)->Data[1], 7);
}

} // namespace
