// Where a firmware file is looked for and found, and the image a run takes.
#include "firmware/FirmwareImage.h"
#include "firmware/FirmwareLookup.h"
#include "firmware/IntelHex.h"

#include "FirmwareFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using testfiles::DataRecord;
using testfiles::EndRecord;
using testfiles::TempDir;

namespace {

namespace fs = std::filesystem;

// Three folders of the test's own; a case puts something of the name into
// some of them and searches a list made of them (and empty entries).
struct Folders : ::testing::Test {
    TempDir a, b, c;
    const fs::path& At(int k) const { return k == 0 ? a.Path : k == 1 ? b.Path : c.Path; }
};

TEST_F(Folders, TheFirstFolderInWhichTheNameExistsIsFound) {
    const struct {
        const char* name;
        std::vector<int> search;       // folder numbers; -1: an empty entry
        std::vector<int> holders;      // folders with a file of the name
        int directoryIn;               // a folder in which the name is a directory; -1: none
        std::optional<int> found;      // position in Folders of the one found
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
        for (int k = 0; k < 3; ++k)
            fs::remove_all(At(k) / "vemo2.hex");
        for (const int k : t.holders)
            testfiles::Write(At(k) / "vemo2.hex", EndRecord + "\n");
        if (t.directoryIn >= 0)
            fs::create_directory(At(t.directoryIn) / "vemo2.hex");
        std::vector<fs::path> dirs;
        std::vector<fs::path> folders;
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
        EXPECT_FALSE(lookup.Unreadable);
        ASSERT_EQ(lookup.Found.has_value(), t.found.has_value());
        if (t.found) {
            EXPECT_EQ(lookup.FoundIn, static_cast<std::size_t>(*t.found));
            EXPECT_EQ(*lookup.Found, folders[*t.found] / "vemo2.hex");
        }
    }
}

TEST(FindFirmware, WithoutFoldersSearchesTheDefaultOnes) {
    EXPECT_EQ(vemo::FindFirmware("vemo2.hex", {}).Folders, vemo::DefaultFirmwareDirs());
}

// A name that cannot even be looked at (here a link to itself) exists for
// the search: it is found, and reading it fails without trying later folders.
TEST(FindFirmware, ANameThatCannotBeLookedAtIsFoundAndFailsToRead) {
    TempDir first, second;
    fs::create_symlink("vemo2.hex", first.Path / "vemo2.hex");
    second.Write("vemo2.hex", DataRecord(0, {1}) + "\n");
    const vemo::FirmwareLookup lookup = vemo::FindFirmware("vemo2.hex", {first.Path, second.Path});
    ASSERT_TRUE(lookup.Found);
    EXPECT_EQ(*lookup.Found, first.Path / "vemo2.hex");
    EXPECT_TRUE(lookup.Unreadable);

    TIntelHex reader;
    EXPECT_THROW(vemo::LoadFound(reader, lookup), EIntelHexCantOpenFile);
    EXPECT_THROW(reader.LoadFile("vemo2.hex", {first.Path, second.Path}), EIntelHexCantOpenFile);
    EXPECT_EQ(reader.RecordCount(), 0u);
}

TEST(LoadFound, ReadsTheFileFoundOrSaysNoneWasFound) {
    TempDir dir;
    TIntelHex reader;
    EXPECT_THROW(vemo::LoadFound(reader, vemo::FindFirmware("vemo2_1.hex", {dir.Path})), EIntelHexNoFile);
    dir.Write("vemo2_1.hex", DataRecord(0x0120, {7, 8}) + "\n" + EndRecord + "\n");
    vemo::LoadFound(reader, vemo::FindFirmware("vemo2_1.hex", {dir.Path}));
    ASSERT_EQ(reader.RecordCount(), 1u);
    EXPECT_EQ(reader.GetRecord(0)->Address, 0x0120);
    EXPECT_EQ(reader.Path, dir.Path / "vemo2_1.hex");
}

// The image a run takes: read when first asked for, then kept.
TEST(FirmwareImage, AChoiceIsReadWhenFirstAskedForAndThenKept) {
    TempDir dir;
    const vemo::FirmwareImage image = vemo::FirmwareImage::OfChoice("2nd Joystick", {dir.Path});
    EXPECT_THROW(image.Get(), EIntelHexNoFile) << "nothing there yet";
    dir.Write("vemo2_2.hex", DataRecord(0x0200, {0x22}) + "\n");
    dir.Write("vemo2.hex", DataRecord(0x0300, {0x33}) + "\n");
    const TIntelHex& read = image.Get();
    ASSERT_EQ(read.RecordCount(), 1u);
    EXPECT_EQ(read.GetRecord(0)->Address, 0x0200);
    EXPECT_EQ(read.Path, dir.Path / "vemo2_2.hex");

    dir.Write("vemo2_2.hex", "not a firmware file\n");
    EXPECT_EQ(&image.Get(), &read) << "read once";
    EXPECT_EQ(image.Get().GetRecord(0)->Address, 0x0200);
}

TEST(FirmwareImage, APathIsReadAsItStands) {
    TempDir dir;
    const fs::path file = dir.Write("custom.hex", DataRecord(0x0400, {4}) + "\n" + EndRecord + "\n");
    // Not looked up: a choice's file beside it is not taken.
    dir.Write("vemo2.hex", DataRecord(0x0300, {0x33}) + "\n");
    const vemo::FirmwareImage image = vemo::FirmwareImage::AtPath(file);
    ASSERT_EQ(image.Get().RecordCount(), 1u);
    EXPECT_EQ(image.Get().GetRecord(0)->Address, 0x0400);
    EXPECT_EQ(image.Get().Path, file);

    EXPECT_THROW(vemo::FirmwareImage::AtPath(dir.Path / "absent.hex").Get(), EIntelHexNoFile);
    EXPECT_THROW(vemo::FirmwareImage::AtPath(dir.Path).Get(), EIntelHexCantOpenFile);
    EXPECT_THROW(vemo::FirmwareImage::AtPath(fs::path()).Get(), EIntelHexNoFile)
        << "an empty path is no file";
}

TEST(FirmwareImage, AnImageReadAlreadyIsTakenAsItStands) {
    TIntelHex read;
    read.LoadText(DataRecord(0x0500, {5}) + "\n");
    const vemo::FirmwareImage image(read);
    EXPECT_EQ(&image.Get(), &read);
}

} // namespace
