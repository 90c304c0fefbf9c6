/*
 * Runs the whole programming sequence against a simulated adapter and compares the logged USB
 * requests, pauses and link state with a stream built here from the same parameter models. The
 * fixture supplies the parameters, the buffer, the adapter and a temporary folder of firmware
 * files, and its replacement for the pause notes the log length instead of waiting. The plain
 * stream has 74 requests with the four-record firmware: a hold, 67 parameter lines, a second hold,
 * four records and the release. The failure, verify and stop tests name their points by an index
 * into that stream, so a change in its order or length shifts the numbers in their tables too.
 */
#include "programming/Programming.h"

#include "buttons/Buttonctrl.h"
#include "controller/Ctrlctrl.h"
#include "curves/Axisctrl.h"
#include "firmware/IntelHex.h"
#include "hexbuffer/Tovohex.h"
#include "platform/Interrupt.h"
#include "usb/RunProgress.h"
#include "usb/SimAdapter.h"
#include "usb/USB.h"

#include "Environment.h"
#include "FirmwareFiles.h"
#include "ThrowsReason.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using testfiles::DataRecord;
using testfiles::EndRecord;
using testfiles::TempDir;
using ::testing::StartsWith;
using testutil::HasAdvice;
using testutil::HasStatus;
using testutil::ThrowsReason;
using vemo::SimAdapter;
using vemo::SimUsbIo;
using vemo::UsbRequest;
using vemo::UsbStatus;

namespace {

// Address and data of one expected write.
struct Write {
    std::uint16_t address;
    std::vector<std::uint8_t> data;
};

// Records of the "Sliders" firmware, unsorted as a linker may emit them; the
// last one lands inside axis X1's table, which the firmware may overwrite.
const std::vector<Write> SlidersFirmware = {
    {0x0100, testfiles::Bytes(16, 0x40)},
    {0x0000, {0x02, 0x01, 0x00}},
    {0x0110, testfiles::Bytes(5, 0x80)},
    {0x1705, {0xEE}},
};

// Writes the records in the order given, without sorting, and closes with the end record. The
// stream tests rely on this: the file starts with 0x0100 although 0x0000 follows it, and the
// upload is expected in the same order.
std::string HexText(const std::vector<Write>& records) {
    std::string text;
    for (const Write& w : records)
        text += DataRecord(w.address, w.data) + "\n";
    return text + EndRecord + "\n";
}

// Googletest builds a new fixture for each test, so changes to the adapter or the options don't
// carry over from one test to the next. Within one test they do: a loop or a second run has to
// reset what it counts.
struct Run : ::testing::Test {
    vemo::ParameterSet parameters;
    TovoHex buffer;
    SimAdapter adapter;
    // Constructed from the adapter above, so the adapter has to stay declared before it: members
    // are initialized in the order of their declaration.
    SimUsbIo io{adapter};
    TempDir firmware;
    // Log length at each pause: shows where the pauses fall between requests.
    std::vector<std::size_t> pauseAt;
    vemo::ProgrammingOptions options;
    // When set, the run's firmware file instead of the one its choice names.
    std::optional<std::filesystem::path> firmwareFile;

    Run() {
        // The three files begin at different addresses (0x0100, 0x0200, 0x0300), so the first
        // firmware request in the log tells which file a run picked.
        firmware.Write("vemo2_1.hex", HexText(SlidersFirmware));
        firmware.Write("vemo2_2.hex", HexText({{0x0200, {0x22}}}));
        firmware.Write("vemo2.hex", HexText({{0x0300, {0x33}}}));
        // Takes the place of the real wait, which keeps the tests fast. It records how many
        // requests were logged when the pause came, so a value of 17 means the pause fell after
        // request 16. A test that sets its own Sleep leaves pauseAt empty and loses the check for
        // 70 ms.
        options.Sleep = [this](int ms) {
            EXPECT_EQ(ms, 70);
            pauseAt.push_back(adapter.Log.size());
        };
    }

    // Runs with whatever the test has set up in the fixture. When firmwareFile is set it wins and
    // the choice is not used at all; otherwise the choice is looked up in the temporary folder
    // alone.
    vemo::ProgramResult Program(const std::string& choice = "Sliders") {
        return vemo::ProgramAdapter(io, parameters, buffer,
                                    firmwareFile ? vemo::FirmwareImage::AtPath(*firmwareFile)
                                                 : vemo::FirmwareImage::OfChoice(choice, {firmware.Path}),
                                    options);
    }

    // Fills the buffer's first line with something no block holds.
    void MarkBuffer() { buffer[0] = HexLine{3, 0x4242, 0, {9, 9, 9}}; }
};

// Takes the 16 table values from first on, one line of the upload. With first = 48 these are the
// values 48 to 63, which belong at the offsets 0x30 to 0x3F of the axis's table.
std::vector<std::uint8_t> TableBytes(const AxisCtrl& axis, int first) {
    std::vector<std::uint8_t> bytes;
    for (int i = first; i < first + 16; ++i)
        bytes.push_back(static_cast<std::uint8_t>(axis.Value(i)));
    return bytes;
}

// The whole stream a successful run sends, built from the models.
std::vector<Write> ExpectedStream(const vemo::ParameterSet& p, const std::vector<Write>& firmware) {
    std::vector<Write> stream{{0x7F92, {1}}};
    // The order here is the order of sending, by rising address: Y2 comes before X2. The failure
    // and stop tables count on it, for example with Y2 in the requests 33 to 48.
    const std::pair<const AxisCtrl*, std::uint16_t> axes[] = {
        {&p.X1, 0x1700}, {&p.Y1, 0x1800}, {&p.Y2, 0x1900}, {&p.X2, 0x1A00}};
    for (const auto& [axis, base] : axes)
        for (int line = 0; line < 16; ++line)
            stream.push_back({static_cast<std::uint16_t>(base + 16 * line), TableBytes(*axis, 16 * line)});
    std::vector<std::uint8_t> map;
    for (int b = 0; b < 16; ++b)
        map.push_back(static_cast<std::uint8_t>(p.Buttons.GetButton(b)));
    stream.push_back({0x1B00, map});
    stream.push_back(
        {0x1B10, {static_cast<std::uint8_t>(p.Buttons.SFX1), static_cast<std::uint8_t>(p.Buttons.SFX2)}});
    stream.push_back({0x1B20, {static_cast<std::uint8_t>(p.Controller.GetType())}});
    // One hold and 67 parameter lines: 4 x 16 for the axes, two for the button block (map and SFX
    // pair) and one for the controller type. The second hold therefore has index 68 and the first
    // firmware record index 69.
    EXPECT_EQ(stream.size(), 1u + 67u);
    // The reset is held a second time before the firmware, and the 0 written to the same address
    // at the end releases it. Nothing may follow that release.
    stream.push_back({0x7F92, {1}});
    stream.insert(stream.end(), firmware.begin(), firmware.end());
    stream.push_back({0x7F92, {0}});
    return stream;
}

// Compares the log with the expected writes one by one. It suits logs of writes only; the log of a
// verified run also has reads and must go through Writes first.
void ExpectStream(const vemo::RequestLog& log, const std::vector<Write>& expected) {
    // The loop indexes both lists by the log's length, so unequal lengths have to end the
    // comparison here. The assertion leaves only this helper: the calling test goes on with its
    // next line.
    ASSERT_EQ(log.size(), expected.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].RequestType, 0x40) << "request " << i;
        EXPECT_EQ(log[i].Request, 0xA0) << "request " << i;
        EXPECT_EQ(log[i].Index, 0) << "request " << i;
        EXPECT_EQ(log[i].Value, expected[i].address) << "request " << i;
        EXPECT_EQ(log.DataAt(i), expected[i].data) << "request " << i << " at " << std::hex << log[i].Value;
    }
}

