// What the file readers take: regular files of at most 16 MiB. Pipes,
// devices, folders, larger and unreadable files give each reader's own
// failure, without waiting and without reading them.
#include "firmware/FirmwareLookup.h"
#include "firmware/IntelHex.h"
#include "hexbuffer/Tovohex.h"
#include "platform/ReadFile.h"
#include "settings/SettingsLoad.h"

#include "FirmwareFiles.h"
#include "ProcessHelpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace fs = std::filesystem;
using testfiles::TempDir;

namespace {

// A folder that the user nobody may enter and read.
class OpenFolder : public TempDir {
public:
    OpenFolder() {
        fs::permissions(Path, fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
    }
};

// ---- ReadRegularFile ----------------------------------------------------------

TEST(ReadRegularFile, ReadsTheWholeFileAsItStands) {
    OpenFolder dir;
    const std::string text("line\r\n\0\xff"
                           "end",
                           10);
    EXPECT_EQ(vemo::ReadRegularFile(dir.Write("f", text)), text);
    EXPECT_EQ(vemo::ReadRegularFile(dir.Write("empty", "")), "");
}

TEST(ReadRegularFile, TakesAFileOfExactlyTheLimit) {
    OpenFolder dir;
    EXPECT_EQ(vemo::ReadRegularFile(dir.Write("ten", "0123456789"), 10), "0123456789");
    try {
        vemo::ReadRegularFile(dir.Write("eleven", "0123456789A"), 10);
        ADD_FAILURE() << "an 11-byte file passed a limit of 10";
    } catch (const vemo::EFileRead& e) {
        EXPECT_EQ(e.Error, EFBIG);
        EXPECT_EQ(e.Message(), "Larger than 10 bytes");
    }
}

TEST(ReadRegularFile, TakesSixteenMebibytesByDefault) {
    OpenFolder dir;
    const fs::path path = dir.Write("big", "");
    fs::resize_file(path, vemo::MaxReadFileSize);
    EXPECT_EQ(vemo::ReadRegularFile(path).size(), vemo::MaxReadFileSize);
}

// The files of /proc tell the size 0 and hold text nonetheless.
TEST(ReadRegularFile, ReadsAFileThatTellsNoSize) {
    struct stat st {};
    ASSERT_EQ(::stat("/proc/self/status", &st), 0);
    ASSERT_EQ(st.st_size, 0);
    EXPECT_NE(vemo::ReadRegularFile("/proc/self/status").find("Name:"), std::string::npos);
}

TEST(ReadRegularFile, MissingFileGivesTheSystemsReason) {
    OpenFolder dir;
    try {
        vemo::ReadRegularFile(dir.Path / "none");
        ADD_FAILURE() << "a missing file was read";
    } catch (const vemo::EFileRead& e) {
        EXPECT_EQ(e.Error, ENOENT);
        EXPECT_EQ(e.Message(), std::strerror(ENOENT));
    }
}

// ---- Every reader, every kind of file it must not read --------------------------

// Something that is no readable regular file, and the reason the settings
// load gives for it. make puts it at path and returns a descriptor the test
// closes at its end, or -1.
struct KindCase {
    const char* name;
    const char* reason;
    int (*make)(const fs::path& path);
};

const KindCase KindCases[] = {
    {"pipe", "Not a regular file",
     [](const fs::path& path) {
         EXPECT_EQ(::mkfifo(path.c_str(), 0666), 0);
         return -1;
     }},
    // With a writer holding the pipe open, opening it would not wait; only
    // reading it would.
    {"pipe_with_a_writer", "Not a regular file",
     [](const fs::path& path) {
         EXPECT_EQ(::mkfifo(path.c_str(), 0666), 0);
         const int writer = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
         EXPECT_GE(writer, 0);
         return writer;
     }},
    {"endless_device", "Not a regular file",
     [](const fs::path& path) {
         fs::create_symlink("/dev/zero", path);
         return -1;
     }},
    {"folder", "Is a directory",
     [](const fs::path& path) {
         fs::create_directory(path);
         return -1;
     }},
    {"larger_than_16_MiB", "Larger than 16 MiB",
     [](const fs::path& path) {
         std::ofstream(path, std::ios::binary) << testfiles::EndRecord << "\n";
         fs::resize_file(path, vemo::MaxReadFileSize + 1);
         return -1;
     }},
    {"no_read_permission", "Permission denied",
     [](const fs::path& path) {
         std::ofstream(path, std::ios::binary) << testfiles::EndRecord << "\n";
         fs::permissions(path, fs::perms::owner_write);
         return -1;
     }},
};

// Checks that reading dir/fw.hex fails the reader's own way.
struct ReaderCase {
    const char* name;
    void (*expectFailure)(const fs::path& dir, const KindCase& kind);
};

const ReaderCase ReaderCases[] = {
    {"settings_load",
     [](const fs::path& dir, const KindCase& kind) {
         const std::string path = (dir / "fw.hex").string();
         try {
             LoadParameterSetFile(path);
             ADD_FAILURE() << "loaded";
         } catch (const Exception& e) {
             EXPECT_EQ(e.Why(), Reason::Settings);
             EXPECT_NE(e.Message().find("\"" + path + "\""), std::string::npos) << e.Message();
             EXPECT_NE(e.Message().find(kind.reason), std::string::npos) << e.Message();
         }
     }},
    {"hex_text_reader",
     [](const fs::path& dir, const KindCase&) {
         const auto buffer = std::make_unique<TovoHex>();
         ASSERT_EQ(buffer->LoadHexText(":0217000001020F\n"), 1);
         EXPECT_EQ(buffer->LoadHexFile((dir / "fw.hex").string()), -1);
         EXPECT_EQ(buffer->LinesInUse(), 0u);
     }},
    {"firmware_reader",
     [](const fs::path& dir, const KindCase&) {
         TIntelHex reader;
         try {
             reader.LoadFile("fw.hex", {dir});
             ADD_FAILURE() << "loaded";
         } catch (const EIntelHexCantOpenFile& e) {
             EXPECT_STREQ(e.what(), "Can't open firmware file");
         }
         EXPECT_EQ(reader.RecordCount(), 0u);
     }},
};

using ReaderAndKind = std::tuple<KindCase, ReaderCase>;

void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}
void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

class NoRegularFile : public testing::TestWithParam<ReaderAndKind> {};

TEST_P(NoRegularFile, GivesTheReadersFailureWithoutWaiting) {
    const auto& kind = std::get<0>(GetParam());
    const auto& reader = std::get<1>(GetParam());
    OpenFolder dir;
    const int held = kind.make(dir.Path / "fw.hex");
    if (HasFailure())
        return;
    // Permission bits do not stop root: the readers run as nobody.
    testutil::AsUnprivilegedUser([&] {
        const testutil::Deadline deadline(10);
        reader.expectFailure(dir.Path, kind);
    });
    if (held >= 0)
        ::close(held);
}

INSTANTIATE_TEST_SUITE_P(Readers, NoRegularFile,
                         testing::Combine(testing::ValuesIn(KindCases), testing::ValuesIn(ReaderCases)),
                         [](const auto& info) {
                             return std::string(std::get<1>(info.param).name) + "_" +
                                    std::get<0>(info.param).name;
                         });

// The check of the case above: the same readers take a regular file that
// the user may read, as that user.
TEST(ReadableFile, LoadsAsTheUnprivilegedUser) {
    OpenFolder dir;
    const fs::path path = dir.Write("fw.hex", testfiles::DataRecord(0x0100, {1, 2}) + "\n" +
                                                  testfiles::EndRecord + "\nCTRL=2\n");
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    testutil::AsUnprivilegedUser([&] {
        TIntelHex firmware;
        firmware.LoadFile("fw.hex", {dir.Path});
        EXPECT_EQ(firmware.RecordCount(), 1u);
        const auto buffer = std::make_unique<TovoHex>();
        EXPECT_EQ(buffer->LoadHexFile(path.string()), 1);
        EXPECT_EQ(LoadParameterSetFile(path.string()).SettingLines, 1u);
    });
}

} // namespace
