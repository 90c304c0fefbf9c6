// Whole programming runs through the libusb backend, against an adapter on a
// umockdev-emulated bus.

#include "EmulatedBus.h"

#include "FirmwareFiles.h"
#include "Ordering.h"
#include "ProcessHelpers.h"
#include "ThrowsReason.h"
#include "buttons/Buttonctrl.h"
#include "chip/AdapterMap.h"
#include "controller/Ctrlctrl.h"
#include "curves/Axisctrl.h"
#include "hexbuffer/Tovohex.h"
#include "programming/Programming.h"
#include "usb/LibUsbIo.h"
#include "usb/SimAdapter.h"
#include "usb/USB.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libusb.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

namespace vemo {
namespace {

// Three records, in no particular order.
const std::string Firmware = testfiles::DataRecord(0x0100, {0x75, 0x81, 0x30, 0x80, 0xFE}) + "\n" +
                             testfiles::DataRecord(0x0000, {0x02, 0x01, 0x00}) + "\n" +
                             testfiles::DataRecord(0x0200, testfiles::Bytes(16, 0x40)) + "\n" +
                             testfiles::EndRecord + "\n";
constexpr std::size_t FirmwareRecords = 3;
constexpr std::size_t ParameterLines = 4 * 16 + 2 + 1;

struct ProgrammingOverLibUsb : ::testing::Test {
    test::EmulatedBus bus; // before io: libusb must start inside the testbed and end before it
    SimAdapter adapter;
    std::unique_ptr<LibUsbIo> io = std::make_unique<LibUsbIo>();

    ParameterSet parameters;
    TovoHex buffer;
    testfiles::TempDir firmwareDir;
    ProgrammingOptions options;

    // The run's firmware: the file "Sliders" names, in firmwareDir.
    FirmwareImage Sliders() const { return FirmwareImage::OfChoice("Sliders", {firmwareDir.Path}); }

    void SetUp() override {
        ASSERT_TRUE(test::EmulatedBus::Available()) << "run under LD_PRELOAD=libumockdev-preload.so.0";
        parameters.X1.SetSquare(60, 10);
        parameters.Y2.SetLinear(30, -20);
        parameters.Controller.SetType(CtrlCtrl::Potis);
        firmwareDir.Write("vemo2_1.hex", Firmware);
        options.Sleep = [](int) {};
    }

    void Program(UsbIo& through, TovoHex& staging) {
        ProgramAdapter(through, parameters, staging, Sliders(), options);
    }

    // The message of the EUsb that a run raises, "" when it raises none.
    // The message of the run's failure, "" when it succeeded; its reason in
    // FailureReason.
    std::string FailureOfRun() {
        FailureReason = Reason::None;
        FailureAdvice.clear();
        try {
            Program(*io, buffer);
        } catch (const EUsb& failure) {
            FailureReason = failure.Why();
            FailureAdvice = AdviceOf(failure);
            return failure.what();
        }
        return "";
    }
    Reason FailureReason = Reason::None;
    std::string FailureAdvice;