TEST_F(Run, DefaultSettingsSendTheWholeStreamInOrder) {
    Program();
    ExpectStream(adapter.Log, ExpectedStream(parameters, SlidersFirmware));

    // After each of the six blocks, then around the release of the reset.
    const std::size_t firmwareEnd = 69 + SlidersFirmware.size();
    // Derived from the block sizes: 1 + 16 = 17, then 33, 49 and 65 for the axes, 67 after the two
    // button lines and 68 after the controller type. There is no pause between the second hold and
    // the first record; the last two stand before and after the release.
    EXPECT_EQ(pauseAt, (std::vector<std::size_t>{17, 33, 49, 65, 67, 68, firmwareEnd, firmwareEnd + 1}));
    EXPECT_EQ(buffer.LinesInUse(), 0u);
    EXPECT_FALSE(adapter.CpuHeld());
    EXPECT_EQ(adapter.CpuStarts, 1);
    EXPECT_FALSE(io.IsOpen);
    EXPECT_EQ(io.Closes, 1);
    // 0x1705 is byte 5 of the first X1 line, so the parameters write it first and the last
    // firmware record replaces it. Sent the other way round, the table value would remain.
    EXPECT_EQ(adapter.Memory[0x1705], 0xEE) << "the firmware is written after the parameters";
}

TEST_F(Run, EachBlockComesFromItsOwnModel) {
    // Each axis gets another kind of curve, so that a table sent from the wrong model or to the
    // wrong address shows up. With the default settings such a mix-up could pass unnoticed if the
    // tables were alike.
    parameters.X1.SetLinear(20, 10);
    parameters.Y1.SetSquare(15, 10);
    parameters.X2.SetDigital(10, 0);
    parameters.Y2.SetLog(50, 10);
    for (int b = 0; b < 16; ++b)
        parameters.Buttons.SetButton(b, 15 - b);
    parameters.Buttons.SetSfx(0, 3);
    parameters.Buttons.SetSfx(1, 4);
    parameters.Controller.SetType(CtrlCtrl::Potis);
    Program();
    ExpectStream(adapter.Log, ExpectedStream(parameters, SlidersFirmware));
    // These two literals don't depend on ExpectedStream. The second SFX value, 4, belongs in the
    // second byte of its pair at 0x1B11, and the Potis type goes out as 2.
    EXPECT_EQ(adapter.Memory[0x1B11], 4);
    EXPECT_EQ(adapter.Memory[0x1B20], 2);
}

TEST_F(Run, FirmwareChoiceNamesTheFile) {
    // The lookup respects case: "sliders" doesn't match "Sliders" and ends at vemo2.hex, as the
    // empty choice does.
    const struct {
        const char* choice;
        std::uint16_t address; // the first record of the file that should go out
    } cases[] = {
        {"Sliders", 0x0100},
        {"2nd Joystick", 0x0200},
        {"sliders", 0x0300},
        {"", 0x0300},
    };
    for (const auto& c : cases) {
        // Brings the simulated adapter back to its start state with an empty log. Index 69 would
        // otherwise still be the first record of the earlier run.
        adapter.PowerUp();
        Program(c.choice);
        ASSERT_GT(adapter.Log.size(), 69u);
        EXPECT_EQ(adapter.Log[69].Value, c.address) << '"' << c.choice << '"';
    }
}

// An image that writes nothing would release the 8051 over whatever the
// memory holds: the run refuses it once the adapter is open, before the hold.
TEST_F(Run, AnImageWithoutDataIsRefusedBeforeAnythingIsSent) {
    for (const testfiles::ImageWithoutData& c : testfiles::ImagesWithoutData()) {
        SCOPED_TRACE(c.Name);
        adapter.PowerUp();
        // The counters belong to the link, not to the adapter, so they are set back separately for
        // each image.
        io.Opens = io.Closes = io.CloseCalls = 0;
        firmware.Write("vemo2.hex", c.Text);
        EXPECT_THAT([&] { Program(""); },
                    ThrowsReason<EIntelHexWrongFormat>(
                        Reason::Firmware, "Firmware file has no valid structure",
                        ::testing::Property("Explanation", &EIntelHex::Explanation, c.Why)));
        EXPECT_EQ(io.Opens, 1) << "the adapter is opened first, so that a missing one is the failure";
        EXPECT_TRUE(adapter.Log.empty()) << "no request beyond the open";
        EXPECT_TRUE(pauseAt.empty());
        // The simulated chip is already held after power-up, so this holds without any request
        // having been sent.
        EXPECT_TRUE(adapter.CpuHeld());
        EXPECT_EQ(adapter.CpuStarts, 0);
        EXPECT_FALSE(io.IsOpen);
        EXPECT_EQ(io.Closes, 1);
    }
}

