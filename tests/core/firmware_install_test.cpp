// A firmware file checked and copied into a folder of the user's own.
#include "firmware/FirmwareInstall.h"
#include "firmware/IntelHex.h"

#include "FirmwareFiles.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using testfiles::DataRecord;
using testfiles::TempDir;

TEST(ChoiceOfFileName, OnlyTheThreeNamesAsWritten) {
    const struct {
        const char* name;
        // An empty string is the default choice, while nullopt means that the name belongs to no
        // choice; the two must stay distinct.
        std::optional<std::string> choice;
    } cases[] = {
        {"vemo2.hex", ""},           {"vemo2_1.hex", "Sliders"},    {"vemo2_2.hex", "2nd Joystick"},
        {"VEMO2.HEX", std::nullopt}, {"vemo2_3.hex", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vemo::ChoiceOfFileName(c.name), c.choice) << c.name;
}

TEST(ReadFirmwareSource, RefusesWhatTheReaderRefusesWithItsReasonAndTheFile) {
    TempDir dir;
    // A directory with a firmware file's name exists but cannot be read as a file, which gives a
    // different problem from a missing one.
    fs::create_directory(dir.Path / "folder.hex");
    const struct {
        const char* name;
        std::string text; // written unless empty
        const char* problem;
        const char* explanation;
    } cases[] = {
        {"missing.hex", "", TIntelHex::NoFileMessage, "No such file or directory"},
        {"folder.hex", "", TIntelHex::CantOpenMessage, "Is a directory"},
        {"broken.hex", DataRecord(0, {1}) + "\nnot a record\n", TIntelHex::WrongFormatMessage,
         "line 2: starts with 'n', not ':'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty text leaves the path as it is, so missing.hex stays absent and folder.hex stays
        // a directory.
        const fs::path file = c.text.empty() ? dir.Path / c.name : dir.Write(c.name, c.text);
        try {
            vemo::ReadFirmwareSource(file);
            // Reached only when nothing was thrown; an exception of another type passes the
            // handler and fails the test as well.
            ADD_FAILURE() << "not refused";
        } catch (const vemo::EFirmwareRefused& e) {
            EXPECT_EQ(e.Why(), Reason::Firmware);
            EXPECT_EQ(e.Problem, c.problem);
            EXPECT_EQ(e.File, file);
            EXPECT_EQ(e.Explanation, c.explanation);
            EXPECT_EQ(e.Message(), std::string(c.problem) + ": " + file.string() + ": " + c.explanation);
        }
    }
}

// The copy goes in whole under the choice's name; the result says whether a
// run searching the given folders loads it, or another file first.
TEST(InstallFirmware, CopiesUnderTheChoicesNameAndNotesAFileThatComesFirst) {
    TempDir dir;
    const fs::path earlier = dir.Path / "earlier", user = dir.Path / "user";
    fs::create_directories(earlier);
    fs::create_directories(user);
    // The record at 0x1A00 causes the one warning expected below, which does not stop the install.
    // Together the records give the "2 records, 3 bytes" of the result line: two bytes and one.
    const std::string text = DataRecord(0x0100, {1, 2}) + "\n" + DataRecord(0x1A00, {3}) + "\n";
    const vemo::FirmwareSource read = vemo::ReadFirmwareSource(dir.Write("mine.hex", text));
    // The size is asserted first because the next check indexes the list.
    ASSERT_EQ(read.Check.Warnings().size(), 1u);
    // rfind with position 0 can match only at the start, so this tests the beginning of the
    // warning and leaves its remaining text open.
    EXPECT_EQ(read.Check.Warnings()[0].rfind(
                  "warning: " + (dir.Path / "mine.hex").string() + " writes into the parameter area", 0),
              0u)
        << read.Check.Warnings()[0];

    // The earlier folder is searched first but is still empty, so the new copy is the one a run
    // loads and the note stays empty.
    vemo::FirmwareAdded added = vemo::InstallFirmware(read, "Sliders", user, {earlier, user});
    EXPECT_EQ(added.Target, user / "vemo2_1.hex");
    // The text has no end record, and the copy must match it exactly, so nothing may be added on
    // the way.
    EXPECT_EQ(testfiles::Read(added.Target), text);
    EXPECT_EQ(added.Line, "Added " + (dir.Path / "mine.hex").string() + " for \"Sliders\" as " +
                              added.Target.string() + " (2 records, 3 bytes)");
    EXPECT_EQ(added.Note, "");

    // With the same name now in the earlier folder, the second install hides behind it. That
    // install also finds its own first copy at the target and must replace it without a refusal.
    testfiles::Write(earlier / "vemo2_1.hex", text);
    added = vemo::InstallFirmware(read, "Sliders", user, {earlier, user});
    EXPECT_EQ(added.Note, "note: a run loads " + (earlier / "vemo2_1.hex").string() + ", which comes first");
}

// What holds the copy's name when it is no file is named, and stays; the
// name is only looked at: a FIFO there is never opened, which would wait
// for a reader.
TEST(InstallFirmware, RefusesANameTakenByAFolderOrAFifoAndSaysWhichItIs) {
    TempDir dir;
    const fs::path user = dir.Path / "user";
    fs::create_directories(user);
    // The source is read once and used for all cases, so each refusal below comes from the target.
    const vemo::FirmwareSource read =
        vemo::ReadFirmwareSource(dir.Write("mine.hex", DataRecord(0, {1}) + "\n"));
    const struct {
        const char* kind;
        // An ASSERT inside one of these functions ends only that function; the type check at the
        // end of the loop would still notice a missing entry.
        std::function<void(const fs::path&)> make;
        fs::file_type type;
    } cases[] = {
        {"a folder", [](const fs::path& at) { fs::create_directory(at); }, fs::file_type::directory},
        {"a FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, fs::file_type::fifo},
        {"a socket",
         [](const fs::path& at) {
             // bind creates the entry in the file system, and it stays there after the descriptor
             // is closed, so the name is still taken when the checks run.
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             ASSERT_GE(fd, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // Strictly less, because strcpy also writes the closing zero byte into sun_path.
             ASSERT_LT(at.native().size(), sizeof address.sun_path);
             std::strcpy(address.sun_path, at.c_str());
             EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
             ::close(fd);
         },
         fs::file_type::socket},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const fs::path target = user / "vemo2.hex";
        // Clears what the previous case left; mkfifo and bind would otherwise fail because the
        // name exists.
        fs::remove_all(target);
        c.make(target);
        const std::string message = "Cannot add " + (dir.Path / "mine.hex").string() + ": " +
                                    target.string() + " is " + c.kind + ", not a file";
        // The check alone and the full install must refuse with the same message. The check goes
        // first, and its refusal must leave the entry in place for the install.
        for (const bool checkOnly : {true, false}) {
            try {
                if (checkOnly)
                    vemo::CheckFirmwareTarget(read, "", user);
                else
                    vemo::InstallFirmware(read, "", user, {user});
                ADD_FAILURE() << "not refused";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Why(), Reason::Firmware);
                EXPECT_EQ(e.Message(), message);
            }
        }
        // symlink_status reads the entry's type without opening it or following a link, so the
        // test itself cannot block on the FIFO.
        EXPECT_EQ(fs::symlink_status(target).type(), c.type) << "left as it was";
    }
    // A file or a link there is no obstacle.
    fs::remove_all(user / "vemo2.hex");
    // The last case's socket has been removed, so a plain file now holds the name.
    testfiles::Write(user / "vemo2.hex", "old");
    EXPECT_NO_THROW(vemo::CheckFirmwareTarget(read, "", user));
}

} // namespace
