// The record of the port a run programmed: kept in the user's runtime folder
// by every successful run, read back by whatever looks for the adapter later,
// and never the cause of a failed run; neither kept nor read where someone
// else could plant it or lead the write elsewhere.
#include "programming/ProgrammedPort.h"

#include "buttons/Buttonctrl.h"
#include "controller/Ctrlctrl.h"
#include "curves/Axisctrl.h"
#include "hexbuffer/Tovohex.h"
#include "platform/ReadFile.h"
#include "programming/Programming.h"
#include "usb/SimAdapter.h"
#include "usb/USB.h"

#include "FirmwareFiles.h"
#include "ProcessHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testfiles::TempDir;

class PortRecord : public ::testing::Test {
protected:
    // The vemo folder as the runs make it: the user's alone.
    fs::path MakeFolder() const {
        const fs::path folder = runtime.Path / "vemo";
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::owner_all);
        return folder;
    }

    // The names in the runtime folder, recursively.
    std::vector<std::string> Contents() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(runtime.Path))
            names.push_back(fs::relative(entry.path(), runtime.Path).string());
        // Directory iteration has no set order; sorted, "vemo" comes before "vemo/adapter-port",
        // because a prefix sorts first.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir runtime;
    // Declared after runtime because its initializer reads runtime.Path; members are destroyed in
    // reverse, so the variable is put back before the folder object goes.
    testutil::ScopedEnv runtimeVariable{"XDG_RUNTIME_DIR", runtime.Path.string()};
};