TEST_F(Run, ASecondRunRepeatsTheWholeStream) {
    Program();
    // A copy, because the adapter's log is cleared and filled again by the second run.
    const vemo::RequestLog first = adapter.Log;
    adapter.Log.clear();
    // Puts a foreign line into the buffer before the second run. If the run didn't discard it, it
    // would change the requests or remain in the buffer at the end.
    MarkBuffer();
    Program();
    ASSERT_EQ(adapter.Log.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(adapter.Log[i].Value, first[i].Value) << "request " << i;
        EXPECT_EQ(adapter.Log.DataAt(i), first.DataAt(i)) << "request " << i;
    }
    // The adapter is not powered up again in between, so the count covers both runs.
    EXPECT_EQ(adapter.CpuStarts, 2);
    EXPECT_EQ(buffer.LinesInUse(), 0u);
}

TEST_F(Run, APressWithoutAdapterSendsNothingAndTheNextOneWorks) {
    adapter.Present = false;
    EXPECT_THROW(Program(), EUsb);
    EXPECT_TRUE(adapter.Log.empty());
    adapter.Present = true;
    Program();
    EXPECT_EQ(adapter.CpuStarts, 1);
}

// What a failed run leaves in the caller's buffer depends on how far it came. Until the first hold
// has succeeded the buffer keeps its old content; a failure within the parameter set leaves the
// block being sent, with all its lines; from the second hold on the buffer is empty.
enum class BufferAfter { Untouched, Empty, Block };

struct FailureCase {
    const char* name;
    // Called after the fixture is set up and the buffer marked, just before the run, so it can
    // change the adapter, the options or the firmware folder.
    std::function<void(Run&)> arrange;
    Reason why;
    std::string message;
    std::size_t requestsSent; // the log length when the run ends
    BufferAfter buffer;
    std::uint16_t blockStart = 0; // BufferAfter::Block: the address of the block left in the buffer
    std::size_t blockLines = 0;
};

// Googletest finds this overload through the argument's type and prints the case by its name
// rather than as raw bytes. The same goes for the other PrintTo functions below.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<FailureCase> FailureCases() {
    return {
        {"no adapter", [](Run& r) { r.adapter.Present = false; }, Reason::NoAdapter,
         "No VEMO-Adapter connected!", 0, BufferAfter::Untouched},
        {"access refused", [](Run& r) { r.io.OpenStatus = UsbStatus::Access; }, Reason::AccessDenied,
         "VEMO-Adapter found, but access to it was denied. Install the udev rule (see README)!", 0,
         BufferAfter::Untouched},
        {"named adapter not there", [](Run& r) { r.options.Device = vemo::ParseDeviceName("1-2"); },
         Reason::NoAdapter, "No VEMO-Adapter connected!", 0, BufferAfter::Untouched},
        {"adapter busy", [](Run& r) { r.io.OpenStatus = UsbStatus::Busy; }, Reason::Busy,
         "VEMO-Adapter found, but another programming run is using it (adapter busy)", 0,
         BufferAfter::Untouched},
        {"adapter fails to open", [](Run& r) { r.io.OpenStatus = UsbStatus::Io; }, Reason::CannotOpen,
         "VEMO-Adapter found, but it could not be opened: Input/Output Error", 0, BufferAfter::Untouched},
        {"first hold stalled", [](Run& r) { r.adapter.FailRequest(0, UsbStatus::Pipe); }, Reason::Transfer,
         "Reset request failed. Error code 0xFFFFFFF7: Pipe error", 1, BufferAfter::Untouched},
        {"line 4 of Y1 refused", [](Run& r) { r.adapter.FailRequest(1 + 16 + 3, UsbStatus::Pipe); },
         Reason::Transfer, "Parameter set upload failed... Error code 0xFFFFFFF7: Pipe error", 21,
         BufferAfter::Block, 0x1800, 16},
        {"controller type times out", [](Run& r) { r.adapter.TimeOutRequest(67); }, Reason::Transfer,
         "Parameter set upload failed... Error code 0xFFFFFFF9: Operation timed out", 68, BufferAfter::Block,
         0x1B20, 1},
        {"adapter unplugged within the button map", [](Run& r) { r.adapter.DisappearAfter(65); },
         Reason::Transfer, "Parameter set upload failed... Error code 0xFFFFFFFC: No such device (it may hav",
         67, BufferAfter::Block, 0x1B00, 2},
        {"second hold times out", [](Run& r) { r.adapter.TimeOutRequest(68); }, Reason::Transfer,
         "Reset request failed. Error code 0xFFFFFFF9: Operation timed out", 69, BufferAfter::Empty},
        {"second firmware record refused", [](Run& r) { r.adapter.FailRequest(70, UsbStatus::Io); },
         Reason::Transfer, "Firmware upload failed. Error code 0xFFFFFFFF: Input/Output Error", 71,
         BufferAfter::Empty},
        // The chip stays on the bus, the 8051 held: not the release that
        // makes it leave for its firmware.
        {"release stalled with the adapter on the bus",
         [](Run& r) { r.adapter.FailRequest(69 + 4, UsbStatus::Pipe); }, Reason::Transfer,
         "Reset request failed. Error code 0xFFFFFFF7: Pipe error", 74, BufferAfter::Empty},
        {"release times out with the adapter on the bus", [](Run& r) { r.adapter.TimeOutRequest(69 + 4); },
         Reason::Transfer, "Reset request failed. Error code 0xFFFFFFF9: Operation timed out", 74,
         BufferAfter::Empty},
        {"firmware file missing", [](Run& r) { std::filesystem::remove(r.firmware.Path / "vemo2_1.hex"); },
         Reason::FirmwareNotFound, "Firmware file not found", 0, BufferAfter::Untouched},
        {"firmware file given is missing", [](Run& r) { r.firmwareFile = r.firmware.Path / "absent.hex"; },
         Reason::FirmwareNotFound, "Firmware file not found", 0, BufferAfter::Untouched},
        {"firmware file not readable",
         [](Run& r) {
             std::filesystem::remove(r.firmware.Path / "vemo2_1.hex");
             // A folder under the firmware file's name: the path exists, so the result is a file
             // that can't be opened rather than one that is not found.
             std::filesystem::create_directory(r.firmware.Path / "vemo2_1.hex");
         },
         Reason::Firmware, "Can't open firmware file", 0, BufferAfter::Untouched},
        {"firmware file malformed",
         [](Run& r) {
             // The second line has a wrong checksum. Its bytes 01 00 00 00 02 add up to 03, so the
             // checksum that brings the sum to zero modulo 256 would be FD, not FC. The valid
             // first record must not be sent either, as the expected count of 0 shows.
             r.firmware.Write("vemo2_1.hex", DataRecord(0, {1}) + "\n:0100000002FC\n" + EndRecord);
         },
         Reason::Firmware, "Firmware file has no valid structure", 0, BufferAfter::Untouched},
    };
}

