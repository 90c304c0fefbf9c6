// The record of the port a run programmed: kept in the user's runtime folder
// by every successful run, read back by whatever looks for the adapter later,
// and never the cause of a failed run.
#include "usb/ProgrammedPort.h"

#include "buttons/Buttonctrl.h"
#include "controller/Ctrlctrl.h"
#include "curves/Axisctrl.h"
#include "hexbuffer/Tovohex.h"
#include "platform/ReadFile.h"
#include "usb/Programming.h"
#include "usb/SimAdapter.h"
#include "usb/USB.h"

#include "FirmwareFiles.h"
#include "ProcessHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testfiles::TempDir;

class PortRecord : public ::testing::Test {
protected:
    // The names in the runtime folder, recursively.
    std::vector<std::string> Contents() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(runtime.Path))
            names.push_back(fs::relative(entry.path(), runtime.Path).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir runtime;
    testutil::ScopedEnv runtimeVariable{"XDG_RUNTIME_DIR", runtime.Path.string()};
};

TEST_F(PortRecord, IsKeptInTheRuntimeFolderAndReadBack) {
    EXPECT_EQ(vemo::ProgrammedPortFile(), runtime.Path / "vemo" / "adapter-port");
    EXPECT_EQ(vemo::ProgrammedPort(), std::nullopt) << "no record yet";

    ASSERT_TRUE(vemo::RecordProgrammedPort("1-2.3"));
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
        EXPECT_FALSE(vemo::RecordProgrammedPort("1-2"));
        EXPECT_EQ(vemo::ProgrammedPort(), std::nullopt);
    }
    EXPECT_TRUE(Contents().empty());

    // A runtime folder that is not there is not made.
    testutil::ScopedEnv gone("XDG_RUNTIME_DIR", missing.string());
    EXPECT_FALSE(vemo::RecordProgrammedPort("1-2"));
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(PortRecord, ARecordWithoutAPortNameIsNoRecord) {
    fs::create_directory(runtime.Path / "vemo");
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

// Runs on the simulated adapter.
class RunRecord : public PortRecord {
protected:
    RunRecord() {
        firmware.Write("vemo2_1.hex",
                       testfiles::DataRecord(0x0000, {1}) + "\n" + testfiles::EndRecord + "\n");
        options.Sleep = [](int) {};
        io.Info.Port = "2-3.1";
    }

    void Program() { Program(io, options); }
    void Program(vemo::UsbIo& link, const vemo::ProgrammingOptions& with) {
        TovoHex buffer;
        vemo::ProgramAdapter(link, vemo::ParameterSet{}, buffer,
                             vemo::FirmwareImage::OfChoice("Sliders", {firmware.Path}), with);
    }

    TempDir firmware;
    vemo::SimAdapter adapter;
    vemo::SimUsbIo io{adapter};
    vemo::ProgrammingOptions options;
};

TEST_F(RunRecord, ASuccessfulRunRecordsItsAdaptersPort) {
    Program();
    EXPECT_EQ(vemo::ProgrammedPort(), "2-3.1");

    io.Info.Port = "1-4";
    io.AfterCpuStart = vemo::DeviceSeen{0x0547, 0x1002, "VEMO Adapter", ""};
    options.WaitForFirmware = std::chrono::milliseconds(100);
    Program();
    EXPECT_EQ(vemo::ProgrammedPort(), "1-4");
}

TEST_F(RunRecord, AFailedRunOrOneThatAsksNotToRecordsNothing) {
    ASSERT_TRUE(vemo::RecordProgrammedPort("9-9"));
    struct Case {
        const char* Name;
        std::function<void(vemo::SimAdapter&, vemo::SimUsbIo&, vemo::ProgrammingOptions&)> Arrange;
        bool Throws;
    };
    const Case cases[] = {
        {"no record asked for", [](auto&, auto&, auto& o) { o.RecordPort = false; }, false},
        {"access denied", [](auto&, auto& io, auto&) { io.OpenStatus = vemo::UsbStatus::Access; }, true},
        {"a transfer fails", [](auto& a, auto&, auto&) { a.FailRequest(5, vemo::UsbStatus::Io); }, true},
        {"its device is not seen",
         [](auto&, auto&, auto& o) { o.WaitForFirmware = std::chrono::milliseconds(1); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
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
    EXPECT_NO_THROW(Program());
    EXPECT_EQ(adapter.CpuStarts, 1);
    EXPECT_EQ(vemo::ProgrammedPort(), std::nullopt);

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
