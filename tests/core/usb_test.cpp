/*
 * Runs the USB link class TUsb against a simulated adapter, so no hardware is needed, and then
 * tests that simulation itself. A request made through TUsb passes to SimUsbIo and from there to
 * SimAdapter, which applies it, answers with a status and logs it. The tests judge the outcome by
 * the adapter's log and memory, by the waits that SimUsbIo noted and by the pauses the link asked
 * for. Faults are set on the adapter by request position, counted from 0 by the log, so requests
 * sent earlier in a test shift what a fault hits. Larger groups of cases are tables that feed
 * parameterized suites.
 */
#include "usb/USB.h"

#include "chip/AdapterMap.h"
#include "firmware/FirmwareChoice.h"
#include "firmware/FirmwareImage.h"
#include "firmware/IntelHex.h"
#include "hexbuffer/Tovohex.h"
#include "usb/SimAdapter.h"

#include "FirmwareFiles.h"
#include "ThrowsReason.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using ::testing::StartsWith;
using testutil::HasAdvice;
using testutil::ThrowsReason;
using vemo::SimAdapter;
using vemo::SimUsbIo;
using vemo::UsbStatus;

namespace {

// A link failure that carries the status of the last request the adapter
// logged, as the log stands when the failure is matched.
MATCHER_P(CarriesTheStatusOfTheLastRequestTo, adapter, "carries the status of the adapter's last request") {
    // The comparison below reads the last entry, which an empty log doesn't have, so this case
    // ends as a plain mismatch.
    if (adapter->Log.empty()) {
        *result_listener << "the adapter logged no request";
        return false;
    }
    *result_listener << "whose status is " << vemo::UsbStatusName(arg.Status) << ", the last request's "
                     << vemo::UsbStatusName(adapter->Log.back().Status);
    // The adapter comes in as a pointer because the matcher is built before the tested call runs;
    // the log read here already holds the request that failed.
    return arg.Status == adapter->Log.back().Status;
}

// A link failure whose advice for the user (vemo::AdviceOf) is its own, or
// where it has none, that of its status.
MATCHER(ShowsItsOwnAdviceOrElseItsStatuses, "shows its own advice, or else its status's") {
    // What the user is shown is compared with the two sources it may come from, so a failure with
    // its own advice doesn't match when the status's text is shown instead.
    const std::string shown = vemo::AdviceOf(arg);
    *result_listener << "which shows \"" << shown << '"';
    return shown == (arg.Advice.empty() ? vemo::UsbStatusAdvice(arg.Status) : arg.Advice);
}

// A link over a simulated adapter that records its pauses.
struct LinkFixture : ::testing::Test {
    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. The link uses io, and io uses adapter, so the link has to come last and go first,
    // since its destructor may still close the device through io.
    SimAdapter adapter;
    SimUsbIo io{adapter};
    std::vector<int> pauses;
    // The second argument is what the link calls to pause. Here it notes the milliseconds and
    // returns at once, so tests can check the pauses without waiting for them.
    TUsb link{io, [this](int ms) { pauses.push_back(ms); }};
    TovoHex buffer;

    // Fills one buffer line. The address is 32 bits wide so that tests can pass addresses above
    // 0xFFFF, and the count is cut to 8 bits. The data length is not checked against the line's
    // array, so callers have to keep it short enough.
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
        // The inner scope ends the link's life before CloseCalls is read, so a close made by the
        // destructor would be counted too.
        TUsb unplugged(io, nullptr);
        EXPECT_THAT([&] { unplugged.Connect(0); },
                    ThrowsReason<EUsb>(Reason::NoAdapter, "No VEMO-Adapter connected!"));
        EXPECT_FALSE(unplugged.Connected);
        // Disconnecting a link that didn't get connected has to pass without an exception and
        // without reaching the backend's Close.
        unplugged.Disconnect();
    }
    // Neither the disconnect nor the destruction closes anything.
    EXPECT_EQ(io.CloseCalls, 0);
    EXPECT_TRUE(adapter.Log.empty());
}

// One status with which opening the adapter can fail, and the exception it has to turn into.
struct OpenFailure {
    // Becomes the last part of the test's name, so it has to be unique within the suite and made
    // of letters, digits and underscores; googletest refuses other names.
    const char* name;
    UsbStatus status; // what the backend's Open answers
    const char* message;
    Reason reason;
};

// googletest finds this by the argument's type when it prints a parameter. Without it, a failing
// case would show up as a dump of the struct's bytes.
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
    // The forced answer has to be in place before Connect, which turns it into the exception.
    io.OpenStatus = c.status;
    TUsb link(io, nullptr);
    EXPECT_THAT([&] { link.Connect(0); }, ThrowsReason<EUsb>(c.reason, c.message));
    EXPECT_FALSE(link.Connected);
    // The same link is used a second time, so a failed Connect has to leave it ready for another
    // attempt. Dereferencing is fine because "1-1" is a well-formed port name, which the
    // DeviceNames suite below confirms.
    EXPECT_THROW(link.Connect(*vemo::ParseDeviceName("1-1")), EUsb) << "the same through a port name";
    // Neither attempt got a device, so there is nothing to give back.
    EXPECT_EQ(io.CloseCalls, 0);
}

// NoDevice, NotFound and InvalidParam share one message and Reason::NoAdapter, as there is no
// adapter to use in these cases. Access and Busy have fixed messages of their own. Io,
// NotSupported and NoMemory share an opening and Reason::CannotOpen, and the status's own text
// follows the colon.
INSTANTIATE_TEST_SUITE_P(
    Statuses, LinkConnect,
    ::testing::Values(
        OpenFailure{"access_refused", UsbStatus::Access,
                    "VEMO-Adapter found, but access to it was denied. Install the udev rule (see README)!",
                    Reason::AccessDenied},
        OpenFailure{"no_device", UsbStatus::NoDevice, "No VEMO-Adapter connected!", Reason::NoAdapter},
        OpenFailure{"none_at_that_index", UsbStatus::NotFound, "No VEMO-Adapter connected!",
                    Reason::NoAdapter},
        OpenFailure{"no_such_name", UsbStatus::InvalidParam, "No VEMO-Adapter connected!", Reason::NoAdapter},
        OpenFailure{"busy", UsbStatus::Busy,
                    "VEMO-Adapter found, but another programming run is using it (adapter busy)",
                    Reason::Busy},
        OpenFailure{"io_error", UsbStatus::Io,
                    "VEMO-Adapter found, but it could not be opened: Input/Output Error", Reason::CannotOpen},
        OpenFailure{
            "not_supported", UsbStatus::NotSupported,
            "VEMO-Adapter found, but it could not be opened: Operation not supported or unimplemented on "
            "this platform",
            Reason::CannotOpen},
        OpenFailure{"out_of_memory", UsbStatus::NoMemory,
                    "VEMO-Adapter found, but it could not be opened: Insufficient memory",
                    Reason::CannotOpen}),
    [](const ::testing::TestParamInfo<OpenFailure>& info) { return std::string(info.param.name); });

TEST_F(Link, ConnectOpensTheIndexedAdapterAndDestructionClosesIt) {
    // The simulated bus has an adapter at index 0 alone, so this attempt fails and the fixture's
    // link stays closed, which leaves the device to the second link below.
    EXPECT_THROW(link.Connect(1), EUsb);
    {
        // The block ends the second link's life without a Disconnect, which leaves the closing to
        // its destructor.
        TUsb second(io, nullptr);
        second.Connect(0);
        EXPECT_TRUE(io.IsOpen);
    }
    EXPECT_FALSE(io.IsOpen);
    // The fixture's link is still alive here and didn't open anything, so the one close counted is
    // that of the second link.
    EXPECT_EQ(io.Closes, 1);
    // Opening and closing send no request of their own, and so the 8051 stays held as it was at
    // power-up.
    EXPECT_TRUE(adapter.Log.empty());
    EXPECT_TRUE(adapter.CpuHeld());
}

