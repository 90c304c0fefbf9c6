#include "usb/USB.h"

#include "hexbuffer/Tovohex.h"
#include "usb/AdapterMap.h"
#include "usb/SimAdapter.h"

#include <gtest/gtest.h>
#include <libusb.h>

#include <ostream>
#include <string>
#include <vector>

using vemo::SimAdapter;
using vemo::SimUsbIo;

namespace {

// A link over a simulated adapter that records its pauses.
struct LinkFixture : ::testing::Test {
    SimAdapter adapter;
    SimUsbIo io{adapter};
    std::vector<int> pauses;
    TUsb link{io, [this](int ms) { pauses.push_back(ms); }};
    TovoHex buffer;

    void SetLine(std::size_t i, std::int32_t address, std::vector<std::uint8_t> data) {
        buffer[i].Address = address;
        buffer[i].ByteCount = static_cast<std::uint8_t>(data.size());
        std::copy(data.begin(), data.end(), buffer[i].Data);
    }
};

using Link = LinkFixture;

TEST_F(Link, ConnectWithoutAdapterSaysSoAndLeavesNothingOpen) {
    adapter.Present = false;
    {
        TUsb unplugged(io, nullptr);
        try {
            unplugged.Connect(0);
            FAIL() << "no exception";
        } catch (const EUsb& e) {
            EXPECT_STREQ(e.what(), "No VEMO-Adapter connected!");
        }
        EXPECT_FALSE(unplugged.Connected);
        unplugged.Disconnect();
    }
    // Neither the disconnect nor the destruction closes anything.
    EXPECT_EQ(io.CloseCalls, 0);
    EXPECT_TRUE(adapter.Log.empty());
}

struct OpenFailure {
    const char* name;
    int status; // what the backend's Open answers
    const char* message;
};

void PrintTo(const OpenFailure& c, std::ostream* os) {
    *os << c.name;
}

class LinkConnect : public ::testing::TestWithParam<OpenFailure> {};

// No adapter, one refused to us, one another run holds, and one that fails to
// open for any other reason each read differently; the last says why.
TEST_P(LinkConnect, TellsWhyTheAdapterCouldNotBeOpened) {
    const OpenFailure& c = GetParam();
    SimAdapter adapter;
    SimUsbIo io(adapter);
    io.OpenStatus = c.status;
    TUsb link(io, nullptr);
    try {
        link.Connect(0);
        FAIL() << "no exception";
    } catch (const EUsb& e) {
        EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_FALSE(link.Connected);
    EXPECT_THROW(link.Connect("1-1"), EUsb) << "the same through a port name";
    EXPECT_EQ(io.CloseCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, LinkConnect,
    ::testing::Values(
        OpenFailure{"access_refused", LIBUSB_ERROR_ACCESS,
                    "VEMO-Adapter found, but access to it was denied. Install the udev rule (see README)!"},
        OpenFailure{"no_device", LIBUSB_ERROR_NO_DEVICE, "No VEMO-Adapter connected!"},
        OpenFailure{"none_at_that_index", LIBUSB_ERROR_NOT_FOUND, "No VEMO-Adapter connected!"},
        OpenFailure{"no_such_name", LIBUSB_ERROR_INVALID_PARAM, "No VEMO-Adapter connected!"},
        OpenFailure{"busy", LIBUSB_ERROR_BUSY,
                    "VEMO-Adapter found, but another programming run is using it (adapter busy)"},
        OpenFailure{"io_error", LIBUSB_ERROR_IO,
                    "VEMO-Adapter found, but it could not be opened: Input/Output Error"},
        OpenFailure{
            "not_supported", LIBUSB_ERROR_NOT_SUPPORTED,
            "VEMO-Adapter found, but it could not be opened: Operation not supported or unimplemented on "
            "this platform"},
        OpenFailure{"out_of_memory", LIBUSB_ERROR_NO_MEM,
                    "VEMO-Adapter found, but it could not be opened: Insufficient memory"}),
    [](const ::testing::TestParamInfo<OpenFailure>& info) { return std::string(info.param.name); });

TEST_F(Link, ConnectOpensTheIndexedAdapterAndDestructionClosesIt) {
    EXPECT_THROW(link.Connect(1), EUsb);
    {
        TUsb second(io, nullptr);
        second.Connect(0);
        EXPECT_TRUE(io.IsOpen);
    }
    EXPECT_FALSE(io.IsOpen);
    EXPECT_EQ(io.Closes, 1);
    EXPECT_TRUE(adapter.Log.empty());
    EXPECT_TRUE(adapter.CpuHeld());
}

TEST_F(Link, SetCpuResetWritesCpucsAndIgnoresFailure) {
    link.Connect(0);
    link.SetCpuReset(0);
    EXPECT_FALSE(adapter.CpuHeld());
    adapter.FailRequest(1, LIBUSB_ERROR_PIPE);
    EXPECT_NO_THROW(link.SetCpuReset(1));
    ASSERT_EQ(adapter.Log.size(), 2u);
    for (const vemo::SimRequest& r : adapter.Log) {
        EXPECT_EQ(r.RequestType, 0x40);
        EXPECT_EQ(r.Request, 0xA0);
        EXPECT_EQ(r.Value, 0x7F92);
        EXPECT_EQ(r.Index, 0);
    }
    EXPECT_EQ(adapter.Log[0].Data, std::vector<std::uint8_t>{0});
    EXPECT_EQ(adapter.Log[1].Data, std::vector<std::uint8_t>{1});
}

TEST_F(Link, WriteLinesOnAnEmptyBufferOnlyPauses) {
    link.Connect(0);
    link.WriteLines(buffer);
    EXPECT_TRUE(adapter.Log.empty());
    EXPECT_EQ(pauses, std::vector<int>{70});
}

TEST_F(Link, WriteLinesSendsEachLineAtTheLow16BitsOfItsAddress) {
    SetLine(0, 0x1700, {1, 2, 3});
    SetLine(1, 0x12345, {4});
    SetLine(2, 0x1FFFF, {5});
    buffer[1].RecordType = 7; // not looked at
    buffer[4].ByteCount = 9;  // beyond the end mark at line 3
    link.Connect(0);
    link.WriteLines(buffer);

    ASSERT_EQ(adapter.Log.size(), 3u);
    EXPECT_EQ(adapter.Log[0].Value, 0x1700);
    EXPECT_EQ(adapter.Log[0].Data, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(adapter.Log[1].Value, 0x2345);
    EXPECT_EQ(adapter.Log[2].Value, 0xFFFF);
    EXPECT_EQ(adapter.Memory[0x2345], 4);
    EXPECT_EQ(pauses, std::vector<int>{70});
}

TEST_F(Link, WriteLinesOnAFullBufferSendsEveryLineAndStops) {
    for (std::size_t i = 0; i < TovoHex::LineCount; ++i)
        SetLine(i, static_cast<std::int32_t>(i), {static_cast<std::uint8_t>(i)});
    link.Connect(0);
    link.WriteLines(buffer);
    ASSERT_EQ(adapter.Log.size(), TovoHex::LineCount);
    EXPECT_EQ(adapter.Log.back().Value, 0xFFFF);
    EXPECT_EQ(adapter.Memory[0xFFFF], 0xFF);
    EXPECT_EQ(pauses.size(), 1u);
}

TEST_F(Link, WriteLinesStopsAtTheFirstRefusedLineWithoutPause) {
    SetLine(0, 0x1800, {1});
    SetLine(1, 0x1810, {2});
    SetLine(2, 0x1820, {3});
    adapter.FailRequest(1, LIBUSB_ERROR_PIPE);
    link.Connect(0);
    try {
        link.WriteLines(buffer);
        FAIL() << "no exception";
    } catch (const EUsbUploadFail& e) {
        EXPECT_STREQ(e.what(), "Parameter set upload failed... Error code 0xFFFFFFF7: Pipe error");
    }
    EXPECT_EQ(adapter.Log.size(), 2u);
    EXPECT_EQ(adapter.Memory[0x1800], 1);
    EXPECT_EQ(adapter.Memory[0x1810], 0);
    EXPECT_TRUE(pauses.empty());
    EXPECT_TRUE(link.Connected);
}

// Describes every status with a text far longer than the status text allows.
struct VerboseIo : SimUsbIo {
    using SimUsbIo::SimUsbIo;
    std::string Describe(int) const override { return std::string(80, 'x'); }
};

TEST(LinkStatusText, HasTheFixedFormAndIsCutAt49Characters) {
    SimAdapter adapter;
    SimUsbIo io(adapter);
    TUsb link(io, nullptr);
    EXPECT_EQ(link.StatusText(0), "Error code 0x00000000: Success");
    EXPECT_EQ(link.StatusText(LIBUSB_ERROR_TIMEOUT), "Error code 0xFFFFFFF9: Operation timed out");
    EXPECT_EQ(link.StatusText(0x1234abcd).substr(0, 22), "Error code 0x1234ABCD:");
    EXPECT_EQ(link.StatusText(LIBUSB_ERROR_NO_DEVICE), "Error code 0xFFFFFFFC: No such device (it may hav");

    VerboseIo verbose(adapter);
    TUsb verboseLink(verbose, nullptr);
    EXPECT_EQ(verboseLink.StatusText(-1), "Error code 0xFFFFFFFF: " + std::string(49 - 23, 'x'));
}

TEST(LinkFirmwareChoice, PicksTheFileByExactText) {
    const struct {
        const char* choice;
        const char* file;
    } cases[] = {
        {"Sliders", "vemo2_1.hex"}, {"2nd Joystick", "vemo2_2.hex"}, {"sliders", "vemo2.hex"},
        {"Sliders ", "vemo2.hex"},  {"2nd joystick", "vemo2.hex"},   {"", "vemo2.hex"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TUsb::FirmwareFileName(c.choice), c.file) << '"' << c.choice << '"';
}

// The simulated chip itself.

TEST(SimAdapter, PowersUpHeldInResetWithClearMemory) {
    SimAdapter adapter;
    EXPECT_TRUE(adapter.CpuHeld());
    EXPECT_EQ(adapter.Memory[AdapterMap::Cpucs], 1);
    EXPECT_EQ(adapter.Memory[0], 0);
    EXPECT_EQ(adapter.Memory[0xFFFF], 0);
}

TEST(SimAdapter, RefusesWhatTheChipWouldStall) {
    const std::uint8_t data[2] = {0xAA, 0xBB};
    const struct {
        const char* name;
        std::uint8_t requestType;
        std::uint8_t request;
        std::uint16_t value;
        std::uint16_t length;
        int status;
    } cases[] = {
        {"last byte", 0x40, 0xA0, 0xFFFF, 1, 0},
        {"past 0xFFFF", 0x40, 0xA0, 0xFFFF, 2, LIBUSB_ERROR_PIPE},
        {"other request", 0x40, 0xA3, 0x0100, 2, LIBUSB_ERROR_PIPE},
        {"class request", 0x21, 0xA0, 0x0100, 2, LIBUSB_ERROR_PIPE},
        {"interface recipient", 0x41, 0xA0, 0x0100, 2, LIBUSB_ERROR_PIPE},
    };
    for (const auto& c : cases) {
        SimAdapter adapter;
        EXPECT_EQ(adapter.Handle(c.requestType, c.request, c.value, 0, data, c.length), c.status) << c.name;
        const bool applied = c.status == 0;
        EXPECT_EQ(adapter.Memory[c.value], applied ? 0xAA : 0) << c.name;
        EXPECT_EQ(adapter.Memory[0], 0) << c.name << ": a write must not wrap";
        ASSERT_EQ(adapter.Log.size(), 1u);
        EXPECT_EQ(adapter.Log[0].Status, c.status);
    }
}

TEST(SimAdapter, FaultsHitTheirRequestPositionOnly) {
    const std::uint8_t one = 1;
    SimAdapter adapter;
    adapter.FailRequest(1, LIBUSB_ERROR_IO);
    adapter.TimeOutRequest(2);
    adapter.DisappearAfter(3);
    std::vector<int> statuses;
    for (std::uint16_t i = 0; i < 5; ++i)
        statuses.push_back(adapter.Handle(0x40, 0xA0, i, 0, &one, 1));
    EXPECT_EQ(statuses,
              (std::vector<int>{0, LIBUSB_ERROR_IO, LIBUSB_ERROR_TIMEOUT, 0, LIBUSB_ERROR_NO_DEVICE}));
    EXPECT_EQ((std::vector<int>(adapter.Memory.begin(), adapter.Memory.begin() + 5)),
              (std::vector<int>{1, 0, 0, 1, 0}));
    ASSERT_EQ(adapter.Log.size(), 5u);
    EXPECT_EQ(adapter.Log[4].Status, LIBUSB_ERROR_NO_DEVICE);

    SimUsbIo io(adapter);
    EXPECT_EQ(io.Open(0), LIBUSB_ERROR_NO_DEVICE);
}

TEST(SimAdapter, ReportsEachReleaseOfTheReset) {
    SimAdapter adapter;
    int starts = 0;
    adapter.OnCpuStart = [&](SimAdapter& a) {
        EXPECT_FALSE(a.CpuHeld());
        ++starts;
    };
    const std::uint8_t hold = 1, release = 0;
    adapter.Handle(0x40, 0xA0, AdapterMap::Cpucs, 0, &release, 1);
    adapter.Handle(0x40, 0xA0, AdapterMap::Cpucs, 0, &release, 1); // already running
    adapter.Handle(0x40, 0xA0, AdapterMap::Cpucs, 0, &hold, 1);
    adapter.FailRequest(3, LIBUSB_ERROR_PIPE);
    adapter.Handle(0x40, 0xA0, AdapterMap::Cpucs, 0, &release, 1); // refused
    EXPECT_TRUE(adapter.CpuHeld());
    adapter.Handle(0x40, 0xA0, AdapterMap::Cpucs, 0, &release, 1);
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(adapter.CpuStarts, 2);
}

TEST(SimUsbIo, OnlyTheFirstIndexExistsAndClosedLinksReachNothing) {
    SimAdapter adapter;
    SimUsbIo io(adapter);
    const std::uint8_t one = 1;
    EXPECT_EQ(io.ControlOut(0x40, 0xA0, 0, 0, &one, 1), LIBUSB_ERROR_NO_DEVICE);
    EXPECT_EQ(io.Open(1), LIBUSB_ERROR_NO_DEVICE);
    EXPECT_EQ(io.Open(0), 0);
    EXPECT_EQ(io.Open(0), 0);
    EXPECT_EQ(io.ControlOut(0x40, 0xA0, 0, 0, &one, 1), 0);
    io.Close();
    io.Close();
    EXPECT_EQ(io.Opens, 1);
    EXPECT_EQ(io.Closes, 1);
    EXPECT_EQ(adapter.Log.size(), 1u);
}

} // namespace
