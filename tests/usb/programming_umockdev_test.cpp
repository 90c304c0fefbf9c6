// Whole programming runs through the libusb backend, against an adapter on a
// umockdev-emulated bus.

#include "EmulatedBus.h"

#include "buttons/Buttonctrl.h"
#include "controller/Ctrlctrl.h"
#include "core/FirmwareFiles.h"
#include "curves/Axisctrl.h"
#include "hexbuffer/Tovohex.h"
#include "usb/AdapterMap.h"
#include "usb/LibUsbIo.h"
#include "usb/Programming.h"
#include "usb/SimAdapter.h"
#include "usb/USB.h"

#include <gtest/gtest.h>
#include <libusb.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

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
    std::unique_ptr<UsbIo> io = MakeLibUsbIo();

    AxisCtrl x1{1}, y1{2}, x2{3}, y2{4};
    ButtonCtrl buttons;
    CtrlCtrl controller;
    ParameterSet parameters{x1, y1, x2, y2, buttons, controller};
    TovoHex buffer;
    testfiles::TempDir firmwareDir;
    ProgrammingOptions options;

    void SetUp() override {
        ASSERT_TRUE(test::EmulatedBus::Available()) << "run under LD_PRELOAD=libumockdev-preload.so.0";
        x1.SetSquare(60, 10);
        y2.SetLinear(30, -20);
        controller.SetType(CtrlCtrl::Potis);
        firmwareDir.Write("vemo2_1.hex", Firmware);
        options.FirmwareDirs = {firmwareDir.Path};
        options.Sleep = [](int) {};
    }

    void Program(UsbIo& through, TovoHex& staging) {
        ProgramAdapter(through, parameters, staging, "Sliders", options);
    }

    // The message of the EUsb that a run raises, "" when it raises none.
    std::string FailureOfRun() {
        try {
            Program(*io, buffer);
        } catch (const EUsb& failure) {
            return failure.what();
        }
        return "";
    }

    bool LinkOpen() const { return dynamic_cast<const LibUsbIo&>(*io).IsOpen(); }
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
        const SimRequest& got = adapter.Log[n];
        const SimRequest& want = direct.Log[n];
        EXPECT_EQ(got.RequestType, want.RequestType) << "request " << n;
        EXPECT_EQ(got.Request, want.Request) << "request " << n;
        EXPECT_EQ(got.Value, want.Value) << "request " << n;
        EXPECT_EQ(got.Index, want.Index) << "request " << n;
        EXPECT_EQ(got.Data, want.Data) << "request " << n;
        EXPECT_EQ(got.Status, 0) << "request " << n;
    }
    EXPECT_TRUE(adapter.Memory == direct.Memory);

    EXPECT_EQ(adapter.Log.front().Value, AdapterMap::Cpucs);
    EXPECT_EQ(adapter.Log.back().Value, AdapterMap::Cpucs);
    EXPECT_EQ(adapter.Log.back().Data, std::vector<std::uint8_t>{0});
    EXPECT_EQ(adapter.Memory[AdapterMap::ControllerType], CtrlCtrl::Potis);
    EXPECT_EQ(adapter.Memory[AdapterMap::AxisX1Table + 200], x1.Value(200));
    EXPECT_EQ(adapter.Memory[0x0001], 0x01); // firmware
    EXPECT_EQ(adapter.CpuStarts, 1);
    EXPECT_EQ(buffer.LinesInUse(), 0u);
    EXPECT_FALSE(LinkOpen());
}

struct LineFailure {
    const char* name;
    std::size_t request; // position in the log; 0 is the reset hold
    int status;          // what the adapter does with it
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
        LineFailure{"Stall", 5, LIBUSB_ERROR_PIPE,
                    "Parameter set upload failed... Error code 0xFFFFFFF7: Pipe error"},
        // The adapter never answers: libusb gives up after the transfer's 1000 ms.
        LineFailure{"NoAnswer", 20, LIBUSB_ERROR_TIMEOUT,
                    "Parameter set upload failed... Error code 0xFFFFFFF9: Operation timed out"}),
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

    // The child starts afresh rather than from a fork of this threaded process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
                ::_exit(2);
            }
            std::fprintf(stderr, "%s\n", io->Describe(io->Open(0)).c_str());
            io->Close();
            std::fprintf(stderr, "%s\n", FailureOfRun().c_str());
            ::_exit(0); // no exit handlers, which may not work without root
        },
        ::testing::ExitedWithCode(0),
        "Access denied \\(insufficient permissions\\)\nVEMO-Adapter found, but access to it was denied\\. "
        "Install the udev rule \\(see "
        "README\\)!");
    std::lock_guard lock(bus.Lock());
    EXPECT_TRUE(adapter.Log.empty());
}

} // namespace
} // namespace vemo