// The argument is the byte that goes to the chip: 0 lets the 8051 run, 1 holds it. The chip powers
// up held, so the release comes first to make both calls change something.
TEST_F(Link, SetCpuResetWritesOneByteToCpucs) {
    link.Connect(0);
    link.SetCpuReset(0);
    EXPECT_FALSE(adapter.CpuHeld());
    link.SetCpuReset(1);
    EXPECT_TRUE(adapter.CpuHeld());
    // ASSERT ends the test when an entry is missing; the checks below pick entries by position and
    // would otherwise read past the log's end.
    ASSERT_EQ(adapter.Log.size(), 2u);
    for (const vemo::UsbRequest& r : adapter.Log) {
        // By the USB standard 0x40 is a vendor request to the device with data going out. The
        // memory address it writes to travels in Value, here that of CPUCS.
        EXPECT_EQ(r.RequestType, 0x40);
        EXPECT_EQ(r.Request, 0xA0);
        EXPECT_EQ(r.Value, 0x7F92);
        EXPECT_EQ(r.Index, 0);
    }
    EXPECT_EQ(adapter.Log.DataAt(0), std::vector<std::uint8_t>{0});
    EXPECT_EQ(adapter.Log.DataAt(1), std::vector<std::uint8_t>{1});
    EXPECT_TRUE(io.LeaveWaits.empty()) << "nothing to wait for after a request that went through";
}

// One way a reset request can go wrong, with what the link must then do: report it or return
// normally, and which of its two waits it uses to find out.
struct ResetFailure {
    const char* name;
    std::uint8_t value; // what SetCpuReset writes
    // Runs after the link is connected and the log is emptied, so fault position 0 means the reset
    // request under test.
    std::function<void(SimAdapter&, SimUsbIo&)> arrange;
    const char* message;    // nullptr: returns normally
    const char* advice;     // the failure's own advice
    bool asksWhetherItLeft; // whether the link looked at the bus
    bool looksForFirmware;  // whether it waited for the firmware's device at the port
};

void PrintTo(const ResetFailure& c, std::ostream* os) {
    *os << c.name;
}

// LinkFixture is already a googletest Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class LinkReset : public LinkFixture, public ::testing::WithParamInterface<ResetFailure> {};

// A failed reset request is reported unless it is the release, the chip has
// left the bus and its firmware's device has come up at the port instead.
TEST_P(LinkReset, FailsUnlessTheReleaseMadeTheChipComeBackAsItsFirmware) {
    const ResetFailure& c = GetParam();
    link.Connect(0);
    // A release follows a hold, the same order in which UploadFirmware sends them.
    if (c.value == 0)
        link.SetCpuReset(1);
    // Fault positions follow the log's length, so emptying it makes the next request number 0. It
    // also takes the hold above out of the count that is checked further down.
    adapter.Log.clear();
    c.arrange(adapter, io);
    // A null message marks the cases where the link returns normally although the request itself
    // failed.
    if (c.message == nullptr) {
        EXPECT_NO_THROW(link.SetCpuReset(c.value));
    } else {
        EXPECT_THAT([&] { link.SetCpuReset(c.value); },
                    ThrowsReason<EUsbUploadFail>(Reason::Transfer, c.message, HasAdvice(c.advice),
                                                 CarriesTheStatusOfTheLastRequestTo(&adapter)));
    }
    // The link may not repeat the request or send another to find out what happened; it has to
    // tell from the two waits, which add nothing to the log.
    ASSERT_EQ(adapter.Log.size(), 1u);
    EXPECT_EQ(adapter.Log[0].Value, 0x7F92);
    EXPECT_EQ(adapter.Log.DataAt(0), std::vector<std::uint8_t>{c.value});
    // This holds in the cases that return normally too: the adapter did answer with an error, and
    // it is the device found at the port that turns it into success.
    EXPECT_NE(adapter.Log[0].Status, UsbStatus::Ok);
    // The bus is asked about the chip when a release fails with a status that leaves its
    // whereabouts open, such as Pipe, Io or Timeout. NoDevice already says that it went, and after
    // a failed hold the question doesn't arise.
    EXPECT_EQ(io.LeaveWaits.size(), c.asksWhetherItLeft ? 1u : 0u);
    if (c.asksWhetherItLeft) {
        EXPECT_EQ(io.LeaveWaits[0], TUsb::LeaveTimeout);
    }
    // The wait for the firmware's device takes place once the chip is known to have left, at the
    // port where the link had opened it.
    ASSERT_EQ(io.Waits.size(), c.looksForFirmware ? 1u : 0u);
    if (c.looksForFirmware) {
        EXPECT_EQ(io.Waits[0].Port, "1-1");
        EXPECT_EQ(io.Waits[0].Timeout, std::chrono::milliseconds(2000));
    }
    // Waiting for the bus goes through the backend and not through the link's pause function.
    EXPECT_TRUE(pauses.empty());
    // A failed reset doesn't close the link, even when the chip is gone; that is left to
    // Disconnect or the destructor.
    EXPECT_TRUE(link.Connected);
}

// What the chip looks like once its firmware runs: product 0x1002, where the loader devices in the
// table below have 0x2131 and 0x2235. The port stays empty because WaitForReturn reports the
// device with the port it was asked about.
const vemo::DeviceSeen FirmwareDevice{0x0547, 0x1002, "VEMO Joystick", ""};

// The chip leaves with the release and comes back as what.
std::function<void(SimAdapter&, SimUsbIo&)> LeavesWith(UsbStatus status,
                                                       std::optional<vemo::DeviceSeen> comesBackAs) {
    // Both values are captured by copy, as the function runs long after this call has returned.
    return [status, comesBackAs](SimAdapter& a, SimUsbIo& io) {
        // The release still takes effect: the 8051 starts, the request is answered with the given
        // status and the chip is off the bus. That start is what allows the device set in the next
        // line to appear; an empty value means that nothing comes.
        a.DropOffAtCpuStart(status);
        io.AfterCpuStart = comesBackAs;
    };
}

// Expected as the failure's own advice when the chip has left and its firmware didn't come up at
// the port, be it that nothing came or that a loader did.
constexpr const char* LeftBeforeStart =
    "the adapter left the bus before its 8051 was started: plug it in and run again";

