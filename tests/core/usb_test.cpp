/*
 * Checks the adapter link, TUsb, by letting it run against a simulated chip. A request goes from
 * the link through SimUsbIo into SimAdapter, which changes its Memory and appends to its Log; the
 * tests then read both, together with the open and close counters. Faults are set by position in
 * that log, so they depend on how many requests came before. The later tests exercise the
 * simulated chip and backend on their own, since the link tests rest on them, and end with the
 * reading of device names.
 */
#include "usb/USB.h"

#include "firmware/IntelHex.h"
#include "hexbuffer/Tovohex.h"
#include "usb/AdapterMap.h"
#include "usb/SimAdapter.h"

#include "ExceptionType.h"
#include "FirmwareFiles.h"

#include <gtest/gtest.h>
#include <libusb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using vemo::SimAdapter;
using vemo::SimUsbIo;

namespace {

// A link over a simulated adapter that records its pauses.
struct LinkFixture : ::testing::Test {
    // The order of the members matters: io refers to adapter, and link to io and pauses. Members
    // are destroyed from the last to the first, so the link goes while everything it may still
    // close or call exists.
    SimAdapter adapter;
    SimUsbIo io{adapter};
    std::vector<int> pauses;
    // Pauses are written down instead of slept, so the tests take no real time and can check the
    // length and number of them.
    TUsb link{io, [this](int ms) { pauses.push_back(ms); }};
    TovoHex buffer;

    // Fills one line and sets no end mark; the first line left untouched, with a byte count of 0,
    // ends the buffer. The data must fit the line, as nothing here checks its size.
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
            // Without this, a Connect that returned normally would skip the handler and its check
            // of the message.
            FAIL() << "no exception";
        } catch (const EUsb& e) {
            EXPECT_STREQ(e.what(), "No VEMO-Adapter connected!");
        }
        EXPECT_FALSE(unplugged.Connected);
        // Disconnecting a link that never connected must be harmless, and so must the destruction
        // right after it.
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

// Runs once per entry of the table below, each time with its own adapter and backend.
class LinkConnect : public ::testing::TestWithParam<OpenFailure> {};

// No adapter, one refused to us, one another run holds, and one that fails to
// open for any other reason each read differently; the last says why.
TEST_P(LinkConnect, TellsWhyTheAdapterCouldNotBeOpened) {
    const OpenFailure& c = GetParam();
    SimAdapter adapter;
    SimUsbIo io(adapter);
    // Open now answers this status although the simulated adapter is present, so the message can
    // come from the status alone.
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
    // An open that failed leaves nothing to close, through the index or through the port name.
    EXPECT_EQ(io.CloseCalls, 0);
}

// Three statuses share the "No VEMO-Adapter connected!" text, as in each case there is no adapter
// to speak of. Access and busy have texts of their own, and the rest append libusb's description
// of the code.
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
    // Only index 0 exists in the simulation, so index 1 fails and the fixture's link stays closed;
    // the one close counted below belongs to second.
    EXPECT_THROW(link.Connect(1), EUsb);
    {
        TUsb second(io, nullptr);
        second.Connect(0);
        EXPECT_TRUE(io.IsOpen);
    }
    EXPECT_FALSE(io.IsOpen);
    EXPECT_EQ(io.Closes, 1);
    // Opening and closing send no request, so the chip is still held in reset as it was at
    // power-up.
    EXPECT_TRUE(adapter.Log.empty());
    EXPECT_TRUE(adapter.CpuHeld());
}

// Writing 0 lets the CPU run and writing 1 holds it. In the request type, 0x40 means a vendor
// request to the device itself, from host to device; the address travels in Value, and the byte is
// the data stage.
TEST_F(Link, SetCpuResetWritesOneByteToCpucs) {
    link.Connect(0);
    link.SetCpuReset(0);
    EXPECT_FALSE(adapter.CpuHeld());
    link.SetCpuReset(1);
    EXPECT_TRUE(adapter.CpuHeld());
    ASSERT_EQ(adapter.Log.size(), 2u);
    for (const vemo::SimRequest& r : adapter.Log) {
        EXPECT_EQ(r.RequestType, 0x40);
        EXPECT_EQ(r.Request, 0xA0);
        EXPECT_EQ(r.Value, 0x7F92);
        EXPECT_EQ(r.Index, 0);
    }
    EXPECT_EQ(adapter.Log[0].Data, std::vector<std::uint8_t>{0});
    EXPECT_EQ(adapter.Log[1].Data, std::vector<std::uint8_t>{1});
    EXPECT_TRUE(io.LeaveWaits.empty()) << "nothing to wait for after a request that went through";
}

// A null message stands for a SetCpuReset that returns normally despite the failed request.
struct ResetFailure {
    const char* name;
    std::uint8_t value; // what SetCpuReset writes
    std::function<void(SimAdapter&)> arrange;
    const char* message;    // nullptr: returns normally
    bool asksWhetherItLeft; // whether the link looked at the bus
};