    bool LinkOpen() const { return !io->OpenedAdapter().Port.empty(); }
};

// The same device model serves the direct path and the USB path, so both runs
// must leave the same request stream and the same memory behind.
TEST_F(ProgrammingOverLibUsb, RunSendsWhatTheDirectPathSends) {
    bus.Plug(adapter, {0x0547, 0x2131}, 1, 1);
    Program(*io, buffer);

    SimAdapter direct;
    SimUsbIo directIo(direct);
    TovoHex directBuffer;
    Program(directIo, directBuffer);

    std::lock_guard lock(bus.Lock());
    ASSERT_EQ(adapter.Log.size(), 1 + ParameterLines + 1 + FirmwareRecords + 1);
    ASSERT_EQ(adapter.Log.size(), direct.Log.size());
    for (std::size_t n = 0; n < direct.Log.size(); ++n) {
        const UsbRequest& got = adapter.Log[n];
        const UsbRequest& want = direct.Log[n];
        EXPECT_EQ(got.RequestType, want.RequestType) << "request " << n;
        EXPECT_EQ(got.Request, want.Request) << "request " << n;
        EXPECT_EQ(got.Value, want.Value) << "request " << n;
        EXPECT_EQ(got.Index, want.Index) << "request " << n;
        EXPECT_EQ(adapter.Log.DataOf(got), direct.Log.DataOf(want)) << "request " << n;
        EXPECT_EQ(got.Status, UsbStatus::Ok) << "request " << n;
    }
    EXPECT_TRUE(adapter.Memory == direct.Memory);

    EXPECT_EQ(adapter.Log.front().Value, AdapterMap::Cpucs);
    EXPECT_EQ(adapter.Log.back().Value, AdapterMap::Cpucs);
    EXPECT_EQ(adapter.Log.DataOf(adapter.Log.back()), std::vector<std::uint8_t>{0});
    EXPECT_EQ(adapter.Memory[AdapterMap::ControllerType], CtrlCtrl::Potis);
    EXPECT_EQ(adapter.Memory[AdapterMap::AxisX1Table + 200], parameters.X1.Value(200));
    EXPECT_EQ(adapter.Memory[0x0001], 0x01); // firmware
    EXPECT_EQ(adapter.CpuStarts, 1);
    EXPECT_EQ(buffer.LinesInUse(), 0u);
    EXPECT_FALSE(LinkOpen());
}

struct LineFailure {
    const char* name;
    std::size_t request; // position in the log; 0 is the reset hold
    UsbStatus status;    // what the adapter does with it
    const char* message;
};

void PrintTo(const LineFailure& failure, std::ostream* out) {
    *out << failure.name;
}

class ProgrammingLineFailure : public ProgrammingOverLibUsb,
                               public ::testing::WithParamInterface<LineFailure> {};

TEST_P(ProgrammingLineFailure, EndsTheRunAtThatLineWithTheReasonInTheMessage) {
    const LineFailure& failure = GetParam();
    adapter.FailRequest(failure.request, failure.status);
    bus.Plug(adapter, {0x0547, 0x2131}, 1, 1);

    EXPECT_EQ(FailureOfRun(), failure.message);

    std::lock_guard lock(bus.Lock());
    EXPECT_EQ(adapter.Log.size(), failure.request + 1); // nothing after the failing line
    EXPECT_TRUE(adapter.CpuHeld());
    EXPECT_FALSE(LinkOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ProgrammingLineFailure,
    ::testing::Values(
        // The chip stalls the control endpoint.
        LineFailure{"Stall", 5, UsbStatus::Pipe,
                    "Parameter set upload failed... Error code 0xFFFFFFF7: Pipe error"},
        // The adapter never answers: libusb gives up after the transfer's 1000 ms.
        LineFailure{"NoAnswer", 20, UsbStatus::Timeout,
                    "Parameter set upload failed... Error code 0xFFFFFFF9: Operation timed out"},
        // The reset requests: the chip stalls them and stays on the bus.
        LineFailure{"HoldStalled", 0, UsbStatus::Pipe,
                    "Reset request failed. Error code 0xFFFFFFF7: Pipe error"},
        LineFailure{"ReleaseStalledOnTheBus", 1 + ParameterLines + 1 + FirmwareRecords, UsbStatus::Pipe,
                    "Reset request failed. Error code 0xFFFFFFF7: Pipe error"}),
    [](const ::testing::TestParamInfo<LineFailure>& info) { return std::string(info.param.name); });

TEST_F(ProgrammingOverLibUsb, RunWithoutAdapterSendsNothing) {
    SimAdapter mouse;
    bus.Plug(mouse, {0x046d, 0xc077}, 1, 1); // a device that is not an adapter

    EXPECT_EQ(FailureOfRun(), "No VEMO-Adapter connected!");

    std::lock_guard lock(bus.Lock());
    EXPECT_TRUE(mouse.Log.empty());
    EXPECT_FALSE(LinkOpen());
}

// The one failure to open that the user can mend gets its own message. Root
// opens any node whatever its mode, so a root test drops to nobody first, in a
// child process.
TEST_F(ProgrammingOverLibUsb, AdapterThatMayNotBeOpenedIsReportedAsAccessDenied) {
    bus.Plug(adapter, {0x0547, 0x2235}, 1, 1);
    bus.DenyAccess(1, 1);

    testutil::ExpectAsNobody(
        [&] {
            std::fprintf(stderr, "%s\n", io->Describe(io->Open(0)).c_str());
            io->Close();
            std::fprintf(stderr, "%s\n", FailureOfRun().c_str());
            std::lock_guard lock(bus.Lock());
            std::fprintf(stderr, "requests: %zu\n", adapter.Log.size());
        },
        "Access denied \\(insufficient permissions\\)\nVEMO-Adapter found, but access to it was denied\\. "
        "Install the udev rule \\(see "
        "README\\)!\nrequests: 0\n");
}

// With Verify every line and record is read back before the reset goes;
// both paths read the same.
TEST_F(ProgrammingOverLibUsb, VerifiedRunReadsBackWhatTheDirectPathReadsBack) {
    bus.Plug(adapter, {0x0547, 0x2131}, 1, 1);
    options.Verify = true;
    const ProgramResult result = ProgramAdapter(*io, parameters, buffer, Sliders(), options);

    SimAdapter direct;
    SimUsbIo directIo(direct);
    TovoHex directBuffer;
    ProgramAdapter(directIo, parameters, directBuffer, Sliders(), options);

    std::lock_guard lock(bus.Lock());
    ASSERT_EQ(adapter.Log.size(), 1 + 2 * ParameterLines + 1 + 2 * FirmwareRecords + 1);
    ASSERT_EQ(adapter.Log.size(), direct.Log.size());
    std::size_t reads = 0;
    for (std::size_t n = 0; n < direct.Log.size(); ++n) {
        const UsbRequest& got = adapter.Log[n];
        const UsbRequest& want = direct.Log[n];
        EXPECT_EQ(got.RequestType, want.RequestType) << "request " << n;
        EXPECT_EQ(got.Value, want.Value) << "request " << n;
        EXPECT_EQ(got.Length, want.Length) << "request " << n;
        EXPECT_EQ(adapter.Log.DataOf(got), direct.Log.DataOf(want)) << "request " << n;
        EXPECT_EQ(got.Status, UsbStatus::Ok) << "request " << n;
        reads += got.RequestType == AdapterMap::FirmwareReadRequestType;
    }
    EXPECT_EQ(reads, ParameterLines + FirmwareRecords);
    EXPECT_EQ(adapter.CpuStarts, 1);
    EXPECT_EQ(result.Adapter.Port, "1-1");
    EXPECT_EQ(result.Adapter.Product, 0x2131);
    EXPECT_EQ(result.FirmwarePath, firmwareDir.Path / "vemo2_1.hex");
    EXPECT_EQ(result.FirmwareRecords, FirmwareRecords);
    EXPECT_FALSE(result.Firmware);
}

struct Corruption {
    const char* name;
    std::uint16_t address; // the byte the chip reads back wrong
    std::uint8_t value;    // as what
    const char* message;
    std::uint16_t lastRead; // the read that found it: the line or record's address
};

void PrintTo(const Corruption& c, std::ostream* out) {
    *out << c.name;
}

class VerifyOverLibUsb : public ProgrammingOverLibUsb, public ::testing::WithParamInterface<Corruption> {};

TEST_P(VerifyOverLibUsb, AByteReadBackWrongEndsTheRunWithTheResetHeld) {
    const Corruption& c = GetParam();
    adapter.CorruptReadAt(c.address, c.value);
    bus.Plug(adapter, {0x0547, 0x2131}, 1, 1);
    options.Verify = true;

    EXPECT_THAT([&] { Program(*io, buffer); }, testutil::ThrowsReason<EUsb>(Reason::Verify, c.message));

    std::lock_guard lock(bus.Lock());
    ASSERT_FALSE(adapter.Log.empty());
    EXPECT_EQ(adapter.Log.back().RequestType, AdapterMap::FirmwareReadRequestType)
        << "nothing after the read";
    EXPECT_EQ(adapter.Log.back().Value, c.lastRead);
    for (const UsbRequest& r : adapter.Log) {
        EXPECT_FALSE(r.Value == AdapterMap::Cpucs && adapter.Log.DataOf(r) == std::vector<std::uint8_t>{0})
            << "no release";
    }
    EXPECT_TRUE(adapter.CpuHeld());
    EXPECT_EQ(adapter.CpuStarts, 0);
    EXPECT_FALSE(LinkOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, VerifyOverLibUsb,
    ::testing::Values(
        // X2's table: the start curve has 0x40 at entry 0x3F.
        Corruption{"ParameterByte", 0x1A3F, 0x00, "Verify failed at 0x1A3F: wrote 0x40, read 0x00", 0x1A30},
        Corruption{"FirmwareByte", 0x0103, 0x7F, "Verify failed at 0x0103: wrote 0x80, read 0x7F", 0x0100}),
    [](const ::testing::TestParamInfo<Corruption>& info) { return std::string(info.param.name); });

TEST_F(ProgrammingOverLibUsb, WaitingSeesTheFirmwaresOwnDevice) {
    bus.Plug(adapter, {0x0547, 0x2131}, 1, 1);
    bus.ReturnAfterCpuStart(1, 1, UsbId{0x0547, 0x1002}, "VEMO Joystick");
    options.WaitForFirmware = std::chrono::seconds(5);

    const ProgramResult result = ProgramAdapter(*io, parameters, buffer, Sliders(), options);
    ASSERT_TRUE(result.Firmware);
    EXPECT_EQ(result.Firmware->Vendor, 0x0547);
    EXPECT_EQ(result.Firmware->Product, 0x1002);
    EXPECT_EQ(result.Firmware->ProductName, "VEMO Joystick");
    EXPECT_EQ(result.Firmware->Port, "1-1");
    EXPECT_EQ(result.Adapter.Port, "1-1");
    EXPECT_FALSE(LinkOpen());
    std::lock_guard lock(bus.Lock());
    EXPECT_EQ(adapter.Log.size(), 1 + ParameterLines + 1 + FirmwareRecords + 1) << "waiting sends nothing";
}

TEST_F(ProgrammingOverLibUsb, WaitingForAFirmwareThatNeverShowsFails) {
    bus.Plug(adapter, {0x0547, 0x2131}, 1, 1);
    bus.ReturnAfterCpuStart(1, 1, std::nullopt);
    options.WaitForFirmware = std::chrono::milliseconds(300);

    EXPECT_THAT([&] { Program(*io, buffer); },
                testutil::ThrowsReason<EUsb>(Reason::NotSeen,
                                             "Firmware was written to the VEMO-Adapter at 1-1, but its "
                                             "device did not appear within 0.3 s"));
    EXPECT_FALSE(LinkOpen());
    std::lock_guard lock(bus.Lock());
    EXPECT_EQ(adapter.CpuStarts, 1) << "the firmware was started all the same";
}

struct DropOff {
    const char* name;
    UsbStatus status;               // what the release request is answered with
    std::optional<UsbId> comesBack; // what appears at the port after it
    const char* failure;            // "": the run succeeds
};

void PrintTo(const DropOff& d, std::ostream* out) {
    *out << d.name;
}

class ReleaseDropsOff : public ProgrammingOverLibUsb, public ::testing::WithParamInterface<DropOff> {};

// The chip leaves the bus as its firmware starts, before it has answered the
// release: the run has done all it had to once the firmware's device is at
// the port. When nothing comes, or the loader again, the chip left before
// its 8051 started.
TEST_P(ReleaseDropsOff, TheRunSucceedsOnlyWhenTheFirmwaresDeviceComes) {
    const DropOff& c = GetParam();
    adapter.DropOffAtCpuStart(c.status);
    bus.Plug(adapter, {0x0547, 0x2131}, 1, 1);
    bus.ReturnAfterCpuStart(1, 1, c.comesBack, "VEMO Joystick");

    EXPECT_EQ(FailureOfRun(), c.failure);
    if (*c.failure != '\0') {
        EXPECT_EQ(FailureReason, Reason::Transfer);
        EXPECT_EQ(FailureAdvice,
                  "the adapter left the bus before its 8051 was started: plug it in and run again");
    }

    std::lock_guard lock(bus.Lock());
    ASSERT_EQ(adapter.Log.size(), 1 + ParameterLines + 1 + FirmwareRecords + 1);
    EXPECT_EQ(adapter.Log.DataOf(adapter.Log.back()), std::vector<std::uint8_t>{0});
    EXPECT_NE(adapter.Log.back().Status, UsbStatus::Ok);
    EXPECT_EQ(adapter.CpuStarts, 1);
    EXPECT_FALSE(LinkOpen());
}

constexpr UsbId FirmwareId{0x0547, 0x1002};

INSTANTIATE_TEST_SUITE_P(
    Answers, ReleaseDropsOff,
    ::testing::Values(DropOff{"NoDevice", UsbStatus::NoDevice, FirmwareId, ""},
                      DropOff{"BusError", UsbStatus::Io, FirmwareId, ""},
                      DropOff{"Stall", UsbStatus::Pipe, FirmwareId, ""},
                      DropOff{"NoDeviceAndNothingComes", UsbStatus::NoDevice, std::nullopt,
                              "Reset request failed. Error code 0xFFFFFFFC: No such device (it may hav"},
                      DropOff{"NoDeviceAndTheLoaderComesBack", UsbStatus::NoDevice, UsbId{0x0547, 0x2131},
                              "Reset request failed. Error code 0xFFFFFFFC: No such device (it may hav"}),
    [](const ::testing::TestParamInfo<DropOff>& info) { return std::string(info.param.name); });

TEST_F(ProgrammingOverLibUsb, DeviceOptionProgramsTheAdapterItNames) {
    SimAdapter second;
    bus.Plug(adapter, {0x0547, 0x2131}, 1, 1);
    bus.Plug(second, {0x0547, 0x2235}, 1, 2);
    options.Device = ParseDeviceName("/sys/bus/usb/devices/1-2");

    const ProgramResult result = ProgramAdapter(*io, parameters, buffer, Sliders(), options);
    EXPECT_EQ(result.Adapter.Port, "1-2");
    EXPECT_EQ(result.Adapter.Product, 0x2235);
    std::lock_guard lock(bus.Lock());
    EXPECT_TRUE(adapter.Log.empty());
    EXPECT_EQ(second.Log.size(), 1 + ParameterLines + 1 + FirmwareRecords + 1);
    EXPECT_EQ(second.CpuStarts, 1);
}

// The first adapter by bus and port is the one a run takes, also when it is
// refused to us: the run says so rather than program the second one.
TEST_F(ProgrammingOverLibUsb, FirstAdapterRefusedIsReportedNotPassedOver) {
    SimAdapter second;
    bus.Plug(second, {0x0547, 0x2131}, 1, 2);
    bus.Plug(adapter, {0x0547, 0x2131}, 1, 1);
    bus.DenyAccess(1, 1);

    testutil::ExpectAsNobody(
        [&] {
            std::fprintf(stderr, "%s\n", FailureOfRun().c_str());
            std::lock_guard lock(bus.Lock());
            std::fprintf(stderr, "requests: %zu %zu\n", adapter.Log.size(), second.Log.size());
        },
        "^VEMO-Adapter found, but access to it was denied\\. Install the udev rule \\(see README\\)!\n"
        "requests: 0 0\n$");
}

TEST_F(ProgrammingOverLibUsb, AnAdapterThatCannotBeLockedEndsTheRunBeforeAnythingIsSent) {
    bus.Plug(adapter, {0x0547, 0x2131}, 1, 1);
    bus.Unconfigure(1, 1);

    EXPECT_EQ(
        FailureOfRun(),
        "VEMO-Adapter found, but it could not be locked: claiming its interface 0 failed: Invalid parameter");
    EXPECT_EQ(FailureReason, Reason::Lock);
    EXPECT_FALSE(LinkOpen());
    std::lock_guard lock(bus.Lock());
    EXPECT_TRUE(adapter.Log.empty());
}

// Two runs on one adapter, from two links as two programs would have: the
// second waits for the first, and gives up when that takes too long.
TEST_F(ProgrammingOverLibUsb, TwoRunsOnOneAdapterNeverInterleave) {
    bus.Plug(adapter, {0x0547, 0x2131}, 1, 1);
    constexpr std::size_t RunLength = 1 + ParameterLines + 1 + FirmwareRecords + 1;

    testutil::PauseGate gate;
    LibUsbIo firstIo;
    auto firstBuffer = std::make_unique<TovoHex>();
    ProgrammingOptions firstOptions = options;
    firstOptions.Sleep = gate.Sleep();
    std::thread first([&] { ProgramAdapter(firstIo, parameters, *firstBuffer, Sliders(), firstOptions); });
    if (!gate.WaitUntilHolding()) {
        gate.Release();
        first.join();
        FAIL() << "the first run never came to its first pause";
    }
    // Within its first pause now, the adapter open and held.

    io->LockTimeout = std::chrono::milliseconds(200);
    EXPECT_EQ(FailureOfRun(), "VEMO-Adapter found, but another programming run is using it (adapter busy)");
    {
        std::lock_guard lock(bus.Lock());
        EXPECT_EQ(adapter.Log.size(), 1 + 16u) << "the busy run sent nothing";
    }

    io->LockTimeout = std::chrono::seconds(20);
    const int refusedBefore = bus.RefusedClaims(1, 1);
    std::atomic<bool> thirdDone = false;
    std::thread third([&] {
        EXPECT_EQ(FailureOfRun(), "");
        thirdDone = true;
    });
    // A claim refused once more: the third run has found the adapter and
    // waits for it, which the first run holds.
    EXPECT_TRUE(testutil::WaitUntil([&] { return bus.RefusedClaims(1, 1) > refusedBefore; }))
        << "the third run never came to the lock";
    EXPECT_FALSE(thirdDone) << "the third run waits";
    gate.Release();
    first.join();
    third.join();

    std::lock_guard lock(bus.Lock());
    ASSERT_EQ(adapter.Log.size(), 2 * RunLength);
    for (std::size_t n = 0; n < RunLength; ++n) {
        EXPECT_EQ(adapter.Log[n].Value, adapter.Log[RunLength + n].Value) << "request " << n;
        EXPECT_EQ(adapter.Log.DataAt(n), adapter.Log.DataAt(RunLength + n)) << "request " << n;
    }
    EXPECT_EQ(adapter.Log.DataAt(RunLength - 1), std::vector<std::uint8_t>{0}) << "the first run ends before";
    EXPECT_EQ(adapter.Log.DataAt(RunLength), std::vector<std::uint8_t>{1}) << "the third starts";
    EXPECT_EQ(adapter.CpuStarts, 2);
}

} // namespace
} // namespace vemo