// Error codes are the negative status numbers written as 32-bit hex: Pipe is -9 and shows as
// 0xFFFFFFF7, Timeout is -7 and shows as 0xFFFFFFF9. The text for NoDevice breaks off within a
// word because the status text is limited to 49 characters.
INSTANTIATE_TEST_SUITE_P(Requests, LinkReset,
                         ::testing::Values(ResetFailure{"hold_stalled", 1,
                                                        [](SimAdapter& a, SimUsbIo&) {
                                                            a.FailRequest(0, UsbStatus::Pipe);
                                                        },
                                                        "Reset request failed. Error code 0xFFFFFFF7: Pipe "
                                                        "error",
                                                        "", false, false},
                                           ResetFailure{"hold_times_out", 1,
                                                        [](SimAdapter& a, SimUsbIo&) { a.TimeOutRequest(0); },
                                                        "Reset request failed. Error code 0xFFFFFFF9: "
                                                        "Operation timed out",
                                                        "", false, false},
                                           // Unplugged before the hold: no chip there to hold.
                                           ResetFailure{"hold_after_unplug", 1,
                                                        [](SimAdapter& a, SimUsbIo&) { a.Present = false; },
                                                        "Reset request failed. Error code 0xFFFFFFFC: No "
                                                        "such device (it may hav",
                                                        "", false, false},
                                           ResetFailure{
                                               "release_stalled_on_the_bus", 0,
                                               [](SimAdapter& a, SimUsbIo&) {
                                                   // The chip refuses the release but stays on the bus.
                                                   // The link asks whether it left, learns that it
                                                   // didn't, and reports the stall without waiting for
                                                   // a firmware device.
                                                   a.FailRequest(0, UsbStatus::Pipe);
                                               },
                                               "Reset request failed. Error code 0xFFFFFFF7: Pipe error", "",
                                               true, false},
                                           ResetFailure{"release_bus_error_on_the_bus", 0,
                                                        [](SimAdapter& a, SimUsbIo&) {
                                                            a.FailRequest(0, UsbStatus::Io);
                                                        },
                                                        "Reset request failed. Error code 0xFFFFFFFF: "
                                                        "Input/Output Error",
                                                        "", true, false},
                                           ResetFailure{"release_times_out_on_the_bus", 0,
                                                        [](SimAdapter& a, SimUsbIo&) { a.TimeOutRequest(0); },
                                                        "Reset request failed. Error code 0xFFFFFFF9: "
                                                        "Operation timed out",
                                                        "", true, false},
                                           // The chip went with the release, the answer says so or the bus
                                           // does, and came back as its firmware's device.
                                           ResetFailure{"release_answered_no_device_then_the_firmware_came",
                                                        0, LeavesWith(UsbStatus::NoDevice, FirmwareDevice),
                                                        nullptr, "", false, true},
                                           ResetFailure{
                                               "release_stalled_as_the_chip_left_then_the_firmware_came", 0,
                                               LeavesWith(UsbStatus::Pipe, FirmwareDevice), nullptr, "", true,
                                               true},
                                           ResetFailure{
                                               "release_bus_error_as_the_chip_left_then_the_firmware_came", 0,
                                               LeavesWith(UsbStatus::Io, FirmwareDevice), nullptr, "", true,
                                               true},
                                           // It went, and nothing but the loader came in its place.
                                           ResetFailure{"release_answered_no_device_then_nothing_came", 0,
                                                        LeavesWith(UsbStatus::NoDevice, {}),
                                                        "Reset request failed. Error code 0xFFFFFFFC: No "
                                                        "such device (it may hav",
                                                        LeftBeforeStart, false, true},
                                           ResetFailure{
                                               "release_stalled_as_the_chip_left_then_nothing_came", 0,
                                               LeavesWith(UsbStatus::Pipe, {}),
                                               "Reset request failed. Error code 0xFFFFFFF7: Pipe error",
                                               LeftBeforeStart, true, true},
                                           ResetFailure{
                                               "release_answered_no_device_then_the_loader_came_back", 0,
                                               LeavesWith(UsbStatus::NoDevice,
                                                          vemo::DeviceSeen{0x0547, 0x2131, "", ""}),
                                               "Reset request failed. Error code 0xFFFFFFFC: No such device "
                                               "(it may hav",
                                               LeftBeforeStart, false, true},
                                           ResetFailure{
                                               "release_answered_no_device_then_another_loader_came", 0,
                                               LeavesWith(UsbStatus::NoDevice, vemo::DeviceSeen{0x0547,
                                                                                                0x2235,
                                                                                                "", ""}),
                                               "Reset request failed. Error code 0xFFFFFFFC: No such device "
                                               "(it may hav",
                                               LeftBeforeStart, false, true},
                                           // Pulled out before the release reached it: the 8051 never ran.
                                           ResetFailure{"release_after_unplug", 0,
                                                        [](SimAdapter& a, SimUsbIo& io) {
                                                            // With the chip gone before the request, the release
                                                            // starts nothing and CpuStarts stays 0.
                                                            a.Present = false;
                                                            // The device is ready to appear, yet WaitForReturn
                                                            // gives it only after a CPU start. If it came
                                                            // regardless, this case would wrongly pass as a
                                                            // successful release.
                                                            io.AfterCpuStart = FirmwareDevice;
                                                        },
                                                        "Reset request failed. Error code 0xFFFFFFFC: No "
                                                        "such device (it may hav",
                                                        LeftBeforeStart, false, true}),
                         [](const ::testing::TestParamInfo<ResetFailure>& info) {
                             return std::string(info.param.name);
                         });

// The pause of 70 ms belongs to the call as a whole and not to a line, so it comes even when there
// is nothing to send.
TEST_F(Link, WriteLinesOnAnEmptyBufferOnlyPauses) {
    link.Connect(0);
    link.WriteLines(buffer);
    EXPECT_TRUE(adapter.Log.empty());
    EXPECT_EQ(pauses, std::vector<int>{70});
}

// Only the low 16 bits fit into the request's Value: 0x12345 goes to 0x2345 and 0x1FFFF to 0xFFFF.
// Three lines still make one pause, after the last of them.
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
    EXPECT_EQ(adapter.Log.DataAt(0), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(adapter.Log[1].Value, 0x2345);
    EXPECT_EQ(adapter.Log[2].Value, 0xFFFF);
    EXPECT_EQ(adapter.Memory[0x2345], 4);
    EXPECT_EQ(pauses, std::vector<int>{70});
}

// With no untouched line to end the walk, the loop has to stop at LineCount by itself.
TEST_F(Link, WriteLinesOnAFullBufferSendsEveryLineAndStops) {
    for (std::size_t i = 0; i < TovoHex::LineCount; ++i)
        SetLine(i, static_cast<std::int32_t>(i), {static_cast<std::uint8_t>(i)});
    link.Connect(0);
    link.WriteLines(buffer);
    ASSERT_EQ(adapter.Log.size(), TovoHex::LineCount);
    // The address is the line's index, and the low 16 bits of the last index are 0xFFFF. Its data
    // byte is the same index cut to 8 bits, hence 0xFF in the memory.
    EXPECT_EQ(adapter.Log.back().Value, 0xFFFF);
    EXPECT_EQ(adapter.Memory[0xFFFF], 0xFF);
    EXPECT_EQ(pauses.size(), 1u);
}

TEST_F(Link, WriteLinesStopsAtTheFirstRefusedLineWithoutPause) {
    SetLine(0, 0x1800, {1});
    SetLine(1, 0x1810, {2});
    SetLine(2, 0x1820, {3});
    // Positions count from 0, so this hits the second line; connecting has added no request before
    // it.
    adapter.FailRequest(1, UsbStatus::Pipe);
    link.Connect(0);
    EXPECT_THAT([&] { link.WriteLines(buffer); },
                ThrowsReason<EUsbUploadFail>(
                    Reason::Transfer, "Parameter set upload failed... Error code 0xFFFFFFF7: Pipe error"));
    // The refused request is logged as well, which makes two entries: the first line and the
    // refused one. The third line isn't sent.
    EXPECT_EQ(adapter.Log.size(), 2u);
    EXPECT_EQ(adapter.Memory[0x1800], 1);
    // A refused write changes nothing in the memory, while the line before it stays written: there
    // is no undoing of a partial upload.
    EXPECT_EQ(adapter.Memory[0x1810], 0);
    EXPECT_TRUE(pauses.empty());
    EXPECT_TRUE(link.Connected);
}

TEST_F(Link, ConnectByNameOpensTheAdapterAtThatPort) {
    // The last part of a sysfs path is the port name, so this is the same as connecting to "1-1".
    link.Connect(*vemo::ParseDeviceName("/sys/bus/usb/devices/1-1"));
    EXPECT_TRUE(link.Connected);
    EXPECT_EQ(io.OpenedAdapter().Port, "1-1");
    link.Disconnect();
    EXPECT_THROW(link.Connect(*vemo::ParseDeviceName("1-2")), EUsb);
    EXPECT_FALSE(link.Connected);
    // The failed attempt on port 1-2 doesn't count as an open.
    EXPECT_EQ(io.Opens, 1);
}