void PrintTo(const ResetFailure& c, std::ostream* os) {
    *os << c.name;
}

class LinkReset : public LinkFixture, public ::testing::WithParamInterface<ResetFailure> {};

// A failed reset request is reported unless it is the release and the chip
// has left the bus, as it does to come back as its firmware's device.
TEST_P(LinkReset, FailsUnlessTheReleaseMadeTheChipLeave) {
    const ResetFailure& c = GetParam();
    link.Connect(0);
    // A release is only a real start if the chip was held, so the release cases hold it first.
    if (c.value == 0)
        link.SetCpuReset(1);
    // Fault positions count along the log. Emptying it makes the next request number 0 again,
    // which is what FailRequest(0) and TimeOutRequest(0) in the table aim at.
    adapter.Log.clear();
    c.arrange(adapter);
    if (c.message == nullptr) {
        EXPECT_NO_THROW(link.SetCpuReset(c.value));
    } else {
        try {
            link.SetCpuReset(c.value);
            FAIL() << "no exception";
        } catch (const EUsbUploadFail& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    // Exactly one request: a failed reset is not tried again.
    ASSERT_EQ(adapter.Log.size(), 1u);
    EXPECT_EQ(adapter.Log[0].Value, 0x7F92);
    EXPECT_EQ(adapter.Log[0].Data, std::vector<std::uint8_t>{c.value});
    // The request did fail in every case, also where the call returned normally.
    EXPECT_NE(adapter.Log[0].Status, 0);
    // The bus is looked at only when a release failed with an answer that leaves the question
    // open. "No such device" already says that the chip went, and a failed hold is an error
    // wherever the chip is.
    EXPECT_EQ(io.LeaveWaits.size(), c.asksWhetherItLeft ? 1u : 0u);
    if (c.asksWhetherItLeft) {
        EXPECT_EQ(io.LeaveWaits[0], TUsb::LeaveTimeout);
    }
    EXPECT_TRUE(pauses.empty());
    // The link still counts as connected even when the chip has left; closing it remains up to the
    // caller.
    EXPECT_TRUE(link.Connected);
}

// The messages show the negative libusb code as 32 bits: a pipe error is -9, so 0xFFFFFFF7, and a
// timeout -7, so 0xFFFFFFF9. The text that breaks off at "may hav" has reached the 49 characters a
// status text may have.
INSTANTIATE_TEST_SUITE_P(
    Requests, LinkReset,
    ::testing::Values(
        ResetFailure{"hold_stalled", 1, [](SimAdapter& a) { a.FailRequest(0, LIBUSB_ERROR_PIPE); },
                     "Reset request failed. Error code 0xFFFFFFF7: Pipe error", false},
        ResetFailure{"hold_times_out", 1, [](SimAdapter& a) { a.TimeOutRequest(0); },
                     "Reset request failed. Error code 0xFFFFFFF9: Operation timed out", false},
        // Unplugged before the hold: no chip there to hold.
        ResetFailure{"hold_after_unplug", 1, [](SimAdapter& a) { a.Present = false; },
                     "Reset request failed. Error code 0xFFFFFFFC: No such device (it may hav", false},
        ResetFailure{"release_stalled_on_the_bus", 0,
                     [](SimAdapter& a) { a.FailRequest(0, LIBUSB_ERROR_PIPE); },
                     "Reset request failed. Error code 0xFFFFFFF7: Pipe error", true},
        ResetFailure{"release_bus_error_on_the_bus", 0,
                     [](SimAdapter& a) { a.FailRequest(0, LIBUSB_ERROR_IO); },
                     "Reset request failed. Error code 0xFFFFFFFF: Input/Output Error", true},
        ResetFailure{"release_times_out_on_the_bus", 0, [](SimAdapter& a) { a.TimeOutRequest(0); },
                     "Reset request failed. Error code 0xFFFFFFF9: Operation timed out", true},
        // The chip went with the release: the answer says so, or the bus does.
        ResetFailure{"release_answered_no_device", 0,
                     [](SimAdapter& a) { a.DropOffAtCpuStart(LIBUSB_ERROR_NO_DEVICE); }, nullptr, false},
        ResetFailure{"release_stalled_as_the_chip_left", 0,
                     [](SimAdapter& a) { a.DropOffAtCpuStart(LIBUSB_ERROR_PIPE); }, nullptr, true},
        ResetFailure{"release_bus_error_as_the_chip_left", 0,
                     [](SimAdapter& a) { a.DropOffAtCpuStart(LIBUSB_ERROR_IO); }, nullptr, true}),
    [](const ::testing::TestParamInfo<ResetFailure>& info) { return std::string(info.param.name); });

TEST_F(Link, WriteLinesOnAnEmptyBufferOnlyPauses) {
    link.Connect(0);
    // The first line is already the end mark, so nothing is sent, but the closing pause of 70 ms
    // is made all the same.
    link.WriteLines(buffer);
    EXPECT_TRUE(adapter.Log.empty());
    EXPECT_EQ(pauses, std::vector<int>{70});
}

TEST_F(Link, WriteLinesSendsEachLineAtTheLow16BitsOfItsAddress) {
    SetLine(0, 0x1700, {1, 2, 3});
    // Only the low 16 bits fit the request: 0x12345 & 0xFFFF is 0x2345, and 0x1FFFF becomes
    // 0xFFFF. The bits above are dropped without an error.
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
    // One pause for the whole buffer, not one for each line.
    EXPECT_EQ(pauses, std::vector<int>{70});
}

TEST_F(Link, WriteLinesOnAFullBufferSendsEveryLineAndStops) {
    // With every line filled there is no end mark, so only LineCount can stop the loop. Line i
    // carries the low byte of i, which makes the last one recognisable as 0xFF at 0xFFFF.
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
    // Position 1 is the second line. The refused request is logged too, which gives two entries,
    // and the third line is not sent.
    adapter.FailRequest(1, LIBUSB_ERROR_PIPE);
    link.Connect(0);
    try {
        link.WriteLines(buffer);
        FAIL() << "no exception";
    } catch (const EUsbUploadFail& e) {
        EXPECT_STREQ(e.what(), "Parameter set upload failed... Error code 0xFFFFFFF7: Pipe error");
    }
    EXPECT_EQ(adapter.Log.size(), 2u);
    // What went through before the fault stays in the chip; nothing is rolled back.
    EXPECT_EQ(adapter.Memory[0x1800], 1);
    EXPECT_EQ(adapter.Memory[0x1810], 0);
    EXPECT_TRUE(pauses.empty());
    EXPECT_TRUE(link.Connected);
}

TEST_F(Link, ConnectByNameOpensTheAdapterAtThatPort) {
    // A sysfs path and a bare port name lead to the same adapter: the last part of the path, 1-1,
    // is its port.
    link.Connect("/sys/bus/usb/devices/1-1");
    EXPECT_TRUE(link.Connected);
    EXPECT_EQ(io.OpenedAdapter().Port, "1-1");
    link.Disconnect();
    EXPECT_THROW(link.Connect("1-2"), EUsb);
    EXPECT_FALSE(link.Connected);
    // Counts successful opens, so the failed try at 1-2 adds nothing.
    EXPECT_EQ(io.Opens, 1);
}

TEST_F(Link, VerifyLinesReadsEachLineBackAtItsAddress) {
    SetLine(0, 0x1700, {1, 2, 3});
    SetLine(1, 0x11710, {4});
    link.Connect(0);
    link.WriteLines(buffer);
    link.VerifyLines(buffer);

    ASSERT_EQ(adapter.Log.size(), 4u);
    // Entries 0 and 1 of the log are the writes, 2 and 3 the reads. The second address is 0x11710
    // cut to 16 bits, as it was for writing; each read asks for exactly the byte count of its
    // line.
    const struct {
        std::uint16_t value;
        std::uint16_t length;
    } reads[] = {{0x1700, 3}, {0x1710, 1}};
    for (std::size_t i = 0; i < 2; ++i) {
        const vemo::SimRequest& r = adapter.Log[2 + i];
        // 0xC0 is the vendor request of the writes with the direction bit set, so the data flows
        // from device to host.
        EXPECT_EQ(r.RequestType, 0xC0) << i;
        EXPECT_EQ(r.Request, 0xA0) << i;
        EXPECT_EQ(r.Value, reads[i].value) << i;
        EXPECT_EQ(r.Index, 0) << i;
        EXPECT_EQ(r.Length, reads[i].length) << i;
        EXPECT_EQ(r.Status, 0) << i;
    }
    EXPECT_EQ(pauses, std::vector<int>{70}) << "reading back adds no pause";
}

struct VerifyFault {
    const char* name;
    std::function<void(SimAdapter&)> arrange;
    std::function<void()> expectType; // rethrows the current exception as the expected type
    const char* message;
    std::size_t requests; // the log length when it stops
};

void PrintTo(const VerifyFault& c, std::ostream* os) {
    *os << c.name;
}

using testutil::Is;

class LinkVerify : public LinkFixture, public ::testing::WithParamInterface<VerifyFault> {};

// Three lines written, then read back: the first fault stops the reading.
TEST_P(LinkVerify, StopsAtTheFirstFault) {
    const VerifyFault& c = GetParam();
    SetLine(0, 0x1A20, {0x10, 0x11});
    SetLine(1, 0x1A30, {0x7F, 0x80, 0x81, 0x82});
    SetLine(2, 0x1A40, {0x20});
    link.Connect(0);
    link.WriteLines(buffer);
    // Arranged after the writing, so the log already holds three entries and the reads take
    // positions 3, 4 and 5. Set earlier, a change to Memory would be overwritten by the lines.
    c.arrange(adapter);
    try {
        link.VerifyLines(buffer);
        FAIL() << "no exception";
    } catch (const EUsb& e) {
        // Must be called inside the handler, since it rethrows the exception being handled.
        // Catching EUsb first lets one handler serve both kinds of failure.
        c.expectType();
        EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(adapter.Log.size(), c.requests);
    EXPECT_TRUE(link.Connected);
}

// The last number of each entry is the three writes plus the reads made: 4 when the first read
// fails, 5 when the second does.
INSTANTIATE_TEST_SUITE_P(
    Faults, LinkVerify,
    ::testing::Values(
        // The first of two wrong bytes in the line is the one reported.
        VerifyFault{"wrong_byte",
                    [](SimAdapter& a) {
                        // The second line starts at 0x1A30 with 0x7F, 0x80, 0x81, so 0x1A31 should
                        // hold 0x80 and 0x1A32 0x81. Both are read wrong, and the lower address is
                        // the one in the message.
                        a.CorruptReadAt(0x1A31, 0x00);
                        a.CorruptReadAt(0x1A32, 0x00);
                    },
                    Is<EUsbVerify>(), "Verify failed at 0x1A31: wrote 0x80, read 0x00", 5},
        VerifyFault{"lost_write", [](SimAdapter& a) { a.Memory[0x1A20] = 0xFF; }, Is<EUsbVerify>(),
                    "Verify failed at 0x1A20: wrote 0x10, read 0xFF", 4},
        VerifyFault{"read_refused", [](SimAdapter& a) { a.FailRequest(4, LIBUSB_ERROR_PIPE); },
                    Is<EUsbUploadFail>(), "Verify read failed... Error code 0xFFFFFFF7: Pipe error", 5},
        VerifyFault{"short_read", [](SimAdapter& a) { a.FailRequest(3, LIBUSB_ERROR_IO); },
                    Is<EUsbUploadFail>(), "Verify read failed... Error code 0xFFFFFFFF: Input/Output Error",
                    4},
        // The load request is only served while the 8051 is held.
        VerifyFault{"cpu_running", [](SimAdapter& a) { a.Memory[AdapterMap::Cpucs] = 0; },
                    Is<EUsbUploadFail>(), "Verify read failed... Error code 0xFFFFFFF7: Pipe error", 4}),
    [](const ::testing::TestParamInfo<VerifyFault>& info) { return std::string(info.param.name); });

// Builds a record from its address and bytes alone; the other fields keep their defaults. The
// bytes must fit Data, as the copy does not check.
TIntel_Hex_Record Record(std::uint16_t address, std::vector<std::uint8_t> data) {
    TIntel_Hex_Record record;
    record.Address = address;
    record.ByteCount = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.end(), record.Data.begin());
    return record;
}

// A later record that overwrites part of an earlier one is what the memory
// holds in the end; reading the earlier one back must expect that.
TEST_F(Link, VerifyFirmwareComparesWithWhatTheWholeImageLeaves) {
    TIntelHex firmware;
    // The second record replaces the third byte of the first, so 1, 2, 3, 4 ends as 1, 2, 9, 4.
    // The last record fills 0xFFFE and 0xFFFF, the very end of the address space.
    firmware.Records = {Record(0x0100, {1, 2, 3, 4}), Record(0x0102, {9}), Record(0xFFFE, {5, 6})};
    link.Connect(0);
    link.WriteFirmware(firmware);
    link.VerifyFirmware(firmware);
    ASSERT_EQ(adapter.Log.size(), 6u);
    // Three writes come first, so entry 3 is the read of the first record.
    EXPECT_EQ(adapter.Log[3].Value, 0x0100);
    EXPECT_EQ(adapter.Log[3].Data, (std::vector<std::uint8_t>{1, 2, 9, 4}));
    EXPECT_EQ(adapter.Log[5].Value, 0xFFFE);
    // Writing and verifying firmware make no pause of their own; the pauses belong to
    // UploadFirmware.
    EXPECT_TRUE(pauses.empty());

    // A comparison record by record would expect 3 here and accept it. Compared with the finished
    // image, which has 9, the same byte is a fault.
    adapter.CorruptReadAt(0x0102, 3); // the overwritten byte as the first record had it
    try {
        link.VerifyFirmware(firmware);
        FAIL() << "no exception";
    } catch (const EUsbVerify& e) {
        EXPECT_STREQ(e.what(), "Verify failed at 0x0102: wrote 0x09, read 0x03");
    }
}

// The steps in one call, as the window's run had them.
TEST_F(Link, UploadFirmwareHoldsWritesPausesReleasesPauses) {
    testfiles::TempDir dir;
    // An empty choice selects vemo2.hex, so that is the name the upload looks for in the folder it
    // is given.
    dir.Write("vemo2.hex", testfiles::DataRecord(0x0000, {0x02, 0x00, 0x10}) + "\n" +
                               testfiles::DataRecord(0x0010, {0x80, 0xFE}) + "\n" + testfiles::EndRecord +
                               "\n");
    std::vector<std::size_t> pauseAt;
    // Stores how many requests had been made at each pause instead of its length. Expected are 3,
    // after the hold and two data records, and 4, after the release.
    link.Sleep = [&](int) { pauseAt.push_back(adapter.Log.size()); };
    link.Connect(0);
    link.UploadFirmware("", {dir.Path});

    ASSERT_EQ(adapter.Log.size(), 4u);
    EXPECT_EQ(adapter.Log[0].Value, AdapterMap::Cpucs);
    EXPECT_EQ(adapter.Log[0].Data, std::vector<std::uint8_t>{1});
    EXPECT_EQ(adapter.Log[1].Value, 0x0000);
    EXPECT_EQ(adapter.Log[2].Value, 0x0010);
    EXPECT_EQ(adapter.Log[2].Data, (std::vector<std::uint8_t>{0x80, 0xFE}));
    EXPECT_EQ(adapter.Log[3].Value, AdapterMap::Cpucs);
    EXPECT_EQ(adapter.Log[3].Data, std::vector<std::uint8_t>{0});
    EXPECT_EQ(pauseAt, (std::vector<std::size_t>{3, 4}));
    // The CPU starts once, and only after the whole image is in place, because the release is the
    // last request.
    EXPECT_EQ(adapter.CpuStarts, 1);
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
    // The hexadecimal digits come out in capitals. Only the first 22 characters are compared, as
    // the description of such a code is libusb's affair.
    EXPECT_EQ(link.StatusText(0x1234abcd).substr(0, 22), "Error code 0x1234ABCD:");
    EXPECT_EQ(link.StatusText(LIBUSB_ERROR_NO_DEVICE), "Error code 0xFFFFFFFC: No such device (it may hav");

    VerboseIo verbose(adapter);
    TUsb verboseLink(verbose, nullptr);
    // "Error code 0xFFFFFFFF: " takes 23 of the 49 characters, which leaves room for 26 of the 80.
    EXPECT_EQ(verboseLink.StatusText(-1), "Error code 0xFFFFFFFF: " + std::string(49 - 23, 'x'));
}

// The comparison is exact: a small letter or a trailing space already makes the choice unknown,
// and an unknown or empty choice falls back to vemo2.hex.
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
    // One byte at 0xFFFF still fits, two would run past the end. The types 0x21 and 0x41 address
    // an interface rather than the device, and 0x21 is a class request besides.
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
        // A refused write is refused whole: with two bytes at 0xFFFF not even the first, which
        // would fit, is stored.
        EXPECT_EQ(adapter.Memory[c.value], applied ? 0xAA : 0) << c.name;
        EXPECT_EQ(adapter.Memory[0], 0) << c.name << ": a write must not wrap";
        // Refused requests are logged with their status, which is what lets the link tests count
        // them.
        ASSERT_EQ(adapter.Log.size(), 1u);
        EXPECT_EQ(adapter.Log[0].Status, c.status);
    }
}