TEST_F(PortRecord, IsKeptInTheRuntimeFolderAndReadBack) {
    EXPECT_EQ(vemo::ProgrammedPortFile(), runtime.Path / "vemo" / "adapter-port");
    EXPECT_EQ(vemo::ProgrammedPort(), std::nullopt) << "no record yet";

    std::string warning = "not cleared";
    ASSERT_TRUE(vemo::RecordProgrammedPort("1-2.3", &warning));
    EXPECT_EQ(warning, "");
    EXPECT_EQ(vemo::ReadRegularFile(runtime.Path / "vemo" / "adapter-port"), "1-2.3\n");
    EXPECT_EQ(vemo::ProgrammedPort(), "1-2.3");
    struct stat folder {};
    ASSERT_EQ(::stat((runtime.Path / "vemo").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 077, 0U) << "the folder is the user's alone";

    // The next run's port replaces it, and no temporary file stays.
    ASSERT_TRUE(vemo::RecordProgrammedPort("3-1"));
    EXPECT_EQ(vemo::ProgrammedPort(), "3-1");
    EXPECT_EQ(Contents(), (std::vector<std::string>{"vemo", "vemo/adapter-port"}));

    // No port name is recorded, and the record stays as it was.
    EXPECT_FALSE(vemo::RecordProgrammedPort(""));
    EXPECT_FALSE(vemo::RecordProgrammedPort("../x"));
    EXPECT_EQ(vemo::ProgrammedPort(), "3-1");
}

TEST_F(PortRecord, NothingIsKeptWithoutAnAbsoluteRuntimeFolder) {
    const fs::path missing = runtime.Path / "missing";
    struct Case {
        const char* Name;
        std::optional<std::string> Value; // nullopt: unset
    };
    const Case cases[] = {{"unset", std::nullopt}, {"empty", ""}, {"relative", "run/user"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::optional<testutil::ScopedEnv> set;
        if (c.Value)
            set.emplace("XDG_RUNTIME_DIR", *c.Value);
        else
            ::unsetenv("XDG_RUNTIME_DIR"); // the fixture's variable puts it back
        EXPECT_EQ(vemo::ProgrammedPortFile(), fs::path());
        std::string warning = "not cleared";
        EXPECT_FALSE(vemo::RecordProgrammedPort("1-2", &warning));
        EXPECT_EQ(warning, "") << "nothing to say where nothing is to be kept";
        EXPECT_EQ(vemo::ProgrammedPort(), std::nullopt);
    }
    EXPECT_TRUE(Contents().empty());

    // A runtime folder that is not there is not made.
    testutil::ScopedEnv gone("XDG_RUNTIME_DIR", missing.string());
    std::string warning;
    EXPECT_FALSE(vemo::RecordProgrammedPort("1-2", &warning));
    EXPECT_EQ(warning,
              "not recording the programmed port: " + missing.string() + ": No such file or directory");
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(PortRecord, ARecordWithoutAPortNameIsNoRecord) {
    MakeFolder();
    struct Case {
        const char* Text;
        std::optional<std::string> Port;
    };
    const Case cases[] = {
        {"1-2.3\n", "1-2.3"},        {"1-2.3", "1-2.3"},       {"", std::nullopt},
        {"1-2.3\n\n", std::nullopt}, {"junk\n", std::nullopt}, {" 1-2\n", std::nullopt},
        {"1-2 3-1\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        runtime.Write("vemo/adapter-port", c.Text);
        EXPECT_EQ(vemo::ProgrammedPort(), c.Port);
    }
    runtime.Write("vemo/adapter-port", std::string(1000, '1'));
    EXPECT_EQ(vemo::ProgrammedPort(), std::nullopt) << "too long";
    fs::remove(runtime.Path / "vemo" / "adapter-port");
    fs::create_directory(runtime.Path / "vemo" / "adapter-port");
    EXPECT_EQ(vemo::ProgrammedPort(), std::nullopt) << "a folder";
}

// Folders where someone else could plant a record or replace it: nothing is
// recorded there, with a warning that says why, and a record found there is
// not read.
struct FolderCase {
    const char* Name;
    bool AsRootOnly; // makes a folder of another user
    // Makes the folders in the runtime folder root; returns the folder where
    // the record would be found (to plant one), or none. A runtime variable
    // of its own goes into runtime.
    std::function<fs::path(const fs::path& root, std::optional<testutil::ScopedEnv>& runtime)> Arrange;
    // What the warning names, in the test's folder ("": that folder), and why.
    const char* Names;
    const char* Why;
};

fs::path Folder(const fs::path& path, fs::perms perms) {
    fs::create_directories(path);
    fs::permissions(path, perms);
    return path;
}

constexpr fs::perms Own = fs::perms::owner_all;

const FolderCase FolderCases[] = {
    {"runtime_folder_of_another_user", true,
     [](const fs::path& root, auto&) {
         EXPECT_EQ(::chown(root.c_str(), testutil::Nobody, testutil::NoGroup), 0);
         const fs::path vemo = Folder(root / "vemo", Own);
         EXPECT_EQ(::chown(vemo.c_str(), testutil::Nobody, testutil::NoGroup), 0);
         return vemo;
     },
     "", "belongs to another user"},
    {"vemo_folder_of_another_user", true,
     [](const fs::path& root, auto&) {
         const fs::path vemo = Folder(root / "vemo", Own);
         EXPECT_EQ(::chown(vemo.c_str(), testutil::Nobody, testutil::NoGroup), 0);
         return vemo;
     },
     "vemo", "belongs to another user"},
    {"world_writable_sticky_runtime_folder", false,
     [](const fs::path& root, auto&) {
         fs::permissions(root, fs::perms::all | fs::perms::sticky_bit);
         return Folder(root / "vemo", Own);
     },
     "", "is open to other users"},
    {"group_writable_runtime_folder", false,
     [](const fs::path& root, auto&) {
         fs::permissions(root, Own | fs::perms::group_all);
         return Folder(root / "vemo", Own);
     },
     "", "is open to other users"},
    {"runtime_folder_others_may_read", false,
     [](const fs::path& root, auto&) {
         fs::permissions(root, Own | fs::perms::others_read | fs::perms::others_exec);
         return Folder(root / "vemo", Own);
     },
     "", "is open to other users"},
    {"world_writable_vemo_folder", false,
     [](const fs::path& root, auto&) { return Folder(root / "vemo", fs::perms::all); }, "vemo",
     "is open to other users"},
    {"group_writable_vemo_folder", false,
     [](const fs::path& root, auto&) { return Folder(root / "vemo", Own | fs::perms::group_all); }, "vemo",
     "is open to other users"},
    {"runtime_folder_that_is_a_symbolic_link", false,
     [](const fs::path& root, auto& runtime) {
         Folder(root / "real", Own);
         fs::create_symlink(root / "real", root / "link");
         runtime.emplace("XDG_RUNTIME_DIR", (root / "link").string());
         return Folder(root / "real" / "vemo", Own);
     },
     "link", "is a symbolic link"},
    {"vemo_folder_that_is_a_symbolic_link", false,
     [](const fs::path& root, auto&) {
         const fs::path elsewhere = Folder(root / "elsewhere", Own);
         fs::create_symlink(elsewhere, root / "vemo");
         return elsewhere;
     },
     "vemo", "is a symbolic link"},
    {"vemo_file", false,
     [](const fs::path& root, auto&) {
         std::ofstream(root / "vemo") << "1-2\n";
         return fs::path();
     },
     "vemo", "is not a folder"},
};

void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.Name;
}

class UnsafeFolder : public PortRecord, public testing::WithParamInterface<FolderCase> {};

TEST_P(UnsafeFolder, IsNeitherWrittenNorRead) {
    const FolderCase& c = GetParam();
    if (c.AsRootOnly && ::geteuid() != 0)
        GTEST_SKIP() << "only root can make a folder of another user";
    std::optional<testutil::ScopedEnv> variable;
    const fs::path planted = c.Arrange(runtime.Path, variable);
    if (!planted.empty()) {
        std::ofstream(planted / "adapter-port") << "1-2\n";
        EXPECT_EQ(vemo::ProgrammedPort(), std::nullopt) << "a planted record was read";
    }

    std::string warning;
    EXPECT_FALSE(vemo::RecordProgrammedPort("3-1", &warning));
    const fs::path named = c.Names[0] == '\0' ? runtime.Path : runtime.Path / c.Names;
    EXPECT_EQ(warning, "not recording the programmed port: " + named.string() + " " + c.Why);
    if (!planted.empty()) {
        EXPECT_EQ(vemo::ReadRegularFile(planted / "adapter-port"), "1-2\n");
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(planted))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"adapter-port"}) << "something was written";
    }
    EXPECT_EQ(vemo::ProgrammedPort(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnsafeFolder, testing::ValuesIn(FolderCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A symbolic link at the record's name: never written through, nor read.
// Root with a user's runtime folder (su without "-") meets the user's folder
// first and does not go into it at all.
struct LinkCase {
    const char* Name;
    bool OthersFolder; // the folders belong to nobody, as a user's own do for root
    const char* Why;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.Name;
}

class PlantedLink : public PortRecord, public testing::WithParamInterface<LinkCase> {};

TEST_P(PlantedLink, IsNeitherFollowedNorRead) {
    const LinkCase& c = GetParam();
    if (c.OthersFolder && ::geteuid() != 0)
        GTEST_SKIP() << "only root can make a folder of another user";
    const fs::path vemo = MakeFolder();
    // A file of the running user's that holds a port name, so that a read
    // through the link would take it.
    const TempDir victims;
    const fs::path victim = victims.Write("victim", "1-2\n");
    fs::create_symlink(victim, vemo / "adapter-port");
    if (c.OthersFolder) {
        ASSERT_EQ(::chown(vemo.c_str(), testutil::Nobody, testutil::NoGroup), 0);
        ASSERT_EQ(::chown(runtime.Path.c_str(), testutil::Nobody, testutil::NoGroup), 0);
    }

    std::string warning;
    EXPECT_FALSE(vemo::RecordProgrammedPort("3-1", &warning));
    EXPECT_EQ(warning, "not recording the programmed port: " + runtime.Path.string() + c.Why);
    EXPECT_EQ(vemo::ReadRegularFile(victim), "1-2\n");
    EXPECT_TRUE(fs::is_symlink(vemo / "adapter-port"));
    EXPECT_EQ(fs::read_symlink(vemo / "adapter-port"), victim);
    EXPECT_EQ(vemo::ProgrammedPort(), std::nullopt);
}

const LinkCase LinkCases[] = {
    {"in_the_users_own_folder", false, "/vemo/adapter-port is a symbolic link"},
    {"in_another_users_folder", true, " belongs to another user"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PlantedLink, testing::ValuesIn(LinkCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// In the user's own folder a record that is another user's is not read, and
// the next run's record replaces it.
TEST_F(PortRecord, ARecordOfAnotherUserIsNotReadButReplaced) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make a file of another user";
    const fs::path record = MakeFolder() / "adapter-port";
    runtime.Write("vemo/adapter-port", "1-2\n");
    ASSERT_EQ(::chown(record.c_str(), testutil::Nobody, testutil::NoGroup), 0);
    EXPECT_EQ(vemo::ProgrammedPort(), std::nullopt);

    std::string warning;
    ASSERT_TRUE(vemo::RecordProgrammedPort("3-1", &warning)) << warning;
    EXPECT_EQ(vemo::ProgrammedPort(), "3-1");
    struct stat st {};
    ASSERT_EQ(::lstat(record.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(Contents(), (std::vector<std::string>{"vemo", "vemo/adapter-port"}));
}

// Runs on the simulated adapter.
class RunRecord : public PortRecord {
protected:
    RunRecord() {
        firmware.Write("vemo2_1.hex", testfiles::OneByteImage);
        options.Sleep = [](int) {};
        io.Info.Port = "2-3.1";
    }

    vemo::ProgramResult Program() { return Program(io, options); }
    vemo::ProgramResult Program(vemo::UsbIo& link, const vemo::ProgrammingOptions& with) {
        TovoHex buffer;
        return vemo::ProgramAdapter(link, vemo::ParameterSet{}, buffer,
                                    vemo::FirmwareImage::OfChoice("Sliders", {firmware.Path}), with);
    }

    TempDir firmware;
    vemo::SimAdapter adapter;
    vemo::SimUsbIo io{adapter};
    vemo::ProgrammingOptions options;
};

TEST_F(RunRecord, ASuccessfulRunRecordsItsAdaptersPort) {
    EXPECT_EQ(Program().PortRecordWarning, "");
    EXPECT_EQ(vemo::ProgrammedPort(), "2-3.1");

    io.Info.Port = "1-4";
    io.AfterCpuStart = vemo::DeviceSeen{0x0547, 0x1002, "VEMO Adapter", ""};
    options.WaitForFirmware = std::chrono::milliseconds(100);
    Program();
    EXPECT_EQ(vemo::ProgrammedPort(), "1-4");
}

TEST_F(RunRecord, AFailedRunOrOneThatAsksNotToRecordsNothing) {
    // A record made beforehand tells leaving it alone apart from erasing it: a new port or no port
    // would both show as something other than 9-9.
    ASSERT_TRUE(vemo::RecordProgrammedPort("9-9"));
    struct Case {
        const char* Name;
        std::function<void(vemo::SimAdapter&, vemo::SimUsbIo&, vemo::ProgrammingOptions&)> Arrange;
        bool Throws;
    };
    // The last case fails latest: the firmware is started, but no AfterCpuStart is set, so the 1
    // ms wait ends in an exception and the port still is not recorded.
    const Case cases[] = {
        {"no record asked for", [](auto&, auto&, auto& o) { o.RecordPort = false; }, false},
        {"access denied", [](auto&, auto& io, auto&) { io.OpenStatus = vemo::UsbStatus::Access; }, true},
        {"a transfer fails", [](auto& a, auto&, auto&) { a.FailRequest(5, vemo::UsbStatus::Io); }, true},
        {"its device is not seen",
         [](auto&, auto&, auto& o) { o.WaitForFirmware = std::chrono::milliseconds(1); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new adapter and link for each case keep an injected fault from reaching the next one;
        // options is copied for the same reason.
        vemo::SimAdapter fresh;
        vemo::SimUsbIo freshIo(fresh);
        freshIo.Info.Port = "2-3.1";
        vemo::ProgrammingOptions freshOptions = options;
        c.Arrange(fresh, freshIo, freshOptions);
        if (c.Throws)
            EXPECT_THROW(Program(freshIo, freshOptions), EUsb);
        else
            EXPECT_NO_THROW(Program(freshIo, freshOptions));
        EXPECT_EQ(vemo::ProgrammedPort(), "9-9");
    }
}

TEST_F(RunRecord, ARecordThatCannotBeWrittenFailsNoRun) {
    runtime.Write("vemo", "a file where the folder goes");
    vemo::ProgramResult result;
    EXPECT_NO_THROW(result = Program());
    EXPECT_EQ(adapter.CpuStarts, 1);
    EXPECT_EQ(vemo::ProgrammedPort(), std::nullopt);
    EXPECT_EQ(result.PortRecordWarning,
              "not recording the programmed port: " + (runtime.Path / "vemo").string() + " is not a folder");

    // A run that records nothing has nothing to say about it.
    options.RecordPort = false;
    EXPECT_EQ(Program().PortRecordWarning, "");
    options.RecordPort = true;

    // Nor does a folder the user may not write.
    fs::remove(runtime.Path / "vemo");
    fs::create_directory(runtime.Path / "vemo");
    fs::permissions(runtime.Path, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(runtime.Path / "vemo",
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(firmware.Path, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    testutil::AsUnprivilegedUser([this] {
        EXPECT_NO_THROW(Program());
        EXPECT_FALSE(vemo::RecordProgrammedPort("1-2"));
    });
    EXPECT_EQ(vemo::ProgrammedPort(), std::nullopt);
}

} // namespace