TEST_F(Link, VerifyLinesReadsEachLineBackAtItsAddress) {
    SetLine(0, 0x1700, {1, 2, 3});
    // Read back at 0x1710, the same low 16 bits that WriteLines used; comparing at another address
    // would report a fault where there is none.
    SetLine(1, 0x11710, {4});
    link.Connect(0);
    link.WriteLines(buffer);
    link.VerifyLines(buffer);

    ASSERT_EQ(adapter.Log.size(), 4u);
    // The reads expected after the two writes, which take positions 0 and 1 of the log.
    const struct {
        std::uint16_t value;
        std::uint16_t length;
    } reads[] = {{0x1700, 3}, {0x1710, 1}};
    for (std::size_t i = 0; i < 2; ++i) {
        const vemo::UsbRequest& r = adapter.Log[2 + i];
        // The same vendor request as for writing, with the direction bit 0x80 set: 0x40 becomes
        // 0xC0 and the data comes from the device.
        EXPECT_EQ(r.RequestType, 0xC0) << i;
        EXPECT_EQ(r.Request, 0xA0) << i;
        EXPECT_EQ(r.Value, reads[i].value) << i;
        EXPECT_EQ(r.Index, 0) << i;
        EXPECT_EQ(r.Length, reads[i].length) << i;
        EXPECT_EQ(r.Status, UsbStatus::Ok) << i;
    }
    EXPECT_EQ(pauses, std::vector<int>{70}) << "reading back adds no pause";
}

// One fault between writing and reading back, with the failure it must cause and the point at
// which the reading stops.
struct VerifyFault {
    const char* name;
    // Runs after the three lines are written, so changing the memory here looks like a write that
    // got lost. The reads take the request positions from 3 on.
    std::function<void(SimAdapter&)> arrange;
    Reason why;
    const char* message;
    // Three writes plus the reads up to and including the faulty one: 4 when the first read shows
    // it, 5 when the second does.
    std::size_t requests; // the log length when it stops
};

void PrintTo(const VerifyFault& c, std::ostream* os) {
    *os << c.name;
}

class LinkVerify : public LinkFixture, public ::testing::WithParamInterface<VerifyFault> {};

// Three lines written, then read back: the first fault stops the reading.
TEST_P(LinkVerify, StopsAtTheFirstFault) {
    const VerifyFault& c = GetParam();
    SetLine(0, 0x1A20, {0x10, 0x11});
    // The fault message names the address of the wrong byte and not that of its line: the 0x80
    // lies at 0x1A30 + 1 = 0x1A31.
    SetLine(1, 0x1A30, {0x7F, 0x80, 0x81, 0x82});
    SetLine(2, 0x1A40, {0x20});
    link.Connect(0);
    link.WriteLines(buffer);
    c.arrange(adapter);
    EXPECT_THAT([&] { link.VerifyLines(buffer); }, ThrowsReason<EUsb>(c.why, std::string(c.message)));
    EXPECT_EQ(adapter.Log.size(), c.requests);
    EXPECT_TRUE(link.Connected);
}

// Reason::Verify stands for bytes that came back different, Reason::Transfer for a read that
// didn't go through. The case with the running CPU sets CPUCS straight in the memory, so it adds
// no request to the log and the very next read is the fourth.
INSTANTIATE_TEST_SUITE_P(
    Faults, LinkVerify,
    ::testing::Values(
        // The first of two wrong bytes in the line is the one reported.
        VerifyFault{"wrong_byte",
                    [](SimAdapter& a) {
                        a.CorruptReadAt(0x1A31, 0x00);
                        a.CorruptReadAt(0x1A32, 0x00);
                    },
                    Reason::Verify, "Verify failed at 0x1A31: wrote 0x80, read 0x00", 5},
        VerifyFault{"lost_write", [](SimAdapter& a) { a.Memory[0x1A20] = 0xFF; }, Reason::Verify,
                    "Verify failed at 0x1A20: wrote 0x10, read 0xFF", 4},
        VerifyFault{"read_refused", [](SimAdapter& a) { a.FailRequest(4, UsbStatus::Pipe); },
                    Reason::Transfer, "Verify read failed... Error code 0xFFFFFFF7: Pipe error", 5},
        VerifyFault{"short_read", [](SimAdapter& a) { a.FailRequest(3, UsbStatus::Io); }, Reason::Transfer,
                    "Verify read failed... Error code 0xFFFFFFFF: Input/Output Error", 4},
        // The load request is only served while the 8051 is held.
        VerifyFault{"cpu_running", [](SimAdapter& a) { a.Memory[AdapterMap::Cpucs] = 0; }, Reason::Transfer,
                    "Verify read failed... Error code 0xFFFFFFF7: Pipe error", 4}),
    [](const ::testing::TestParamInfo<VerifyFault>& info) { return std::string(info.param.name); });

// Builds a record without parsing text, so no line number is set. The count is cut to 8 bits, and
// the data has to fit the record's fixed array, as nothing here checks it.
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
    // The second record replaces the 3 at 0x0102 by 9. The third ends exactly at 0xFFFF, the last
    // address there is.
    firmware.Records = {Record(0x0100, {1, 2, 3, 4}), Record(0x0102, {9}), Record(0xFFFE, {5, 6})};
    link.Connect(0);
    link.WriteFirmware(firmware);
    // The expected bytes are those left after the whole image is laid down. Comparing the first
    // record with its own data would fail here, with 3 wanted and 9 read.
    link.VerifyFirmware(firmware);
    // Three writes, then one read for each record in the same order.
    ASSERT_EQ(adapter.Log.size(), 6u);
    EXPECT_EQ(adapter.Log[3].Value, 0x0100);
    EXPECT_EQ(adapter.Log.DataAt(3), (std::vector<std::uint8_t>{1, 2, 9, 4}));
    EXPECT_EQ(adapter.Log[5].Value, 0xFFFE);
    // Writing and checking don't pause by themselves; the pauses of an upload are made by
    // UploadFirmware.
    EXPECT_TRUE(pauses.empty());

    adapter.CorruptReadAt(0x0102, 3); // the overwritten byte as the first record had it
    EXPECT_THAT([&] { link.VerifyFirmware(firmware); },
                ThrowsReason<EUsb>(Reason::Verify, "Verify failed at 0x0102: wrote 0x09, read 0x03"));
}

// The steps in one call, as the window's run had them.
TEST_F(Link, UploadFirmwareHoldsWritesPausesReleasesPauses) {
    testfiles::TempDir dir;
    // An empty choice stands for vemo2.hex, so this is the file that the upload below looks for in
    // the given folder.
    dir.Write("vemo2.hex", testfiles::DataRecord(0x0000, {0x02, 0x00, 0x10}) + "\n" +
                               testfiles::DataRecord(0x0010, {0x80, 0xFE}) + "\n" + testfiles::EndRecord +
                               "\n");
    std::vector<std::size_t> pauseAt;
    // Replaces the fixture's pause function. Noting the log's length at the moment of a pause
    // shows between which requests it falls.
    link.Sleep = [&](int) { pauseAt.push_back(adapter.Log.size()); };
    link.Connect(0);
    link.UploadFirmware("", {dir.Path});

    ASSERT_EQ(adapter.Log.size(), 4u);
    EXPECT_EQ(adapter.Log[0].Value, AdapterMap::Cpucs);
    EXPECT_EQ(adapter.Log.DataAt(0), std::vector<std::uint8_t>{1});
    EXPECT_EQ(adapter.Log[1].Value, 0x0000);
    EXPECT_EQ(adapter.Log[2].Value, 0x0010);
    EXPECT_EQ(adapter.Log.DataAt(2), (std::vector<std::uint8_t>{0x80, 0xFE}));
    EXPECT_EQ(adapter.Log[3].Value, AdapterMap::Cpucs);
    EXPECT_EQ(adapter.Log.DataAt(3), std::vector<std::uint8_t>{0});
    // The first pause comes after the hold and two records (3 requests), so before the release;
    // the second comes after the release.
    EXPECT_EQ(pauseAt, (std::vector<std::size_t>{3, 4}));
    EXPECT_EQ(adapter.CpuStarts, 1);
}