TEST(SimAdapter, FaultsHitTheirRequestPositionOnly) {
    const std::uint8_t one = 1;
    SimAdapter adapter;
    // Positions start at 0, so the second request fails and the third times out. DisappearAfter(3)
    // still lets position 3 through, and the adapter is gone from position 4 on.
    adapter.FailRequest(1, LIBUSB_ERROR_IO);
    adapter.TimeOutRequest(2);
    adapter.DisappearAfter(3);
    std::vector<int> statuses;
    for (std::uint16_t i = 0; i < 5; ++i)
        statuses.push_back(adapter.Handle(0x40, 0xA0, i, 0, &one, 1));
    EXPECT_EQ(statuses,
              (std::vector<int>{0, LIBUSB_ERROR_IO, LIBUSB_ERROR_TIMEOUT, 0, LIBUSB_ERROR_NO_DEVICE}));
    // Request i writes 1 to address i, so the memory shows which ones took effect; the timed-out
    // one did not either.
    EXPECT_EQ((std::vector<int>(adapter.Memory.begin(), adapter.Memory.begin() + 5)),
              (std::vector<int>{1, 0, 0, 1, 0}));
    ASSERT_EQ(adapter.Log.size(), 5u);
    EXPECT_EQ(adapter.Log[4].Status, LIBUSB_ERROR_NO_DEVICE);

    // The adapter stays away: opening finds no device afterwards.
    SimUsbIo io(adapter);
    EXPECT_EQ(io.Open(0), LIBUSB_ERROR_NO_DEVICE);
}