// Run already derives from testing::Test, so only the parameter interface is added here.
class RunFailure : public Run, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RunFailure, StopsWhereItFailsAndLeavesTheResetHeld) {
    const FailureCase& c = GetParam();
    // Leaves one line at 0x4242, an address the stream doesn't use, so an untouched buffer can be
    // told from one that was emptied or refilled.
    MarkBuffer();
    c.arrange(*this);
    EXPECT_THAT([&] { Program(); }, ThrowsReason(c.why, c.message));
    // In this table a Transfer reason stands for a request that was sent and failed. The other
    // reasons come up before the first hold, so their log must be empty.
    const bool refusedRequest = c.why == Reason::Transfer;

    ASSERT_EQ(adapter.Log.size(), c.requestsSent) << "nothing may be sent after the failure";
    if (refusedRequest) {
        // The failed request has to be the last entry: the run neither repeats it nor tries to
        // clean up with further requests.
        EXPECT_NE(adapter.Log.back().Status, UsbStatus::Ok);
    } else {
        // No adapter, or a firmware file error: found before any request.
        EXPECT_TRUE(adapter.Log.empty());
    }
    // Holds for the cases without a request too, since the simulated chip starts in the held
    // state. RunWithUnusableFirmware covers a chip that is running beforehand.
    EXPECT_TRUE(adapter.CpuHeld());
    EXPECT_EQ(adapter.CpuStarts, 0);
    EXPECT_FALSE(io.IsOpen) << "the link is released";
    EXPECT_EQ(io.CloseCalls, io.Opens) << "closed once when opened, not at all otherwise";

    switch (c.buffer) {
    case BufferAfter::Untouched:
        // An assertion rather than an expectation, because the next line reads the buffer's first
        // line and needs it to exist.
        ASSERT_EQ(buffer.LinesInUse(), 1u);
        EXPECT_EQ(buffer[0].Address, 0x4242);
        break;
    case BufferAfter::Empty:
        EXPECT_EQ(buffer.LinesInUse(), 0u);
        break;
    case BufferAfter::Block:
        ASSERT_EQ(buffer.LinesInUse(), c.blockLines);
        EXPECT_EQ(buffer[0].Address, c.blockStart);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Programming, RunFailure, ::testing::ValuesIn(FailureCases()),
                         [](const auto& info) { return testfiles::TestName(info.param.name); });

// An adapter that runs its firmware: a run whose firmware file is missing or
// broken opens it and sends nothing, so the chip keeps running.
struct UnusableFirmware {
    // Used unchanged as the end of the test's name, where googletest accepts only letters, digits
    // and underscores; it also has to be unique within the suite. The other tables pass their
    // names through TestName instead.
    const char* name;
    std::function<void(Run&)> arrange;
    Reason why;
    const char* message;
};

void PrintTo(const UnusableFirmware& c, std::ostream* os) {
    *os << c.name;
}

class RunWithUnusableFirmware : public Run, public ::testing::WithParamInterface<UnusableFirmware> {};

TEST_P(RunWithUnusableFirmware, OpensTheAdapterAndSendsNothing) {
    const UnusableFirmware& c = GetParam();
    // The release writes 0 to this address, so setting it directly gives a chip that runs without
    // a logged request or a counted start. CpuStarts therefore stays at 0 below.
    adapter.Memory[0x7F92] = 0; // running
    MarkBuffer();
    c.arrange(*this);
    EXPECT_THAT([&] { Program(); }, ThrowsReason(c.why, c.message));
    EXPECT_EQ(io.Opens, 1) << "the adapter is looked for first";
    EXPECT_TRUE(adapter.Log.empty()) << "no request sent";
    EXPECT_FALSE(adapter.CpuHeld()) << "the chip keeps running";
    EXPECT_EQ(adapter.CpuStarts, 0);
    EXPECT_FALSE(io.IsOpen);
    ASSERT_EQ(buffer.LinesInUse(), 1u);
    EXPECT_EQ(buffer[0].Address, 0x4242);
}

// The last case breaks the end record: 00 00 00 01 needs the checksum FF, and FE is given. The
// file has to be read to its end before the first request, or the running chip would be stopped
// for a firmware that can't be used.
INSTANTIATE_TEST_SUITE_P(
    Programming, RunWithUnusableFirmware,
    ::testing::Values(
        UnusableFirmware{"missing", [](Run& r) { std::filesystem::remove(r.firmware.Path / "vemo2_1.hex"); },
                         Reason::FirmwareNotFound, "Firmware file not found"},
        UnusableFirmware{"a_folder",
                         [](Run& r) {
                             std::filesystem::remove(r.firmware.Path / "vemo2_1.hex");
                             std::filesystem::create_directory(r.firmware.Path / "vemo2_1.hex");
                         },
                         Reason::Firmware, "Can't open firmware file"},
        UnusableFirmware{
            "bad_checksum_on_its_last_line",
            [](Run& r) { r.firmware.Write("vemo2_1.hex", DataRecord(0, {1}) + "\n:00000001FE\n"); },
            Reason::Firmware, "Firmware file has no valid structure"}),
    [](const auto& info) { return std::string(info.param.name); });

// The one check with the real pauses: six blocks and the reset release take
// at least 8 x 70 ms.
TEST_F(Run, RealPausesMakeTheRunLastAtLeast560Milliseconds) {
    // Replaces the recording pause, so pauseAt stays empty in this test.
    options.Sleep = vemo::SleepMilliseconds;
    // The steady clock can't be set back while the run lasts, as the system clock can. Only the
    // lower limit is checked, since a busy machine may take longer.
    const auto start = std::chrono::steady_clock::now();
    Program();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 560);
    EXPECT_FALSE(adapter.CpuHeld());
}

} // namespace