// With verify, the records are read back after they are written and before
// the pause and the release; an image read already is not read again.
TEST_F(Link, UploadFirmwareReadsTheImageBackBeforeTheRelease) {
    TIntelHex image;
    // This text has no end record, and the image is loaded and uploaded all the same.
    image.LoadText(testfiles::DataRecord(0x0000, {0x02, 0x00, 0x10}) + "\n" +
                   testfiles::DataRecord(0x0010, {0x80, 0xFE}) + "\n");
    std::vector<std::size_t> pauseAt;
    link.Sleep = [&](int) { pauseAt.push_back(adapter.Log.size()); };
    link.Connect(0);
    link.UploadFirmware(image, true);

    // The hold, two writes, the two reads that check them, and the release. The reads have to come
    // before the release because the chip refuses to be read while the 8051 runs.
    const struct {
        std::uint8_t requestType;
        std::uint16_t value;
    } expected[] = {{0x40, AdapterMap::Cpucs}, {0x40, 0x0000}, {0x40, 0x0010}, {0xC0, 0x0000}, {0xC0, 0x0010},
                    {0x40, AdapterMap::Cpucs}};
    ASSERT_EQ(adapter.Log.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(adapter.Log[i].RequestType, expected[i].requestType) << "request " << i;
        EXPECT_EQ(adapter.Log[i].Value, expected[i].value) << "request " << i;
    }
    // After the hold, two writes and two reads (5 requests), and again after the release.
    EXPECT_EQ(pauseAt, (std::vector<std::size_t>{5, 6}));
    EXPECT_EQ(adapter.CpuStarts, 1);
}

// A file that cannot be read fails after the hold, before any record.
TEST_F(Link, UploadFirmwareOfAMissingFileSendsOnlyTheHold) {
    // The folder is left empty, so the file for the choice "Sliders" can't be found in it.
    testfiles::TempDir dir;
    link.Connect(0);
    // Naming the choice doesn't read the file yet; if it did, the exception would come before the
    // hold and the log would be empty.
    EXPECT_THROW(link.UploadFirmware(vemo::FirmwareImage::OfChoice("Sliders", {dir.Path}), true),
                 EIntelHexNoFile);
    ASSERT_EQ(adapter.Log.size(), 1u);
    EXPECT_EQ(adapter.Log[0].Value, AdapterMap::Cpucs);
    // The failure leaves the 8051 held: no release is sent for an image that was not written.
    EXPECT_TRUE(adapter.CpuHeld());
    EXPECT_TRUE(pauses.empty());
}

// An image that touches CPUCS, what the chip does then, and how the upload has to end.
struct ImageStartCase {
    const char* name;
    std::vector<std::string> lines; // the image's lines, the end record after them
    bool verify;
    std::function<void(SimAdapter&, SimUsbIo&)> arrange;
    const char* message; // nullptr: the upload succeeds
    // Empty when the failure has no advice of its own and the status's advice is shown to the
    // user.
    std::string advice;
    std::size_t requests; // the log length at the end
    // Counts the start by the image's record. It is 0 in the case where that record holds the 8051
    // and the upload fails before its release.
    int starts = 1;       // how often the 8051 was started
};

void PrintTo(const ImageStartCase& c, std::ostream* os) {
    *os << c.name;
}

class LinkImageStart : public LinkFixture, public ::testing::WithParamInterface<ImageStartCase> {};

// A firmware record that writes 0 to CPUCS starts the 8051 before the image
// is whole; when the chip then goes (with that record, or before the next
// transfer), the failure says that the image did it, and where.
TEST_P(LinkImageStart, AFailureRightAfterTheImageStartedThe8051NamesItsLine) {
    const ImageStartCase& c = GetParam();
    std::string text;
    for (const std::string& line : c.lines)
        text += line + "\n";
    TIntelHex image;
    image.LoadText(text + testfiles::EndRecord + "\n");
    // Arranged before anything is sent, so fault positions count from the hold: 0 is the hold, 1
    // the image's first record, 2 its second.
    c.arrange(adapter, io);
    link.Connect(0);
    if (c.message == nullptr) {
        EXPECT_NO_THROW(link.UploadFirmware(image, c.verify));
    } else {
        EXPECT_THAT([&] { link.UploadFirmware(image, c.verify); },
                    ThrowsReason<EUsbUploadFail>(Reason::Transfer, c.message, HasAdvice(c.advice),
                                                 ShowsItsOwnAdviceOrElseItsStatuses()));
    }
    EXPECT_EQ(adapter.Log.size(), c.requests);
    EXPECT_EQ(adapter.CpuStarts, c.starts);
}

const std::string Boot = testfiles::DataRecord(0x0000, {0x02, 0x00, 0x10});
// Writes 0 to CPUCS (its third byte), within other bytes.
const std::string StartsThe8051 = testfiles::DataRecord(0x7F90, {0xAA, 0xBB, 0x00, 0xCC});
const std::string More = testfiles::DataRecord(0x0010, {0x80});
const std::string EvenMore = testfiles::DataRecord(0x0020, {0x81});
const std::string AtLine2 =
    "the firmware image writes CPUCS 0x7F92 at line 2 and started the 8051 itself: take "
    "that record out of the image, then unplug the adapter, plug it in and run again";

// The record that starts the 8051 is still answered as good, and the chip is missing from the next
// request on. With DropOffAtCpuStart that record itself fails.
void GoesAway(SimAdapter& a, SimUsbIo&) {
    a.OnCpuStart = [](SimAdapter& chip) { chip.Present = false; };
}

// The request counts show where an upload stops: 3 is the hold, Boot and the starting record, 4
// adds the next transfer. While the 8051 runs the simulated chip still takes writes but refuses
// reads, which is why the read-back fails with no fault arranged. The advice blames the image when
// the starting record or the transfer right after it fails; once a later record has gone through,
// it no longer does.
INSTANTIATE_TEST_SUITE_P(
    Records, LinkImageStart,
    ::testing::Values(
        ImageStartCase{"the_chip_goes_with_that_record",
                       {Boot, StartsThe8051, More},
                       false,
                       [](SimAdapter& a, SimUsbIo&) { a.DropOffAtCpuStart(UsbStatus::NoDevice); },
                       "Firmware upload failed. Error code 0xFFFFFFFC: No such device (it may hav",
                       AtLine2,
                       3},
        ImageStartCase{"the_next_record_finds_it_gone",
                       {Boot, StartsThe8051, More},
                       false,
                       GoesAway,
                       "Firmware upload failed. Error code 0xFFFFFFFC: No such device (it may hav",
                       AtLine2,
                       4},
        ImageStartCase{"the_read_back_right_after_is_refused",
                       {Boot, StartsThe8051},
                       true,
                       [](SimAdapter&, SimUsbIo&) {},
                       "Verify read failed... Error code 0xFFFFFFF7: Pipe error",
                       AtLine2,
                       4},
        // Left for good: the release finds no chip, and nothing comes.
        ImageStartCase{"the_release_right_after_finds_it_gone",
                       {Boot, StartsThe8051},
                       false,
                       GoesAway,
                       "Reset request failed. Error code 0xFFFFFFFC: No such device (it may hav",
                       AtLine2,
                       4},
        // The image's firmware came up in its place: done all the same.
        ImageStartCase{"the_release_right_after_finds_its_firmware",
                       {Boot, StartsThe8051},
                       false,
                       [](SimAdapter& a, SimUsbIo& io) {
                           GoesAway(a, io);
                           // The image's own record has already counted a CPU start, so this
                           // device appears at the port although the release finds no chip, and
                           // the upload counts as done.
                           io.AfterCpuStart = vemo::DeviceSeen{0x0547, 0x1002, "VEMO Joystick", ""};
                       },
                       nullptr,
                       "",
                       4},
        // Two transfers went through after it: the failure is the adapter's own.
        ImageStartCase{"a_failure_later_is_not_put_down_to_it",
                       {Boot, StartsThe8051, More, EvenMore},
                       false,
                       [](SimAdapter& a, SimUsbIo&) { a.FailRequest(4, UsbStatus::Io); },
                       "Firmware upload failed. Error code 0xFFFFFFFF: Input/Output Error",
                       "",
                       5},
        // A record that sets bit 0 holds the 8051: the next failure is the adapter's.
        ImageStartCase{"a_record_that_holds_it",
                       {Boot, testfiles::DataRecord(0x7F92, {0x01}), More},
                       false,
                       [](SimAdapter& a, SimUsbIo&) { a.FailRequest(3, UsbStatus::Pipe); },
                       "Firmware upload failed. Error code 0xFFFFFFF7: Pipe error",
                       "",
                       4,
                       0}),
    [](const ::testing::TestParamInfo<ImageStartCase>& info) { return std::string(info.param.name); });