TEST(SimAdapter, ReportsEachReleaseOfTheReset) {
    SimAdapter adapter;
    int starts = 0;
    // Runs when the reset has already been released, so the callback sees a running CPU.
    adapter.OnCpuStart = [&](SimAdapter& a) {
        EXPECT_FALSE(a.CpuHeld());
        ++starts;
    };
    const std::uint8_t hold = 1, release = 0;
    adapter.Handle(0x40, 0xA0, AdapterMap::Cpucs, 0, &release, 1);
    adapter.Handle(0x40, 0xA0, AdapterMap::Cpucs, 0, &release, 1); // already running
    adapter.Handle(0x40, 0xA0, AdapterMap::Cpucs, 0, &hold, 1);
    // Three requests are in the log by now, so position 3 is the next one, the release that must
    // not count as a start.
    adapter.FailRequest(3, LIBUSB_ERROR_PIPE);
    adapter.Handle(0x40, 0xA0, AdapterMap::Cpucs, 0, &release, 1); // refused
    EXPECT_TRUE(adapter.CpuHeld());
    adapter.Handle(0x40, 0xA0, AdapterMap::Cpucs, 0, &release, 1);
    // Five requests, two starts: the first release and the last. Releasing a running CPU and a
    // refused release add nothing.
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
    // Opening an open link succeeds without counting again, just as the second Close below does
    // not count.
    EXPECT_EQ(io.Open(0), 0);
    EXPECT_EQ(io.ControlOut(0x40, 0xA0, 0, 0, &one, 1), 0);
    io.Close();
    io.Close();
    EXPECT_EQ(io.Opens, 1);
    EXPECT_EQ(io.Closes, 1);
    // Only the request made while the link was open arrived; the one sent before opening is not
    // even logged.
    EXPECT_EQ(adapter.Log.size(), 1u);
}

} // namespace