namespace {

// The stream of a verified run: every write of a block followed by its read
// back, the firmware records then their reads, then the release.
vemo::RequestLog Reads(const vemo::RequestLog& log) {
    vemo::RequestLog reads;
    for (const UsbRequest& r : log)
        if (r.RequestType == 0xC0)
            reads.Append(log, r);
    return reads;
}

vemo::RequestLog Writes(const vemo::RequestLog& log) {
    vemo::RequestLog writes;
    for (const UsbRequest& r : log)
        if (r.RequestType != 0xC0)
            writes.Append(log, r);
    return writes;
}

TEST_F(Run, VerifyReadsEveryLineAndRecordBackBeforeTheRelease) {
    options.Verify = true;
    Program();

    // The writes are the plain run's, in its order.
    ExpectStream(Writes(adapter.Log), ExpectedStream(parameters, SlidersFirmware));
    const std::vector<Write> expected = ExpectedStream(parameters, SlidersFirmware);
    // Each of the 67 parameter lines and four records occurs twice, as a write and as a read,
    // while the two holds and the release are not read back: 1 + 134 + 1 + 8 + 1 = 145.
    ASSERT_EQ(adapter.Log.size(), 1 + 2 * 67 + 1 + 2 * SlidersFirmware.size() + 1);

    // Each block's lines are read back right after the block, then the pause.
    std::size_t n = 1, written = 1;
    const std::size_t blocks[] = {16, 16, 16, 16, 2, 1};
    std::vector<std::size_t> pausesExpected;
    for (const std::size_t lines : blocks) {
        n += lines;
        // Recorded between a block's writes and its reads. X1 is written in the requests 1 to 16,
        // so the pause falls at 17, the reads take 17 to 32, and Y1 follows at 33 with its pause
        // at 49.
        pausesExpected.push_back(n); // WriteLines pauses after the writes
        for (std::size_t k = 0; k < lines; ++k, ++n) {
            const UsbRequest& read = adapter.Log[n];
            EXPECT_EQ(read.RequestType, 0xC0) << "request " << n;
            EXPECT_EQ(read.Value, expected[written + k].address) << "request " << n;
            EXPECT_EQ(adapter.Log.DataOf(read), expected[written + k].data) << "request " << n;
        }
        written += lines;
    }
    // The second hold, the records, their reads, then the release.
    EXPECT_EQ(adapter.Log[n].Value, 0x7F92);
    n += 1 + SlidersFirmware.size();
    for (std::size_t k = 0; k < SlidersFirmware.size(); ++k, ++n) {
        EXPECT_EQ(adapter.Log[n].RequestType, 0xC0) << "request " << n;
        EXPECT_EQ(adapter.Log[n].Value, SlidersFirmware[k].address) << "request " << n;
    }
    // The firmware's pause comes after its reads, unlike the one of a parameter block, which comes
    // before them. The last two pauses are thus at 144 and 145.
    pausesExpected.push_back(n);
    pausesExpected.push_back(n + 1);
    EXPECT_EQ(adapter.Log[n].Value, 0x7F92);
    EXPECT_EQ(adapter.Log.DataAt(n), std::vector<std::uint8_t>{0});
    EXPECT_EQ(pauseAt, pausesExpected);
    EXPECT_EQ(adapter.CpuStarts, 1);
    EXPECT_EQ(Reads(adapter.Log).size(), 67 + SlidersFirmware.size());
}

// Device, WaitForFirmware and FirmwareFile change where and what, never the
// requests of the run.
TEST_F(Run, OptionsBesidesVerifySendTheSameStream) {
    // Holds the same records as the "Sliders" file, so the expected stream stays the same although
    // the file has another name and place.
    const std::filesystem::path elsewhere = firmware.Write("custom.hex", HexText(SlidersFirmware));
    options.Device = vemo::ParseDeviceName("1-1");
    options.WaitForFirmware = std::chrono::milliseconds(2500);
    firmwareFile = elsewhere;
    // The device the simulated link reports at the port once the 8051 has been started. Without it
    // the wait set above would find no firmware.
    io.AfterCpuStart = vemo::DeviceSeen{0x0547, 0x1002, "VEMO Joystick", ""};
    // The choice would send the single record at 0x0200. The four records checked below prove that
    // the given path goes before it.
    const vemo::ProgramResult result = Program("2nd Joystick");

    ExpectStream(adapter.Log, ExpectedStream(parameters, SlidersFirmware));
    EXPECT_EQ(pauseAt.size(), 8u);
    EXPECT_EQ(result.Adapter.Port, "1-1");
    EXPECT_EQ(result.Adapter.Product, 0x2131);
    EXPECT_EQ(result.FirmwarePath, elsewhere);
    EXPECT_EQ(result.FirmwareRecords, SlidersFirmware.size());
    ASSERT_TRUE(result.Firmware);
    // The result keeps both devices apart: the adapter as it was opened, with product 0x2131, and
    // the device that came back at the same port, with 0x1002.
    EXPECT_EQ(result.Firmware->Product, 0x1002);
    EXPECT_EQ(result.Firmware->Port, "1-1");
    ASSERT_EQ(io.Waits.size(), 1u);
    EXPECT_EQ(io.Waits[0].Port, "1-1");
    EXPECT_EQ(io.Waits[0].Timeout, std::chrono::milliseconds(2500));
    EXPECT_FALSE(io.IsOpen);
}

TEST_F(Run, ResultNamesTheFirmwareFileTheChoiceFound) {
    const vemo::ProgramResult result = Program("");
    EXPECT_EQ(result.FirmwarePath, firmware.Path / "vemo2.hex");
    EXPECT_EQ(result.FirmwareRecords, 1u);
    // WaitForFirmware is not set here, and the release is answered, so the run has no reason to
    // look for the device.
    EXPECT_FALSE(result.Firmware) << "not waited for";
    EXPECT_TRUE(io.Waits.empty());
}

// The chip leaves the bus as the firmware starts, before it answers the
// release: the run has done its job, whatever the broken-off request says,
// once the firmware's device is at the port. Without that device the chip
// left before its 8051 started, and the run has failed.
TEST_F(Run, AReleaseAnsweredByTheChipDroppingOffSucceedsOnlyWhenItsFirmwareComes) {
    for (const bool comes : {true, false}) {
        for (const UsbStatus status :
             {UsbStatus::NoDevice, UsbStatus::Io, UsbStatus::Pipe, UsbStatus::Timeout}) {
            SCOPED_TRACE(std::string(vemo::UsbStatusName(status)) + (comes ? ", firmware comes" : ", none"));
            // Each run leaves the adapter off the bus, so it has to be present again before the
            // next one. The counters and lists cleared below belong to the link and the fixture
            // and are not covered by this.
            adapter.PowerUp();
            io.CloseCalls = 0;
            io.Waits.clear();
            pauseAt.clear();
            // The 8051 start is counted, but the release request itself ends with the given
            // status. For the run both outcomes look the same at first, and only the search for
            // the firmware's device decides between them.
            adapter.DropOffAtCpuStart(status);
            io.AfterCpuStart.reset();
            if (comes)
                io.AfterCpuStart = vemo::DeviceSeen{0x0547, 0x1002, "VEMO Joystick", ""};
            if (comes) {
                EXPECT_NO_THROW(Program());
                EXPECT_EQ(pauseAt.size(), 8u) << "the pause after the release as well";
            } else {
                EXPECT_THAT([&] { Program(); },
                            ThrowsReason<EUsbUploadFail>(
                                Reason::Transfer, StartsWith("Reset request failed. "), HasStatus(status),
                                HasAdvice("the adapter left the bus before its 8051 was started: plug it in "
                                          "and run again")));
                EXPECT_EQ(pauseAt.size(), 7u) << "no pause after the failed release";
            }
            ExpectStream(adapter.Log, ExpectedStream(parameters, SlidersFirmware));
            EXPECT_EQ(adapter.Log.back().Status, status);
            ASSERT_EQ(io.Waits.size(), 1u) << "looked for the firmware's device once";
            EXPECT_EQ(io.Waits[0].Port, "1-1");
            // The test sets no WaitForFirmware, so the search after a broken-off release uses the
            // link's own time limit.
            EXPECT_EQ(io.Waits[0].Timeout, TUsb::StartTimeout);
            EXPECT_EQ(adapter.CpuStarts, 1);
            EXPECT_FALSE(adapter.Present);
            EXPECT_FALSE(io.IsOpen);
            EXPECT_EQ(io.CloseCalls, 1);
        }
    }
}

TEST_F(Run, AnAdapterThatNeverLeavesTheBusIsToldApartFromAFirmwareThatDoesNotShowUp) {
    // No OnCpuStart handler is set, so the simulated adapter stays present after its release. That
    // is what selects the message about never leaving the bus, and the 300 ms appear in it as 0.3
    // s.
    options.WaitForFirmware = std::chrono::milliseconds(300);
    EXPECT_THAT([&] { Program(); },
                ThrowsReason<EUsb>(Reason::NotSeen,
                                   "Firmware was written to the VEMO-Adapter at 1-1, but the adapter never "
                                   "left the bus within 0.3 s: the firmware did not start"));
}

TEST_F(Run, AFirmwareThatDoesNotShowUpInTimeIsReported) {
    // The chip leaves the bus for its firmware, which never comes.
    adapter.OnCpuStart = [](SimAdapter& chip) { chip.Present = false; };
    options.WaitForFirmware = std::chrono::milliseconds(2500);
    EXPECT_THAT([&] { Program(); },
                ThrowsReason<EUsb>(Reason::NotSeen, "Firmware was written to the VEMO-Adapter at 1-1, but "
                                                    "its device did not appear within 2.5 s"));
    EXPECT_EQ(adapter.CpuStarts, 1) << "the firmware was started";
    EXPECT_FALSE(io.IsOpen);

    // The second run shows that the port in the message is the one of the opened adapter and that
    // whole seconds are written without decimals. The handler set above stays in place, so the
    // adapter has to be made present again and leaves once more.
    io.Info.Port = "2-3.1";
    adapter.Present = true;
    options.WaitForFirmware = std::chrono::seconds(10);
    EXPECT_THAT([&] { Program(); },
                ThrowsReason<EUsb>(Reason::NotSeen, "Firmware was written to the VEMO-Adapter at 2-3.1, "
                                                    "but its device did not appear within 10 s"));
}

// Failures of the reads in a verified run. Both kinds must leave the chip held: a byte that came
// back different and a read request that failed.
struct VerifyRunFailure {
    const char* name;
    std::function<void(Run&)> arrange;
    const char* message;
    std::size_t requestsSent;
    bool verifyMismatch; // Reason::Verify; otherwise Reason::Transfer (EUsbUploadFail)
};

void PrintTo(const VerifyRunFailure& c, std::ostream* os) {
    *os << c.name;
}

class VerifiedRunFailure : public Run, public ::testing::WithParamInterface<VerifyRunFailure> {};

TEST_P(VerifiedRunFailure, LeavesTheResetHeld) {
    const VerifyRunFailure& c = GetParam();
    options.Verify = true;
    c.arrange(*this);
    // Caught as the common base EUsb, since the table mixes a mismatch with a failed transfer; the
    // reason tells them apart.
    EXPECT_THAT([&] { Program(); },
                ThrowsReason<EUsb>(c.verifyMismatch ? Reason::Verify : Reason::Transfer, c.message));
    ASSERT_EQ(adapter.Log.size(), c.requestsSent) << "nothing after the failing read";
    // The last request is the read that failed or brought the wrong byte, so neither a further
    // write nor the release came after it.
    EXPECT_EQ(adapter.Log.back().RequestType, 0xC0);
    EXPECT_TRUE(adapter.CpuHeld());
    EXPECT_EQ(adapter.CpuStarts, 0);
    EXPECT_FALSE(io.IsOpen);
    EXPECT_EQ(io.CloseCalls, 1);
}

// A verified block of 16 lines takes 32 requests, which gives the counts. For X2 they are the
// hold, 96 for three axes, 16 writes and four reads, 117 in all: 0x1A3F is the last byte of the
// fourth line. A failing read has its index one below the count, for example 1 + 32 + 16 + 5 = 54
// with 55 requests for Y1.
INSTANTIATE_TEST_SUITE_P(
    Verify, VerifiedRunFailure,
    ::testing::Values(
        // X2's table starts at 0x1A00; its line 3 is read back after X1, Y1
        // and Y2 (3 x 32 requests), the hold and X2's 16 writes.
        VerifyRunFailure{"X2 table byte read wrong",
                         [](Run& r) {
                             // Makes sure of the value that the expected message names as written.
                             // If the default curve changes, this points to the cause instead of a
                             // text that doesn't match.
                             ASSERT_EQ(r.parameters.X2.Value(0x3F), 0x40); // the start curve
                             r.adapter.CorruptReadAt(0x1A3F, 0x00);
                         },
                         "Verify failed at 0x1A3F: wrote 0x40, read 0x00", 1 + 96 + 16 + 4, true},
        VerifyRunFailure{"controller type read wrong", [](Run& r) { r.adapter.CorruptReadAt(0x1B20, 0x07); },
                         "Verify failed at 0x1B20: wrote 0x01, read 0x07", 1 + 2 * 67, true},
        // Record 0x0110 holds 0x80, 0x81, ...; it is the third one read back.
        VerifyRunFailure{"firmware byte read wrong", [](Run& r) { r.adapter.CorruptReadAt(0x0112, 0x00); },
                         "Verify failed at 0x0112: wrote 0x82, read 0x00", 1 + 2 * 67 + 1 + 4 + 3, true},
        VerifyRunFailure{"read of Y1 refused",
                         [](Run& r) { r.adapter.FailRequest(1 + 32 + 16 + 5, UsbStatus::Pipe); },
                         "Verify read failed... Error code 0xFFFFFFF7: Pipe error", 1 + 32 + 16 + 6, false},
        VerifyRunFailure{"read of the last record timed out",
                         [](Run& r) { r.adapter.TimeOutRequest(1 + 2 * 67 + 1 + 4 + 3); },
                         "Verify read failed... Error code 0xFFFFFFF9: Operation timed out",
                         1 + 2 * 67 + 1 + 4 + 4, false}),
    [](const auto& info) { return testfiles::TestName(info.param.name); });

// A run asked to stop: where the request comes (within request n, while it
// is served, or in pause k) and what the run has left. The stream is the
// one of DefaultSettingsSendTheWholeStreamInOrder: the hold, X1 1-16, Y1
// 17-32, Y2 33-48, X2 49-64, the button map 65-66, the controller 67, the
// hold again 68, the four records 69-72, the release 73.
struct StopCase {
    const char* name;
    // The index in the log, counting from 0, unlike inPause. A case sets one of the two and leaves
    // the other empty.
    std::optional<std::size_t> withinRequest;
    std::optional<std::size_t> inPause; // counting from 1
    // 0 stands for a stop asked for by a call rather than a signal; the message then begins with
    // "stopped" instead of "interrupted by".
    int signal;
    std::string message;
    std::size_t requestsSent;
    bool verify = false;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

// Ends the messages of the runs stopped before the release. Once the firmware has been started
// there is nothing to repeat, so those messages go without it.
const std::string Again = "; run again to program it";

// A stop within request n still lets that request finish, so n + 1 are logged. Request 70 is the
// second firmware record, hence "2 of 4" and 71 requests. A block counts as partly written only
// while its writes are incomplete: request 20 of the verified run is a read of X1, and the message
// names the whole X1 table.
std::vector<StopCase> StopCases() {
    return {
        {"in the hold",
         0,
         {},
         SIGTERM,
         "interrupted by SIGTERM: the 8051 is held in reset, nothing written yet" + Again,
         1},
        {"within the X1 table",
         3,
         {},
         SIGINT,
         "interrupted by SIGINT: the 8051 is held in reset with the parameter set partly written (part of "
         "the X1 table)" +
             Again,
         4},
        {"in the pause after the X1 table",
         {},
         1,
         SIGTERM,
         "interrupted by SIGTERM: the 8051 is held in reset with the parameter set partly written (X1 "
         "table)" +
             Again,
         17},
        {"within the Y2 table",
         40,
         {},
         testutil::ThirdStopSignal,
         std::string("interrupted by ") + testutil::ThirdStopSignalName +
             ": the 8051 is held in reset with the parameter set partly written (X1 table, "
             "Y1 table, part of the Y2 table)" +
             Again,
         41},
        {"within the button map",
         65,
         {},
         SIGTERM,
         "interrupted by SIGTERM: the 8051 is held in reset with the parameter set partly written (X1 table, "
         "Y1 table, Y2 table, X2 table, part of the button map)" +
             Again,
         66},
        {"in the pause after the parameter set",
         {},
         6,
         SIGTERM,
         "interrupted by SIGTERM: the 8051 is held in reset with the parameter set written, no firmware yet" +
             Again,
         68},
        {"in the second hold",
         68,
         {},
         SIGTERM,
         "interrupted by SIGTERM: the 8051 is held in reset with the parameter set written, no firmware yet" +
             Again,
         69},
        {"within the firmware",
         70,
         {},
         SIGTERM,
         "interrupted by SIGTERM: the 8051 is held in reset with the parameter set and 2 of 4 firmware "
         "records written" +
             Again,
         71},
        {"in the pause before the release",
         {},
         7,
         SIGTERM,
         "interrupted by SIGTERM: the 8051 is held in reset with the parameter set and the firmware written, "
         "not started" +
             Again,
         73},
        {"in the release",
         73,
         {},
         SIGTERM,
         "interrupted by SIGTERM: the firmware was written and started",
         74},
        {"in the pause after the release",
         {},
         8,
         SIGTERM,
         "interrupted by SIGTERM: the firmware was written and started",
         74},
        // X1's lines 1-16, its reads 17-32.
        {"within the read back of the X1 table",
         20,
         {},
         SIGTERM,
         "interrupted by SIGTERM: the 8051 is held in reset with the parameter set partly written (X1 "
         "table)" +
             Again,
         21,
         true},
        {"by a call",
         {},
         2,
         0,
         "stopped: the 8051 is held in reset with the parameter set partly written (X1 table, Y1 table)" +
             Again,
         33},
    };
}

class StoppedRun : public Run, public ::testing::WithParamInterface<StopCase> {};

// Asks for the stop either from the pause or from the hook after a request, both within the run's
// own thread, so the moment is the same in every run of the test.
TEST_P(StoppedRun, EndsBetweenTwoTransfersAndSaysWhatTheChipHolds) {
    const StopCase& c = GetParam();
    vemo::CancelToken cancel;
    options.Cancel = &cancel;
    options.Verify = c.verify;
    std::vector<std::size_t> pauses;
    // Counts the pauses itself and replaces the fixture's function. The current pause is added
    // before the comparison, so inPause = 1 means the first one.
    options.Sleep = [&](int) {
        pauses.push_back(adapter.Log.size());
        if (c.inPause && pauses.size() == *c.inPause)
            cancel.Cancel(c.signal);
    };
    adapter.AfterRequest = [&](SimAdapter&, std::size_t n) {
        if (c.withinRequest && n == *c.withinRequest)
            cancel.Cancel(c.signal);
    };
    EXPECT_THAT([&] { Program(); }, ThrowsReason<vemo::EInterrupted>(
                                        Reason::Interrupted, c.message,
                                        ::testing::Field("Signal", &vemo::EInterrupted::Signal, c.signal)));
    ASSERT_EQ(adapter.Log.size(), c.requestsSent) << "nothing after the request";
    // Sets a stop apart from a failure: the run ends between two requests, so even the last one
    // has to be answered.
    for (const UsbRequest& request : adapter.Log)
        EXPECT_EQ(request.Status, UsbStatus::Ok) << "the transfer under way is finished, not broken off";
    if (c.inPause) {
        EXPECT_EQ(pauses.size(), *c.inPause) << "no pause after the request";
    }
    // The release is request 73, so 74 logged requests mean that it went out and the 8051 was
    // started. A stop at 73 or fewer leaves the reset held.
    const bool started = c.requestsSent > 73;
    EXPECT_EQ(adapter.CpuHeld(), !started);
    EXPECT_EQ(adapter.CpuStarts, started ? 1 : 0);
    EXPECT_FALSE(io.IsOpen) << "the link is released";
    EXPECT_EQ(io.Closes, 1);
}

INSTANTIATE_TEST_SUITE_P(Programming, StoppedRun, ::testing::ValuesIn(StopCases()),
                         [](const auto& info) { return testfiles::TestName(info.param.name); });

TEST_F(Run, ARunAskedToStopBeforeItStartsNeitherOpensNorSends) {
    vemo::CancelToken cancel;
    cancel.Cancel(SIGTERM);
    options.Cancel = &cancel;
    EXPECT_THAT([&] { Program(); },
                ThrowsReason<vemo::EInterrupted>(
                    Reason::Interrupted,
                    "interrupted by SIGTERM before anything was sent: the adapter is unchanged"));
    EXPECT_TRUE(adapter.Log.empty());
    EXPECT_EQ(io.Opens, 0);
    // Compared with a new simulated adapter, which shows that the memory was not written in some
    // way the log doesn't show.
    EXPECT_EQ(adapter.Memory, SimAdapter().Memory);
}

// The wait for the firmware's device ends at the request: the firmware runs,
// and it is not a firmware that failed to come.
TEST_F(Run, AWaitForTheFirmwaresDeviceCutShortIsNoFirmwareThatFailedToCome) {
    // A link whose wait is cut short by a stop. The base class still records the wait, but its
    // result is dropped and nothing is returned, just as if the device had not come. The cancel
    // token is what must keep the run from reporting NotSeen.
    struct WaitCutShort : SimUsbIo {
        using SimUsbIo::SimUsbIo;
        vemo::CancelToken* Cancel = nullptr;
        std::optional<vemo::DeviceSeen> WaitForReturn(const std::string& port,
                                                      std::chrono::milliseconds timeout) override {
            SimUsbIo::WaitForReturn(port, timeout);
            Cancel->Cancel(testutil::ThirdStopSignal);
            return std::nullopt;
        }
    } waiting(adapter);
    vemo::CancelToken cancel;
    waiting.Cancel = &cancel;
    options.Cancel = &cancel;
    options.WaitForFirmware = std::chrono::seconds(5);
    EXPECT_THAT(
        [&] {
            // Called directly because the fixture's Program is tied to its own link, io. The
            // adapter behind both links is the same, so its start count can be checked below.
            vemo::ProgramAdapter(waiting, parameters, buffer,
                                 vemo::FirmwareImage::OfChoice("Sliders", {firmware.Path}), options);
        },
        ThrowsReason<vemo::EInterrupted>(Reason::Interrupted, std::string("interrupted by ") +
                                                                  testutil::ThirdStopSignalName +
                                                                  ": the firmware was written and started"));
    EXPECT_EQ(waiting.Waits.size(), 1u);
    EXPECT_EQ(adapter.CpuStarts, 1);
    EXPECT_FALSE(waiting.IsOpen);
}

} // namespace
TEST_F(Run, FirmwareReadAlreadyIsWrittenAsItStandsAndNoFileIsRead) {
    // Loaded before the files are overwritten, so the image in memory is the only place that still
    // has the record at 0x0200.
    TIntelHex image;
    image.LoadPath(firmware.Path / "vemo2_2.hex");
    // Whatever the folder now holds is not read again.
    firmware.Write("vemo2_2.hex", "not a firmware file\n");
    firmware.Write("vemo2_1.hex", "not a firmware file\n");
    const vemo::ProgramResult result =
        vemo::ProgramAdapter(io, parameters, buffer, vemo::FirmwareImage(image), options);
    ExpectStream(adapter.Log, ExpectedStream(parameters, {{0x0200, {0x22}}}));
    // The path remembered from loading is reported, although the file there has other content by
    // now.
    EXPECT_EQ(result.FirmwarePath, firmware.Path / "vemo2_2.hex");
    EXPECT_EQ(result.FirmwareRecords, 1u);
}