// A record made by hand has no line: the advice counts the records instead.
TEST_F(Link, ARecordMadeByHandThatStartsThe8051IsNamedByItsPosition) {
    TIntelHex image;
    // The record at index 1 is called "record 2" in the advice, as the count starts at 1.
    image.Records = {Record(0x0000, {0x02}), Record(0x7F92, {0x00})};
    adapter.DropOffAtCpuStart(UsbStatus::Pipe);
    link.Connect(0);
    EXPECT_THAT([&] { link.WriteFirmware(image); },
                ThrowsReason<EUsbUploadFail>(Reason::Transfer, ::testing::_,
                                             HasAdvice(StartsWith("the firmware image writes CPUCS 0x7F92 in "
                                                                  "record 2 and started the 8051 itself"))));
}

// Describes every status with a text far longer than the status text allows.
struct VerboseIo : SimUsbIo {
    using SimUsbIo::SimUsbIo;
    // StatusText takes its words from the backend, so 80 characters here are sure to reach the
    // limit of 49.
    std::string Describe(UsbStatus) const override { return std::string(80, 'x'); }
};

// "Error code 0x", eight hex digits, a colon and a space take 23 characters, which leaves 26 for
// the description: "No such device (it may hav" is exactly that long.
TEST(LinkStatusText, HasTheFixedFormAndIsCutAt49Characters) {
    SimAdapter adapter;
    SimUsbIo io(adapter);
    TUsb link(io, nullptr);
    EXPECT_EQ(link.StatusText(UsbStatus::Ok), "Error code 0x00000000: Success");
    EXPECT_EQ(link.StatusText(UsbStatus::Timeout), "Error code 0xFFFFFFF9: Operation timed out");
    // This number is not a named status, so the check covers the 22 characters up to the colon:
    // eight digits in capitals. The words that follow are left open.
    EXPECT_EQ(link.StatusText(static_cast<UsbStatus>(0x1234abcd)).substr(0, 22), "Error code 0x1234ABCD:");
    EXPECT_EQ(link.StatusText(UsbStatus::NoDevice), "Error code 0xFFFFFFFC: No such device (it may hav");

    VerboseIo verbose(adapter);
    TUsb verboseLink(verbose, nullptr);
    EXPECT_EQ(verboseLink.StatusText(UsbStatus::Io), "Error code 0xFFFFFFFF: " + std::string(49 - 23, 'x'));
}

// Letter case and trailing spaces count: "sliders" and "Sliders " are not the choice "Sliders".
// Text that matches neither special choice gets vemo2.hex and no error.
TEST(LinkFirmwareChoice, PicksTheFileByExactText) {
    const struct {
        const char* choice;
        const char* file;
    } cases[] = {
        {"Sliders", "vemo2_1.hex"}, {"2nd Joystick", "vemo2_2.hex"}, {"sliders", "vemo2.hex"},
        {"Sliders ", "vemo2.hex"},  {"2nd joystick", "vemo2.hex"},   {"", "vemo2.hex"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vemo::FirmwareFileName(c.choice), c.file) << '"' << c.choice << '"';
}

// The simulated chip itself.

TEST(SimAdapter, PowersUpHeldInResetWithClearMemory) {
    SimAdapter adapter;
    EXPECT_TRUE(adapter.CpuHeld());
    // Bit 0 of CPUCS is what holds the 8051, so a held chip reads 1 here while the rest checked
    // below is 0.
    EXPECT_EQ(adapter.Memory[AdapterMap::Cpucs], 1);
    EXPECT_EQ(adapter.Memory[0], 0);
    EXPECT_EQ(adapter.Memory[0xFFFF], 0);
}

// A write has to be the vendor request 0xA0 to the device and has to end by 0xFFFF. One byte at
// 0xFFFF just fits; two would reach 0x10000 and are refused as a whole.
TEST(SimAdapter, RefusesWhatTheChipWouldStall) {
    const std::uint8_t data[2] = {0xAA, 0xBB};
    const struct {
        const char* name;
        std::uint8_t requestType;
        std::uint8_t request;
        std::uint16_t value;
        std::uint16_t length;
        UsbStatus status;
    } cases[] = {
        {"last byte", 0x40, 0xA0, 0xFFFF, 1, UsbStatus::Ok},
        {"past 0xFFFF", 0x40, 0xA0, 0xFFFF, 2, UsbStatus::Pipe},
        {"other request", 0x40, 0xA3, 0x0100, 2, UsbStatus::Pipe},
        {"class request", 0x21, 0xA0, 0x0100, 2, UsbStatus::Pipe},
        {"interface recipient", 0x41, 0xA0, 0x0100, 2, UsbStatus::Pipe},
    };
    for (const auto& c : cases) {
        // A new adapter for each case, so that the memory is clear and the log holds this one
        // request.
        SimAdapter adapter;
        EXPECT_EQ(adapter.Handle(c.requestType, c.request, c.value, 0, data, c.length), c.status) << c.name;
        const bool applied = c.status == UsbStatus::Ok;
        // The first data byte shows whether the write took effect; a refused one leaves the 0 from
        // power-up.
        EXPECT_EQ(adapter.Memory[c.value], applied ? 0xAA : 0) << c.name;
        EXPECT_EQ(adapter.Memory[0], 0) << c.name << ": a write must not wrap";
        ASSERT_EQ(adapter.Log.size(), 1u);
        EXPECT_EQ(adapter.Log[0].Status, c.status);
    }
}

TEST(SimAdapter, FaultsHitTheirRequestPositionOnly) {
    const std::uint8_t one = 1;
    SimAdapter adapter;
    adapter.FailRequest(1, UsbStatus::Io);
    adapter.TimeOutRequest(2);
    // Position 3 is still answered, and the chip is gone from position 4 on.
    adapter.DisappearAfter(3);
    std::vector<UsbStatus> statuses;
    for (std::uint16_t i = 0; i < 5; ++i)
        statuses.push_back(adapter.Handle(0x40, 0xA0, i, 0, &one, 1));
    EXPECT_EQ(statuses, (std::vector<UsbStatus>{UsbStatus::Ok, UsbStatus::Io, UsbStatus::Timeout,
                                                UsbStatus::Ok, UsbStatus::NoDevice}));
    // Request i writes a 1 to address i, so the memory shows which requests took effect: 0 and 3.
    // The failed, the timed out and the missed one left nothing.
    EXPECT_EQ((std::vector<int>(adapter.Memory.begin(), adapter.Memory.begin() + 5)),
              (std::vector<int>{1, 0, 0, 1, 0}));
    ASSERT_EQ(adapter.Log.size(), 5u);
    EXPECT_EQ(adapter.Log[4].Status, UsbStatus::NoDevice);

    SimUsbIo io(adapter);
    // Opening finds the chip gone as well, not just the requests.
    EXPECT_EQ(io.Open(0), UsbStatus::NoDevice);
}

TEST(SimAdapter, ReportsEachReleaseOfTheReset) {
    SimAdapter adapter;
    int starts = 0;
    // The callback runs after the new CPUCS value is in place, so the 8051 already counts as
    // running inside it.
    adapter.OnCpuStart = [&](SimAdapter& a) {
        EXPECT_FALSE(a.CpuHeld());
        ++starts;
    };
    const std::uint8_t hold = 1, release = 0;
    adapter.Handle(0x40, 0xA0, AdapterMap::Cpucs, 0, &release, 1);
    adapter.Handle(0x40, 0xA0, AdapterMap::Cpucs, 0, &release, 1); // already running
    adapter.Handle(0x40, 0xA0, AdapterMap::Cpucs, 0, &hold, 1);
    // Three requests are in the log by now, so position 3 is the release that follows. Being
    // refused, it leaves the 8051 held, and the release after it counts as the second start.
    adapter.FailRequest(3, UsbStatus::Pipe);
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
    // Without an open device the backend answers by itself and the adapter sees nothing; the one
    // log entry at the end is from the request made while it was open.
    EXPECT_EQ(io.ControlOut(0x40, 0xA0, 0, 0, &one, 1), UsbStatus::NoDevice);
    EXPECT_EQ(io.Open(1), UsbStatus::NoDevice);
    EXPECT_EQ(io.Open(0), UsbStatus::Ok);
    // Opening what is already open succeeds without counting again, and a second Close is likewise
    // passed over: both counters end at 1.
    EXPECT_EQ(io.Open(0), UsbStatus::Ok);
    EXPECT_EQ(io.ControlOut(0x40, 0xA0, 0, 0, &one, 1), UsbStatus::Ok);
    io.Close();
    io.Close();
    EXPECT_EQ(io.Opens, 1);
    EXPECT_EQ(io.Closes, 1);
    EXPECT_EQ(adapter.Log.size(), 1u);
}

} // namespace