namespace {

TEST(SimAdapter, ReadsTheMemoryBackOnlyWhileTheCpuIsHeld) {
    // Filled with 0xEE, a value that differs from the 0x5A in memory, so an untouched buffer can
    // be told from one that was read into.
    std::array<std::uint8_t, 2> read{0xEE, 0xEE};
    const struct {
        const char* name;
        std::uint8_t requestType;
        std::uint8_t request;
        std::uint16_t value;
        std::uint16_t length;
        bool running;
        int status;
    } cases[] = {
        {"read", 0xC0, 0xA0, 0x1B00, 2, false, 0},
        {"last byte", 0xC0, 0xA0, 0xFFFF, 1, false, 0},
        {"past 0xFFFF", 0xC0, 0xA0, 0xFFFF, 2, false, LIBUSB_ERROR_PIPE},
        {"other request", 0xC0, 0xA3, 0x1B00, 2, false, LIBUSB_ERROR_PIPE},
        {"interface recipient", 0xC1, 0xA0, 0x1B00, 2, false, LIBUSB_ERROR_PIPE},
        {"cpu running", 0xC0, 0xA0, 0x1B00, 2, true, LIBUSB_ERROR_PIPE},
    };
    for (const auto& c : cases) {
        SimAdapter adapter;
        adapter.Memory[c.value] = 0x5A;
        // Set directly in the memory and not by a request, so the log still ends up with a single
        // entry.
        if (c.running)
            adapter.Memory[AdapterMap::Cpucs] = 0;
        read.fill(0xEE);
        EXPECT_EQ(adapter.HandleIn(c.requestType, c.request, c.value, 0, read.data(), c.length), c.status)
            << c.name;
        EXPECT_EQ(read[0], c.status == 0 ? 0x5A : 0xEE) << c.name << ": a failed read leaves the buffer";
        ASSERT_EQ(adapter.Log.size(), 1u) << c.name;
        // Length is what was asked for and is kept for refused reads too; Data holds only what was
        // really delivered.
        EXPECT_EQ(adapter.Log[0].Length, c.length) << c.name;
        EXPECT_EQ(adapter.Log[0].Data.size(), c.status == 0 ? c.length : 0u) << c.name;
        EXPECT_EQ(adapter.Log[0].Status, c.status) << c.name;
    }
}

TEST(SimAdapter, CorruptsOnlyTheReadOfItsByte) {
    SimAdapter adapter;
    adapter.Memory[0x1A3F] = 0x80;
    adapter.CorruptReadAt(0x1A3F, 0x00);
    std::array<std::uint8_t, 3> read{};
    // The read covers 0x1A3E to 0x1A40, so the altered byte is the middle one. The log shows the
    // bytes as answered, with the alteration, while the memory does not change.
    ASSERT_EQ(adapter.HandleIn(0xC0, 0xA0, 0x1A3E, 0, read.data(), 3), 0);
    EXPECT_EQ(read, (std::array<std::uint8_t, 3>{0, 0x00, 0}));
    EXPECT_EQ(adapter.Log[0].Data, (std::vector<std::uint8_t>{0, 0x00, 0}));
    EXPECT_EQ(adapter.Memory[0x1A3F], 0x80) << "the memory keeps what was written";
}

TEST(SimAdapter, WithoutKeepDataLogsEverythingButTheDataStages) {
    SimAdapter adapter;
    // Turns off only the copy of the data in the log. Address, length, type and status are still
    // recorded, and the altered read of 0x0101 works as before.
    adapter.KeepData = false;
    adapter.CorruptReadAt(0x0101, 0x77);
    const std::uint8_t written[3] = {1, 2, 3};
    std::array<std::uint8_t, 3> read{};
    ASSERT_EQ(adapter.Handle(0x40, 0xA0, 0x0100, 0, written, 3), 0);
    ASSERT_EQ(adapter.HandleIn(0xC0, 0xA0, 0x0100, 0, read.data(), 3), 0);
    EXPECT_EQ(adapter.Handle(0x40, 0xA3, 0x0100, 0, written, 3), LIBUSB_ERROR_PIPE);
    EXPECT_EQ(read, (std::array<std::uint8_t, 3>{1, 0x77, 3})) << "reads answer as with the data kept";
    EXPECT_EQ(adapter.Memory[0x0101], 2);
    ASSERT_EQ(adapter.Log.size(), 3u);
    for (const vemo::SimRequest& request : adapter.Log) {
        EXPECT_EQ(request.Value, 0x0100);
        EXPECT_EQ(request.Length, 3);
        EXPECT_TRUE(request.Data.empty());
    }
    EXPECT_EQ(adapter.Log[1].RequestType, 0xC0);
    EXPECT_EQ(adapter.Log[2].Status, LIBUSB_ERROR_PIPE);
}

TEST(SimAdapter, DropsOffTheBusWhenTheReleaseStartsTheCpu) {
    SimAdapter adapter;
    bool started = false;
    // Notes whether the adapter was still present while the callback ran, which fixes the order of
    // starting and leaving.
    adapter.OnCpuStart = [&](SimAdapter& a) { started = a.Present; };
    adapter.DropOffAtCpuStart(LIBUSB_ERROR_NO_DEVICE);
    const std::uint8_t hold = 1, release = 0;
    EXPECT_EQ(adapter.Handle(0x40, 0xA0, AdapterMap::Cpucs, 0, &hold, 1), 0) << "a hold stays on the bus";
    EXPECT_EQ(adapter.Handle(0x40, 0xA0, AdapterMap::Cpucs, 0, &release, 1), LIBUSB_ERROR_NO_DEVICE);
    EXPECT_TRUE(started) << "OnCpuStart runs before the chip leaves";
    EXPECT_EQ(adapter.CpuStarts, 1);
    // The release took effect although its answer was an error: the CPU runs, and it is the chip
    // that has gone.
    EXPECT_FALSE(adapter.CpuHeld());
    EXPECT_FALSE(adapter.Present);
    EXPECT_EQ(adapter.Handle(0x40, 0xA0, 0, 0, &hold, 1), LIBUSB_ERROR_NO_DEVICE);
}

TEST(SimUsbIo, ListsAndOpensItsAdapterByName) {
    SimAdapter adapter;
    SimUsbIo io(adapter);
    io.Info.Port = "3-1.4";
    io.Info.Bus = 3;
    io.Info.Address = 7;

    ASSERT_EQ(io.List().size(), 1u);
    EXPECT_EQ(io.List()[0].Port, "3-1.4");
    // With nothing open the port is empty; asking again gives the same answer.
    EXPECT_EQ(io.OpenedAdapter().Port, "");
    EXPECT_EQ(io.OpenedAdapter().Port, "");

    // A name that is well formed but fits no adapter is not found, while one that is no device
    // name at all is an invalid parameter. The port must match whole: 3-1 is not taken for 3-1.4,
    // nor address 8 for 7.
    const struct {
        const char* device;
        int status;
    } cases[] = {
        {"3-1.4", 0},
        {"/sys/bus/usb/devices/3-1.4", 0},
        {"/dev/bus/usb/003/007", 0},
        {"3-1", LIBUSB_ERROR_NOT_FOUND},
        {"/dev/bus/usb/003/008", LIBUSB_ERROR_NOT_FOUND},
        {"usb3", LIBUSB_ERROR_INVALID_PARAM},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(io.OpenPort(c.device), c.status) << c.device;
        EXPECT_EQ(io.OpenedAdapter().Port, c.status == 0 ? "3-1.4" : "") << c.device;
        // Closes after every case, also a failed one, so that the next starts with nothing open.
        io.Close();
    }

    adapter.Present = false;
    EXPECT_TRUE(io.List().empty());
    EXPECT_EQ(io.OpenPort("3-1.4"), LIBUSB_ERROR_NOT_FOUND);
    adapter.Present = true;
    // An adapter that refuses access is still listed, with the reason, but cannot be opened by
    // index or by name.
    io.Info.Access = LIBUSB_ERROR_ACCESS;
    EXPECT_EQ(io.List()[0].Access, LIBUSB_ERROR_ACCESS);
    EXPECT_EQ(io.Open(0), LIBUSB_ERROR_ACCESS);
    EXPECT_EQ(io.OpenPort("3-1.4"), LIBUSB_ERROR_ACCESS);
    // The three successful names of the table; the refused opens are not counted.
    EXPECT_EQ(io.Opens, 3);
}

TEST(SimUsbIo, ControlInReachesTheAdapterOnlyWhenOpen) {
    SimAdapter adapter;
    SimUsbIo io(adapter);
    adapter.Memory[0x0200] = 0x42;
    std::uint8_t byte = 0;
    // Before opening, the read is answered by the backend itself and leaves no trace in the
    // adapter's log.
    EXPECT_EQ(io.ControlIn(0xC0, 0xA0, 0x0200, 0, &byte, 1), LIBUSB_ERROR_NO_DEVICE);
    EXPECT_TRUE(adapter.Log.empty());
    ASSERT_EQ(io.Open(0), 0);
    EXPECT_EQ(io.ControlIn(0xC0, 0xA0, 0x0200, 0, &byte, 1), 0);
    EXPECT_EQ(byte, 0x42);
}

TEST(SimUsbIo, WaitForReturnGivesWhatAppearsOnceTheFirmwareRuns) {
    SimAdapter adapter;
    SimUsbIo io(adapter);
    // Every call has a timeout of its own, 1 to 4 seconds, so the entries of Waits can be told
    // apart below.
    EXPECT_FALSE(io.WaitForReturn("1-1", std::chrono::seconds(1))) << "nothing set to appear";
    io.AfterCpuStart = vemo::DeviceSeen{0x0547, 0x1002, "VEMO Joystick", ""};
    EXPECT_FALSE(io.WaitForReturn("1-1", std::chrono::seconds(2))) << "the 8051 is still held";
    // Set by hand in place of a release; one start is enough for the device to appear.
    adapter.CpuStarts = 1;
    EXPECT_FALSE(io.WaitForReturn("1-2", std::chrono::seconds(3))) << "another port";
    const std::optional<vemo::DeviceSeen> seen = io.WaitForReturn("1-1", std::chrono::seconds(4));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->Product, 0x1002);
    EXPECT_EQ(seen->ProductName, "VEMO Joystick");
    // The device was set up without a port, so this one comes from the port that was waited for.
    EXPECT_EQ(seen->Port, "1-1");
    // Calls that found nothing are recorded as well.
    ASSERT_EQ(io.Waits.size(), 4u);
    EXPECT_EQ(io.Waits[2].Port, "1-2");
    EXPECT_EQ(io.Waits[3].Timeout, std::chrono::seconds(4));
}