namespace {

TEST(SimAdapter, ReadsTheMemoryBackOnlyWhileTheCpuIsHeld) {
    // The filler 0xEE differs from the 0x5A in the memory and from its 0 at power-up, so an
    // untouched buffer can be told from one that was read into.
    std::array<std::uint8_t, 2> read{0xEE, 0xEE};
    const struct {
        const char* name;
        std::uint8_t requestType;
        std::uint8_t request;
        std::uint16_t value;
        std::uint16_t length;
        bool running;
        UsbStatus status;
    } cases[] = {
        {"read", 0xC0, 0xA0, 0x1B00, 2, false, UsbStatus::Ok},
        {"last byte", 0xC0, 0xA0, 0xFFFF, 1, false, UsbStatus::Ok},
        {"past 0xFFFF", 0xC0, 0xA0, 0xFFFF, 2, false, UsbStatus::Pipe},
        {"other request", 0xC0, 0xA3, 0x1B00, 2, false, UsbStatus::Pipe},
        {"interface recipient", 0xC1, 0xA0, 0x1B00, 2, false, UsbStatus::Pipe},
        {"cpu running", 0xC0, 0xA0, 0x1B00, 2, true, UsbStatus::Pipe},
    };
    for (const auto& c : cases) {
        SimAdapter adapter;
        adapter.Memory[c.value] = 0x5A;
        // CPUCS is set straight in the memory and not by a request, so the log holds just the read
        // under test.
        if (c.running)
            adapter.Memory[AdapterMap::Cpucs] = 0;
        // The buffer is shared by the cases, so the bytes of an earlier read have to be wiped
        // first.
        read.fill(0xEE);
        EXPECT_EQ(adapter.HandleIn(c.requestType, c.request, c.value, 0, read.data(), c.length), c.status)
            << c.name;
        EXPECT_EQ(read[0], c.status == UsbStatus::Ok ? 0x5A : 0xEE)
            << c.name << ": a failed read leaves the buffer";
        ASSERT_EQ(adapter.Log.size(), 1u) << c.name;
        // Length is what was asked for, also when the read fails; the data kept with the entry is
        // what came back, none in that case.
        EXPECT_EQ(adapter.Log[0].Length, c.length) << c.name;
        EXPECT_EQ(adapter.Log.DataAt(0).size(), c.status == UsbStatus::Ok ? c.length : 0u) << c.name;
        EXPECT_EQ(adapter.Log[0].Status, c.status) << c.name;
    }
}

TEST(SimAdapter, CorruptsOnlyTheReadOfItsByte) {
    SimAdapter adapter;
    adapter.Memory[0x1A3F] = 0x80;
    adapter.CorruptReadAt(0x1A3F, 0x00);
    std::array<std::uint8_t, 3> read{};
    // The read starts one byte below the corrupted address, so the fault has to land on the middle
    // byte and leave its neighbours as they are.
    ASSERT_EQ(adapter.HandleIn(0xC0, 0xA0, 0x1A3E, 0, read.data(), 3), UsbStatus::Ok);
    EXPECT_EQ(read, (std::array<std::uint8_t, 3>{0, 0x00, 0}));
    // The log keeps what the host was given, not what the memory holds.
    EXPECT_EQ(adapter.Log.DataAt(0), (std::vector<std::uint8_t>{0, 0x00, 0}));
    EXPECT_EQ(adapter.Memory[0x1A3F], 0x80) << "the memory keeps what was written";
}

TEST(SimAdapter, WithoutKeepDataLogsEverythingButTheDataStages) {
    SimAdapter adapter;
    // Set before the first request, so no entry in this log has data kept with it.
    adapter.Log.KeepData = false;
    adapter.CorruptReadAt(0x0101, 0x77);
    const std::uint8_t written[3] = {1, 2, 3};
    std::array<std::uint8_t, 3> read{};
    ASSERT_EQ(adapter.Handle(0x40, 0xA0, 0x0100, 0, written, 3), UsbStatus::Ok);
    ASSERT_EQ(adapter.HandleIn(0xC0, 0xA0, 0x0100, 0, read.data(), 3), UsbStatus::Ok);
    EXPECT_EQ(adapter.Handle(0x40, 0xA3, 0x0100, 0, written, 3), UsbStatus::Pipe);
    EXPECT_EQ(read, (std::array<std::uint8_t, 3>{1, 0x77, 3})) << "reads answer as with the data kept";
    EXPECT_EQ(adapter.Memory[0x0101], 2);
    ASSERT_EQ(adapter.Log.size(), 3u);
    // Length still tells how long the transfer was, while Size, the bytes kept in the log, is 0.
    // That goes for the write, the read and the refused request alike.
    for (const vemo::UsbRequest& request : adapter.Log) {
        EXPECT_EQ(request.Value, 0x0100);
        EXPECT_EQ(request.Length, 3);
        EXPECT_EQ(request.Size, 0u);
    }
    EXPECT_EQ(adapter.Log[1].RequestType, 0xC0);
    EXPECT_EQ(adapter.Log[2].Status, UsbStatus::Pipe);
}

TEST(SimAdapter, DropsOffTheBusWhenTheReleaseStartsTheCpu) {
    SimAdapter adapter;
    bool started = false;
    // Notes whether the chip was still on the bus while the callback ran, which fixes the order of
    // the two steps.
    adapter.OnCpuStart = [&](SimAdapter& a) { started = a.Present; };
    adapter.DropOffAtCpuStart(UsbStatus::NoDevice);
    const std::uint8_t hold = 1, release = 0;
    EXPECT_EQ(adapter.Handle(0x40, 0xA0, AdapterMap::Cpucs, 0, &hold, 1), UsbStatus::Ok)
        << "a hold stays on the bus";
    // The answer is a failure although the release took effect: the 8051 runs and its start is
    // counted. This is the state in which the link has to look for the firmware's device.
    EXPECT_EQ(adapter.Handle(0x40, 0xA0, AdapterMap::Cpucs, 0, &release, 1), UsbStatus::NoDevice);
    EXPECT_TRUE(started) << "OnCpuStart runs before the chip leaves";
    EXPECT_EQ(adapter.CpuStarts, 1);
    EXPECT_FALSE(adapter.CpuHeld());
    EXPECT_FALSE(adapter.Present);
    EXPECT_EQ(adapter.Handle(0x40, 0xA0, 0, 0, &hold, 1), UsbStatus::NoDevice);
}

TEST(SimUsbIo, ListsAndOpensItsAdapterByName) {
    SimAdapter adapter;
    SimUsbIo io(adapter);
    // Info describes the one simulated adapter; List reports it, and names are matched against it.
    io.Info.Port = "3-1.4";
    io.Info.Bus = 3;
    io.Info.Address = 7;

    ASSERT_EQ(io.List().size(), 1u);
    EXPECT_EQ(io.List()[0].Port, "3-1.4");
    EXPECT_EQ(io.OpenedAdapter().Port, "");
    EXPECT_EQ(io.OpenedAdapter().Port, "");

    // The adapter can be named by port, by sysfs path or by its usbfs node, where 003/007 stands
    // for bus 3 and address 7. "3-1" is the hub port above it and must not match as the beginning
    // of "3-1.4".
    const struct {
        const char* device;
        UsbStatus status;
    } cases[] = {
        {"3-1.4", UsbStatus::Ok},
        {"/sys/bus/usb/devices/3-1.4", UsbStatus::Ok},
        {"/dev/bus/usb/003/007", UsbStatus::Ok},
        {"3-1", UsbStatus::NotFound},
        {"/dev/bus/usb/003/008", UsbStatus::NotFound},
        {"usb3", UsbStatus::InvalidParam}, // no name: nothing reaches OpenPort
    };
    for (const auto& c : cases) {
        const std::optional<vemo::DeviceName> name = vemo::ParseDeviceName(c.device);
        // In this table InvalidParam marks a name that ParseDeviceName turns down, so there is
        // nothing to open.
        if (c.status == UsbStatus::InvalidParam) {
            EXPECT_FALSE(name) << c.device;
            continue;
        }
        ASSERT_TRUE(name) << c.device;
        EXPECT_EQ(io.OpenPort(*name), c.status) << c.device;
        EXPECT_EQ(io.OpenedAdapter().Port, c.status == UsbStatus::Ok ? "3-1.4" : "") << c.device;
        // Each case has to start with nothing open, or the port of an earlier one would still be
        // reported when the next name isn't found.
        io.Close();
    }

    // An absent adapter drops out of the list, and looking for it by name gives NotFound, where
    // opening by index gives NoDevice.
    adapter.Present = false;
    EXPECT_TRUE(io.List().empty());
    EXPECT_EQ(io.OpenPort(*vemo::ParseDeviceName("3-1.4")), UsbStatus::NotFound);
    adapter.Present = true;
    // An adapter that may not be used is still listed, with the reason in its entry; the refusal
    // comes on opening, by index and by name.
    io.Info.Access = UsbStatus::Access;
    EXPECT_EQ(io.List()[0].Access, UsbStatus::Access);
    EXPECT_EQ(io.Open(0), UsbStatus::Access);
    EXPECT_EQ(io.OpenPort(*vemo::ParseDeviceName("3-1.4")), UsbStatus::Access);
    // The three names in the table that matched; the refused attempts don't count.
    EXPECT_EQ(io.Opens, 3);
}

TEST(SimUsbIo, ControlInReachesTheAdapterOnlyWhenOpen) {
    SimAdapter adapter;
    SimUsbIo io(adapter);
    adapter.Memory[0x0200] = 0x42;
    std::uint8_t byte = 0;
    // The closed backend answers by itself, and the empty log shows that the read didn't reach the
    // adapter.
    EXPECT_EQ(io.ControlIn(0xC0, 0xA0, 0x0200, 0, &byte, 1), UsbStatus::NoDevice);
    EXPECT_TRUE(adapter.Log.empty());
    ASSERT_EQ(io.Open(0), UsbStatus::Ok);
    EXPECT_EQ(io.ControlIn(0xC0, 0xA0, 0x0200, 0, &byte, 1), UsbStatus::Ok);
    EXPECT_EQ(byte, 0x42);
}

TEST(SimUsbIo, WaitForReturnGivesWhatAppearsOnceTheFirmwareRuns) {
    SimAdapter adapter;
    SimUsbIo io(adapter);
    EXPECT_FALSE(io.WaitForReturn("1-1", std::chrono::seconds(1))) << "nothing set to appear";
    io.AfterCpuStart = vemo::DeviceSeen{0x0547, 0x1002, "VEMO Joystick", ""};
    EXPECT_FALSE(io.WaitForReturn("1-1", std::chrono::seconds(2))) << "the 8051 is still held";
    // Set by hand in place of a release. WaitForReturn goes by this counter when it decides
    // whether the firmware's device is there.
    adapter.CpuStarts = 1;
    EXPECT_FALSE(io.WaitForReturn("1-2", std::chrono::seconds(3))) << "another port";
    const std::optional<vemo::DeviceSeen> seen = io.WaitForReturn("1-1", std::chrono::seconds(4));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->Product, 0x1002);
    EXPECT_EQ(seen->ProductName, "VEMO Joystick");
    EXPECT_EQ(seen->Port, "1-1");
    // Waits that found nothing are noted too. The four timeouts differ, so the entries can be told
    // apart.
    ASSERT_EQ(io.Waits.size(), 4u);
    EXPECT_EQ(io.Waits[2].Port, "1-2");
    EXPECT_EQ(io.Waits[3].Timeout, std::chrono::seconds(4));
}

// A device name as a user may type it and what it is read as; no value means that it has to be
// turned down.
struct NameCase {
    const char* name;
    const char* device;
    std::optional<vemo::DeviceName> parsed;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class DeviceNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(DeviceNames, AreReadAsPortOrUsbfsNode) {
    const NameCase& c = GetParam();
    const std::optional<vemo::DeviceName> parsed = vemo::ParseDeviceName(c.device);
    // Stops unless both sides have a value or both have none, so the expected one can be
    // dereferenced below without another check.
    ASSERT_EQ(parsed.has_value(), c.parsed.has_value());
    if (parsed) {
        EXPECT_EQ(parsed->Port, c.parsed->Port);
        EXPECT_EQ(parsed->Bus, c.parsed->Bus);
        EXPECT_EQ(parsed->Address, c.parsed->Address);
        // Compared with the input and not with the expected value, whose Text the table leaves
        // empty.
        EXPECT_EQ(parsed->Text, c.device) << "the name as it was given";
    }
}

// The expected result for a name that gives a port: bus and address stay 0, as they are filled
// from a usbfs node alone.
vemo::DeviceName Port(const char* port) {
    return {port, 0, 0, ""};
}

// A sysfs path is taken by its last part, with or without a slash at the end. The folder numbers
// of a usbfs node are decimal despite their leading zeros: 012 is 12 and not octal 10. A port name
// takes no leading zero, and 0 is valid neither as a port nor as an address. Root hubs,
// interfaces, relative paths and folders other than the known ones are turned down.
INSTANTIATE_TEST_SUITE_P(
    Forms, DeviceNames,
    ::testing::Values(
        NameCase{"root_port", "1-1", Port("1-1")}, NameCase{"behind_hubs", "2-1.4.3", Port("2-1.4.3")},
        NameCase{"sysfs_link", "/sys/bus/usb/devices/1-1.4", Port("1-1.4")},
        NameCase{"sysfs_device", "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.4/", Port("1-1.4")},
        NameCase{"usbfs_node", "/dev/bus/usb/001/012", vemo::DeviceName{"", 1, 12, ""}},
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