struct NameCase {
    const char* name;
    const char* device;
    // No value means that the name must be refused.
    std::optional<vemo::DeviceName> parsed;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class DeviceNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(DeviceNames, AreReadAsPortOrUsbfsNode) {
    const NameCase& c = GetParam();
    const std::optional<vemo::DeviceName> parsed = vemo::ParseDeviceName(c.device);
    // An ASSERT, because the lines below read c.parsed as soon as parsed has a value; both must
    // have one or neither.
    ASSERT_EQ(parsed.has_value(), c.parsed.has_value());
    if (parsed) {
        EXPECT_EQ(parsed->Port, c.parsed->Port);
        EXPECT_EQ(parsed->Bus, c.parsed->Bus);
        EXPECT_EQ(parsed->Address, c.parsed->Address);
    }
}

// A name given as a port carries no bus or address, so both are 0; a usbfs node is the reverse,
// with an empty port.
vemo::DeviceName Port(const char* port) {
    return {port, 0, 0};
}

// A sysfs path counts by its last part, with or without a closing slash. The node numbers are
// decimal despite their zeros, so 001/012 is bus 1, address 12. Refused are zeros as port or
// address, a leading zero in a port, four digits, an interface suffix, and paths outside the known
// folders.
INSTANTIATE_TEST_SUITE_P(
    Forms, DeviceNames,
    ::testing::Values(
        NameCase{"root_port", "1-1", Port("1-1")}, NameCase{"behind_hubs", "2-1.4.3", Port("2-1.4.3")},
        NameCase{"sysfs_link", "/sys/bus/usb/devices/1-1.4", Port("1-1.4")},
        NameCase{"sysfs_device", "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.4/", Port("1-1.4")},
        NameCase{"usbfs_node", "/dev/bus/usb/001/012", vemo::DeviceName{"", 1, 12}},
        NameCase{"empty", "", std::nullopt}, NameCase{"bus_only", "1", std::nullopt},
        NameCase{"root_hub", "usb1", std::nullopt}, NameCase{"interface", "1-1.4:1.0", std::nullopt},
        NameCase{"port_zero", "1-0", std::nullopt}, NameCase{"leading_zero", "1-04", std::nullopt},
        NameCase{"empty_port", "1-1..2", std::nullopt}, NameCase{"other_folder", "/tmp/1-1", std::nullopt},
        NameCase{"relative_sysfs", "devices/1-1", std::nullopt},
        NameCase{"usbfs_bus_folder", "/dev/bus/usb/001", std::nullopt},
        NameCase{"usbfs_address_zero", "/dev/bus/usb/001/000", std::nullopt},
        NameCase{"too_long_number", "1-1234", std::nullopt}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

} // namespace
