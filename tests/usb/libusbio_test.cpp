// The libusb backend against adapters on a umockdev-emulated bus.

#include "EmulatedBus.h"

#include "Ordering.h"
#include "ProcessHelpers.h"
#include "chip/AdapterMap.h"
#include "hexbuffer/Tovohex.h"
#include "platform/Interrupt.h"
#include "programming/Programming.h"
#include "usb/LibUsbIo.h"
#include "usb/RunProgress.h"
#include "usb/SimAdapter.h"

#include <gtest/gtest.h>
#include <libusb.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>

namespace vemo {
namespace {

// The ID most tests plug. Other products of vendor 0x0547 stand in where adapters must be told
// apart by their ID.
constexpr UsbId An2131{0x0547, 0x2131};

// gtest builds a new fixture for every test, so each one starts with an empty bus and a closed
// link. A test has to plug and open what it needs.
class LibUsbIoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps gtest from running the test body, which without the preload
        // library would look at the machine's own USB devices.
        ASSERT_TRUE(test::EmulatedBus::Available()) << "run under LD_PRELOAD=libumockdev-preload.so.0";
    }

    // Reads length bytes from address, which travels in the value field of the setup packet with
    // index 0. A device that gives fewer bytes than asked makes it fail with Io, not return a
    // short Ok.
    UsbStatus Read(std::uint16_t address, std::uint8_t* data, std::uint16_t length) {
        return io.ControlIn(AdapterMap::FirmwareReadRequestType, AdapterMap::FirmwareLoadRequest, address, 0,
                            data, length);
    }

    // The counterpart of Read, with the same request number and the opposite direction. The size
    // is narrowed to the 16 bits of the setup packet's length field, so data may hold at most
    // 65535 bytes; an empty vector sends a request without data.
    UsbStatus Write(std::uint16_t address, const std::vector<std::uint8_t>& data) {
        return io.ControlOut(AdapterMap::FirmwareLoadRequestType, AdapterMap::FirmwareLoadRequest, address, 0,
                             data.data(), static_cast<std::uint16_t>(data.size()));
    }

    test::EmulatedBus bus; // before io: libusb must start inside the testbed and end before it
    SimAdapter adapter;
    // Declared last and so destroyed first, while the SimAdapter that serves its transfers and the
    // testbed still exist.
    LibUsbIo io;
};

TEST_F(LibUsbIoTest, WriteReachesTheAdapterAsOneSetupPacketWithItsData) {
    bus.Plug(adapter, An2131, 1, 1);
    ASSERT_EQ(io.Open(0), UsbStatus::Ok);

    // The three bytes go to 0x1B00, 0x1B01 and 0x1B02, which is why 0x33 is looked for at 0x1B02
    // below.
    EXPECT_EQ(Write(0x1B00, {0x11, 0x22, 0x33}), UsbStatus::Ok);
    EXPECT_EQ(Write(0x7F92, {}), UsbStatus::Ok); // a zero-length data stage

    // Transfers are served on the testbed's worker thread, so the adapter is read under the lock,
    // and the lock is taken after the last transfer.
    std::lock_guard lock(bus.Lock());
    ASSERT_EQ(adapter.Log.size(), 2u);
    const UsbRequest& first = adapter.Log[0];
    // 0x40 is a vendor request to the device with the direction bit 0x80 clear, host to device. A
    // read has that bit set and shows up as 0xC0.
    EXPECT_EQ(first.RequestType, 0x40);
    EXPECT_EQ(first.Request, 0xA0);
    EXPECT_EQ(first.Value, 0x1B00);
    EXPECT_EQ(first.Index, 0);
    EXPECT_EQ(adapter.Log.DataOf(first), (std::vector<std::uint8_t>{0x11, 0x22, 0x33}));
    EXPECT_EQ(adapter.Memory[0x1B02], 0x33);
    EXPECT_TRUE(adapter.Log.DataAt(1).empty());
}

TEST_F(LibUsbIoTest, OpenTellsNoAdapterFromNoneAtThatIndex) {
    SimAdapter mouse;
    bus.Plug(mouse, {0x046d, 0xc077}, 1, 1); // present, but not in the ID table
    // NoDevice means that no adapter is on the bus at all; the mouse does not count as one.
    EXPECT_EQ(io.Open(0), UsbStatus::NoDevice);

    bus.Plug(adapter, An2131, 1, 2);
    // With one adapter present index 0 is the only valid one. Index 1 gives NotFound, since there
    // are adapters but not that many, and a negative index is refused as a parameter.
    EXPECT_EQ(io.Open(1), UsbStatus::NotFound);
    EXPECT_EQ(io.Open(-1), UsbStatus::InvalidParam);
    // The failed opens have left nothing open, which an empty port stands for.
    EXPECT_EQ(io.OpenedAdapter().Port, "");
    EXPECT_EQ(io.Open(0), UsbStatus::Ok);
    EXPECT_EQ(io.OpenedAdapter().Port, "1-2");
}

// Adapters are numbered by bus, then port, whatever order they appeared in,
// and every ID of the table is taken.
TEST_F(LibUsbIoTest, AdaptersAreOrderedByBusThenPort) {
    // adapters[i] is the one expected at index i: 1-2, 1-3, 2-1. They are plugged in the reverse
    // order, so numbering by appearance would fail the test.
    std::array<SimAdapter, 3> adapters;
    bus.Plug(adapters[2], {0x0547, 0x2136}, 2, 1);
    bus.Plug(adapters[1], {0x0547, 0x2235}, 1, 3);
    bus.Plug(adapters[0], An2131, 1, 2);

    // Each round writes its index to address 0, so that the adapter's memory tells afterwards
    // which index reached it. There is no Close between rounds: Open on a link that has an adapter
    // open moves it to the new one.
    for (int index = 0; index < 3; ++index) {
        ASSERT_EQ(io.Open(index), UsbStatus::Ok) << index;
        EXPECT_EQ(Write(0x0000, {static_cast<std::uint8_t>(index)}), UsbStatus::Ok);
    }
    io.Close();

    std::lock_guard lock(bus.Lock());
    for (int index = 0; index < 3; ++index) {
        // The count is needed besides the value: index 0 writes a 0, which memory that was never
        // written could hold as well.
        ASSERT_EQ(adapters[index].Log.size(), 1u) << index;
        EXPECT_EQ(adapters[index].Memory[0], index);
    }
}

TEST_F(LibUsbIoTest, FailedTransfersGiveLibusbCodes) {
    bus.Plug(adapter, An2131, 1, 1);
    ASSERT_EQ(io.Open(0), UsbStatus::Ok);

    // Request 0 is the first one that reaches the adapter, so the next Write stalls and the ones
    // after it do not.
    adapter.FailRequest(0, UsbStatus::Pipe);
    EXPECT_EQ(Write(0x1700, {1, 2}), UsbStatus::Pipe);
    EXPECT_EQ(io.Describe(UsbStatus::Pipe), "Pipe error");

    // A device that takes fewer bytes than were sent has failed the write.
    bus.ShortenTransfers(1, 1, 1);
    // Two bytes are sent and the device reports 2 - 1 = 1, so the write counts as failed although
    // the transfer itself completed.
    EXPECT_EQ(Write(0x1700, {1, 2}), UsbStatus::Io);

    {
        // The scope ends before the next Write, because the worker thread that serves it shares
        // the adapter under this lock.
        std::lock_guard lock(bus.Lock());
        adapter.Present = false;
    }
    // Transfers are still shortened here, but a device that is gone refuses the submission, so
    // there is no byte count to judge and the status is NoDevice, not Io.
    EXPECT_EQ(Write(0x1700, {1, 2}), UsbStatus::NoDevice);
}

TEST_F(LibUsbIoTest, RequestsThatCannotBeSentNeverReachTheDevice) {
    bus.Plug(adapter, An2131, 1, 1);
    EXPECT_EQ(Write(0x1700, {1}), UsbStatus::NoDevice); // not opened yet

    ASSERT_EQ(io.Open(0), UsbStatus::Ok);
    std::uint8_t byte = 0;
    // Bit 0x80 of the request type is set in 0xC0, which contradicts an outgoing transfer. The
    // adapter is open at this point, so the refusal comes from the parameter and not from a
    // missing device.
    EXPECT_EQ(io.ControlOut(0xC0, 0xA0, 0x1700, 0, &byte, 1), UsbStatus::InvalidParam); // device-to-host

    io.Close();
    EXPECT_EQ(Write(0x1700, {1}), UsbStatus::NoDevice);

    std::lock_guard lock(bus.Lock());
    // An empty log shows that all three refusals happened in the link, before anything was
    // submitted.
    EXPECT_TRUE(adapter.Log.empty());
}

} // namespace
} // namespace vemo

namespace vemo {
namespace {

TEST_F(LibUsbIoTest, ReadsBackWhatWasWritten) {
    bus.Plug(adapter, An2131, 1, 1);
    ASSERT_EQ(io.Open(0), UsbStatus::Ok);
    ASSERT_EQ(Write(0x1A30, {1, 2, 3, 4}), UsbStatus::Ok);

    // One byte more than was written is read, so the check covers the length asked for as well as
    // the content; the fifth byte, at 0x1A34, is expected to be 0.
    std::array<std::uint8_t, 5> read{};
    EXPECT_EQ(Read(0x1A30, read.data(), 5), UsbStatus::Ok);
    EXPECT_EQ(read, (std::array<std::uint8_t, 5>{1, 2, 3, 4, 0}));

    std::lock_guard lock(bus.Lock());
    ASSERT_EQ(adapter.Log.size(), 2u);
    // Entry 0 is the Write that prepared the memory, entry 1 the Read under test.
    const UsbRequest& in = adapter.Log[1];
    EXPECT_EQ(in.RequestType, 0xC0);
    EXPECT_EQ(in.Request, 0xA0);
    EXPECT_EQ(in.Value, 0x1A30);
    EXPECT_EQ(in.Index, 0);
    EXPECT_EQ(in.Length, 5);
}

TEST_F(LibUsbIoTest, ReadsThatFailOrComeShortGiveLibusbCodes) {
    bus.Plug(adapter, An2131, 1, 1);
    std::array<std::uint8_t, 4> read{9, 9, 9, 9};
    EXPECT_EQ(Read(0x1700, read.data(), 4), UsbStatus::NoDevice); // not opened yet
    ASSERT_EQ(io.Open(0), UsbStatus::Ok);
    // The mirror case of ControlOut with 0xC0: 0x40 has the direction bit clear and is no request
    // to read with.
    EXPECT_EQ(io.ControlIn(0x40, 0xA0, 0x1700, 0, read.data(), 4),
              UsbStatus::InvalidParam); // host-to-device

    adapter.FailRequest(0, UsbStatus::Pipe);
    EXPECT_EQ(Read(0x1700, read.data(), 4), UsbStatus::Pipe);
    bus.ShortenTransfers(1, 1, 1);
    // Four bytes are asked for and three reported. The caller gets Io and need not compare lengths
    // itself.
    EXPECT_EQ(Read(0x1700, read.data(), 4), UsbStatus::Io);

    std::lock_guard lock(bus.Lock());
    // The stalled and the shortened read arrived; the one before Open and the one with the wrong
    // direction did not.
    EXPECT_EQ(adapter.Log.size(), 2u);
}

// One device name and what opening it must give. InvalidParam marks a text that ParseDeviceName
// must reject, so in those cases OpenPort is not called; port is empty wherever nothing gets
// opened.
struct PortCase {
    const char* name;
    const char* device;
    UsbStatus status;
    const char* port; // where the open adapter is, for status Ok
};

// gtest finds this overload by the argument's type and shows the case's name in its output instead
// of the bytes of the struct.
void PrintTo(const PortCase& c, std::ostream* out) {
    *out << c.name;
}

class OpenPortTest : public LibUsbIoTest, public ::testing::WithParamInterface<PortCase> {};

// Adapters at 1-1 and 1-2 (address 3), a mouse at 1-3.
TEST_P(OpenPortTest, OpensTheAdapterThatTheNameGives) {
    const PortCase& c = GetParam();
    SimAdapter second, mouse;
    bus.Plug(adapter, An2131, 1, 1);
    // On the emulated bus a device's address is its port plus one, so 1-2 is also the node
    // /dev/bus/usb/001/003.
    bus.Plug(second, {0x0547, 0x2235}, 1, 2);
    bus.Plug(mouse, {0x046d, 0xc077}, 1, 3);

    // A text that is no device name never reaches OpenPort.
    const std::optional<DeviceName> name = ParseDeviceName(c.device);
    if (c.status == UsbStatus::InvalidParam) {
        ASSERT_FALSE(name);
        return;
    }
    // Fatal, because the next line dereferences name.
    ASSERT_TRUE(name);
    ASSERT_EQ(io.OpenPort(*name), c.status);
    EXPECT_EQ(!io.OpenedAdapter().Port.empty(), c.status == UsbStatus::Ok);
    EXPECT_EQ(io.OpenedAdapter().Port, c.port);
    if (c.status == UsbStatus::Ok) {
        // Of the devices plugged here only second has this product ID, and the write below must
        // then show up in its log alone.
        EXPECT_EQ(io.OpenedAdapter().Product, 0x2235);
        EXPECT_EQ(Write(0x0000, {7}), UsbStatus::Ok);
    }
    std::lock_guard lock(bus.Lock());
    // Exactly one request where the open succeeded, none where it failed; the neighbours on the
    // bus must see nothing in either case.
    EXPECT_EQ(second.Log.size(), c.status == UsbStatus::Ok ? 1u : 0u);
    EXPECT_TRUE(adapter.Log.empty());
    EXPECT_TRUE(mouse.Log.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Names, OpenPortTest,
    ::testing::Values(PortCase{"Port", "1-2", UsbStatus::Ok, "1-2"},
                      PortCase{"SysfsPath", "/sys/bus/usb/devices/1-2", UsbStatus::Ok, "1-2"},
                      PortCase{"SysfsDevicePath", "/sys/devices/1-2/", UsbStatus::Ok, "1-2"},
                      PortCase{"UsbfsNode", "/dev/bus/usb/001/003", UsbStatus::Ok, "1-2"},
                      PortCase{"NothingThere", "1-4", UsbStatus::NotFound, ""},
                      PortCase{"NotAnAdapter", "/sys/bus/usb/devices/1-3", UsbStatus::NotFound, ""},
                      PortCase{"NodeOfNoAdapter", "/dev/bus/usb/001/009", UsbStatus::NotFound, ""},
                      PortCase{"OtherBus", "2-2", UsbStatus::NotFound, ""},
                      PortCase{"NotAName", "adapter", UsbStatus::InvalidParam, ""},
                      PortCase{"RelativePath", "devices/1-2", UsbStatus::InvalidParam, ""},
                      PortCase{"Interface", "1-2:1.0", UsbStatus::InvalidParam, ""}),
    [](const ::testing::TestParamInfo<PortCase>& info) { return std::string(info.param.name); });

TEST_F(LibUsbIoTest, ListGivesTheAdaptersInTheOrderOpenCountsThem) {
    SimAdapter second, third, mouse;
    // Plugged out of order, with the mouse at the lowest port of bus 1: it must neither be listed
    // nor use up an index.
    bus.Plug(third, {0x0547, 0x2136}, 2, 1);
    bus.Plug(mouse, {0x046d, 0xc077}, 1, 1);
    bus.Plug(second, {0x0547, 0x2235}, 1, 3);
    bus.Plug(adapter, An2131, 1, 2);

    const std::vector<AdapterInfo> adapters = io.List();
    ASSERT_EQ(adapters.size(), 3u);
    // Sorted by bus, then port. The address is the port plus one and starts over on each bus, so
    // 1-2 has 3, 1-3 has 4 and 2-1 has 2.
    const struct {
        int bus;
        const char* port;
        std::uint16_t product;
        int address;
    } expected[] = {{1, "1-2", 0x2131, 3}, {1, "1-3", 0x2235, 4}, {2, "2-1", 0x2136, 2}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(adapters[i].Bus, expected[i].bus) << i;
        EXPECT_EQ(adapters[i].Port, expected[i].port) << i;
        EXPECT_EQ(adapters[i].Vendor, 0x0547) << i;
        EXPECT_EQ(adapters[i].Product, expected[i].product) << i;
        EXPECT_EQ(adapters[i].Address, expected[i].address) << i;
        EXPECT_EQ(adapters[i].Access, UsbStatus::Ok) << i;
        // Opening by the position in the list must reach the same adapter, since a user picks an
        // index from what List shows.
        ASSERT_EQ(io.Open(static_cast<int>(i)), UsbStatus::Ok);
        EXPECT_EQ(io.OpenedAdapter().Port, expected[i].port);
    }
    io.Close();
    EXPECT_EQ(io.OpenedAdapter().Port, "");
    std::lock_guard lock(bus.Lock());
    EXPECT_TRUE(adapter.Log.empty()) << "listing sends nothing";
}

TEST_F(LibUsbIoTest, ListMarksTheAdapterThatThisUserMayNotOpen) {
    SimAdapter second;
    bus.Plug(adapter, An2131, 1, 1);
    bus.Plug(second, An2131, 1, 2);
    // Must come before the drop to nobody, which could not change the node's mode, and it also
    // lets that user into the testbed's own directory.
    bus.DenyAccess(1, 1);

    // The child runs this test again from its start, so it has a bus and plugged adapters of its
    // own. What it sees comes back as text on stderr.
    testutil::ExpectAsNobody(
        [&] {
            for (const AdapterInfo& info : io.List()) {
                // LIBUSB_ERROR_ACCESS is -3, so the whole output has to be "1-1:-3" and "1-2:0", a
                // line each. The adapter without access stays in the list, and the anchors of the
                // pattern make any further output fail the test.
                std::fprintf(stderr, "%s:%d\n", info.Port.c_str(), static_cast<int>(info.Access));
            }
        },
        "^1-1:" + std::to_string(LIBUSB_ERROR_ACCESS) + "\n1-2:0\n$");
}

TEST_F(LibUsbIoTest, AnUnpluggedAdapterTakesNoMoreTransfers) {
    bus.Plug(adapter, An2131, 1, 1);
    ASSERT_EQ(io.Open(0), UsbStatus::Ok);
    bus.Unplug(1, 1);
    // The link still holds the adapter it opened; the transfer, not a new search, is what finds
    // the device gone.
    EXPECT_EQ(Write(0x1700, {1}), UsbStatus::NoDevice);
    EXPECT_TRUE(io.List().empty());
    EXPECT_EQ(io.Open(0), UsbStatus::NoDevice);
    std::lock_guard lock(bus.Lock());
    EXPECT_TRUE(adapter.Log.empty());
}

// What an EZ-USB chip does when its firmware starts: it leaves the bus and
// comes back as the firmware's own device.
TEST_F(LibUsbIoTest, WaitForReturnGivesTheDeviceThatCameBackAtThePort) {
    SimAdapter neighbour;
    bus.Plug(adapter, An2131, 1, 1);
    bus.Plug(neighbour, An2131, 1, 2);
    // Only arranges what the bus will do; nothing changes until the CPU is started through Cpucs
    // below.
    bus.ReturnAfterCpuStart(1, 1, UsbId{0x0547, 0x1002}, "VEMO Joystick");
    ASSERT_EQ(io.Open(0), UsbStatus::Ok);
    // Writing 0 to Cpucs takes the CPU out of reset, which is the moment the firmware starts. The
    // write itself still succeeds, as the device leaves after it.
    ASSERT_EQ(Write(AdapterMap::Cpucs, {0}), UsbStatus::Ok);

    const std::optional<DeviceSeen> seen = io.WaitForReturn("1-1", std::chrono::seconds(5));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->Vendor, 0x0547);
    EXPECT_EQ(seen->Product, 0x1002);
    EXPECT_EQ(seen->ProductName, "VEMO Joystick");
    EXPECT_EQ(seen->Port, "1-1");
    EXPECT_EQ(Write(AdapterMap::Cpucs, {1}), UsbStatus::NoDevice) << "the adapter has left";
    io.Close();
    // The device at 1-1 now has the product ID 0x1002, which is not in the ID table, so index 0
    // has passed to the neighbour.
    EXPECT_EQ(io.Open(0), UsbStatus::Ok);
    EXPECT_EQ(io.OpenedAdapter().Port, "1-2") << "the firmware's device is no adapter";
}

TEST_F(LibUsbIoTest, WaitForReturnGivesNothingWhenNoDeviceComesBack) {
    bus.Plug(adapter, An2131, 1, 1);
    // Without an ID the adapter leaves the bus and nothing takes its place.
    bus.ReturnAfterCpuStart(1, 1, std::nullopt);
    ASSERT_EQ(io.Open(0), UsbStatus::Ok);
    ASSERT_EQ(Write(AdapterMap::Cpucs, {0}), UsbStatus::Ok);
    EXPECT_FALSE(io.WaitForReturn("1-1", std::chrono::milliseconds(300)));
}

// A chip that stays on the bus as it was has not come back as anything.
TEST_F(LibUsbIoTest, WaitForReturnDoesNotTakeTheAdapterThatStayed) {
    bus.Plug(adapter, An2131, 1, 1);
    ASSERT_EQ(io.Open(0), UsbStatus::Ok);
    ASSERT_EQ(Write(AdapterMap::Cpucs, {0}), UsbStatus::Ok);
    // No return was arranged, so the adapter sits at 1-1 throughout. Finding some device at the
    // port is not enough for a result.
    EXPECT_FALSE(io.WaitForReturn("1-1", std::chrono::milliseconds(200)));
    io.Close();
    EXPECT_FALSE(io.WaitForReturn("1-1", std::chrono::milliseconds(200)))
        << "also when asked with nothing open";
}

// Two links on one adapter, as two programs would have: each has the node
// open once, and the kernel gives the interface to one of them.
TEST_F(LibUsbIoTest, AnOpenAdapterIsLockedUntilItIsClosed) {
    SimAdapter other;
    bus.Plug(adapter, An2131, 1, 1);
    bus.Plug(other, An2131, 1, 2);
    LibUsbIo second;
    // Short, because the two refused opens below each wait this long before they give Busy.
    second.LockTimeout = std::chrono::milliseconds(100);

    ASSERT_EQ(io.Open(0), UsbStatus::Ok);
    EXPECT_EQ(bus.InterfaceDriver(1, 1), "usbfs");
    EXPECT_EQ(bus.InterfaceDriver(1, 2), "") << "only the open adapter is claimed";

    EXPECT_EQ(second.Open(0), UsbStatus::Busy);
    EXPECT_EQ(second.OpenPort(*ParseDeviceName("1-1")), UsbStatus::Busy);
    EXPECT_EQ(second.OpenedAdapter().Port, "");
    // Two opens with a single try each would make two refused claims, so more than two proves that
    // the claim was repeated during the wait.
    EXPECT_GT(bus.RefusedClaims(1, 1), 2) << "tried again while it waited";
    EXPECT_EQ(second.OpenPort(*ParseDeviceName("1-2")), UsbStatus::Ok) << "another adapter is not held";
    EXPECT_EQ(Write(0x0000, {1}), UsbStatus::Ok) << "the first link still has its adapter";
    io.Close();
    EXPECT_EQ(bus.InterfaceDriver(1, 1), "");
    // second still has 1-2 open here, and Open moves it to the adapter that has just become free.
    EXPECT_EQ(second.Open(0), UsbStatus::Ok);
    EXPECT_EQ(second.OpenedAdapter().Port, "1-1");
}

// usbtest, for one, binds to some EZ-USB IDs: the run takes the interface
// from it rather than wait for it, and gives it back.
TEST_F(LibUsbIoTest, AKernelDriverOnTheAdapterIsUnboundForTheRunAndBoundAgain) {
    bus.Plug(adapter, An2131, 1, 1);
    bus.BindKernelDriver(1, 1, "usbtest");
    // If the link waited for the driver instead of unbinding it, Open would end soon with Busy.
    io.LockTimeout = std::chrono::milliseconds(100);
    ASSERT_EQ(io.Open(0), UsbStatus::Ok);
    EXPECT_EQ(bus.InterfaceDriver(1, 1), "usbfs");
    // No claim was refused, so the driver was already off the interface at the first try.
    EXPECT_EQ(bus.RefusedClaims(1, 1), 0);
    EXPECT_EQ(Write(0x0000, {1}), UsbStatus::Ok);
    io.Close();
    EXPECT_EQ(bus.InterfaceDriver(1, 1), "usbtest");
}

TEST_F(LibUsbIoTest, AnAdapterThatCannotBeClaimedIsNotOpened) {
    bus.Plug(adapter, An2131, 1, 1);
    // A device without a configuration has no interface that could be claimed.
    bus.Unconfigure(1, 1);
    try {
        // A claim that fails for another reason than a holder is thrown as ELock, whereas an
        // adapter in use comes back as the status Busy.
        io.Open(0);
        ADD_FAILURE() << "no ELock";
    } catch (const ELock& e) {
        EXPECT_EQ(e.Status, UsbStatus::InvalidParam);
        EXPECT_EQ(e.Message(), "claiming its interface 0 failed: Invalid parameter");
    }
    // The failed claim undoes the open: no port is reported, and the Write below finds no device.
    EXPECT_EQ(io.OpenedAdapter().Port, "");
    EXPECT_EQ(Write(0x0000, {1}), UsbStatus::NoDevice);
    EXPECT_EQ(bus.RefusedClaims(1, 1), 0) << "not taken for another run's claim";
}

// The second link has found the adapter and waits once its claim was refused.
bool SecondLinkWaits(test::EmulatedBus& bus) {
    return testutil::WaitUntil([&] { return bus.RefusedClaims(1, 1) > 0; });
}

TEST_F(LibUsbIoTest, OpenWaitsForTheRunThatHoldsTheAdapter) {
    bus.Plug(adapter, An2131, 1, 1);
    ASSERT_EQ(io.Open(0), UsbStatus::Ok);
    // Atomic because the holder thread sets them while the main thread may read them.
    std::atomic<bool> sawWait = false;
    std::atomic<bool> closed = false;
    std::thread holder([&] {
        sawWait = SecondLinkWaits(bus);
        // Set before Close, not after: second can get the adapter the moment it is released, and
        // closed must be true by then.
        closed = true;
        io.Close();
    });
    LibUsbIo second;
    EXPECT_EQ(second.Open(0), UsbStatus::Ok);
    EXPECT_TRUE(closed);
    // Until the join the holder thread may still be using io, so sawWait and the link are looked
    // at afterwards.
    holder.join();
    EXPECT_TRUE(sawWait) << "the second link never waited for the adapter";
    EXPECT_EQ(Write(0x0000, {1}), UsbStatus::NoDevice) << "the first link is closed";
    EXPECT_EQ(bus.InterfaceDriver(1, 1), "usbfs");
}

// The run that held the adapter started its firmware, so that the adapter
// left the bus while the second link waited for it.
TEST_F(LibUsbIoTest, OpenFindsNoAdapterWhenItLeftWhileItWaited) {
    bus.Plug(adapter, An2131, 1, 1);
    bus.ReturnAfterCpuStart(1, 1, UsbId{0x0547, 0x1002}, "", std::chrono::milliseconds(0));
    ASSERT_EQ(io.Open(0), UsbStatus::Ok);
    std::thread holder([&] {
        // Only once the second link has found the adapter and waits.
        EXPECT_TRUE(SecondLinkWaits(bus)) << "the second link never waited for the adapter";
        EXPECT_EQ(Write(AdapterMap::Cpucs, {0}), UsbStatus::Ok);
        // The claim is released only after the firmware's device has appeared, so that second,
        // once it gets its turn, no longer finds the adapter it was waiting for.
        EXPECT_TRUE(io.WaitForReturn("1-1", std::chrono::seconds(5)));
        io.Close();
    });
    LibUsbIo second;
    // NotFound, not the NoDevice that index 0 gives on a bus without adapters: the adapter was
    // there when the search began.
    EXPECT_EQ(second.Open(0), UsbStatus::NotFound);
    holder.join();
}

} // namespace
} // namespace vemo

namespace vemo {
namespace {

// A status reads the same whichever backend gave it: the simulated one, which
// knows no libusb, names and describes every code as libusb does, and every
// name stands for libusb's code of that name.
TEST(UsbStatusWords, AreLibusbsOwn) {
    const struct {
        UsbStatus status;
        int code;
    } cases[] = {
        {UsbStatus::Ok, LIBUSB_SUCCESS},
        {UsbStatus::Io, LIBUSB_ERROR_IO},
        {UsbStatus::InvalidParam, LIBUSB_ERROR_INVALID_PARAM},
        {UsbStatus::Access, LIBUSB_ERROR_ACCESS},
        {UsbStatus::NoDevice, LIBUSB_ERROR_NO_DEVICE},
        {UsbStatus::NotFound, LIBUSB_ERROR_NOT_FOUND},
        {UsbStatus::Busy, LIBUSB_ERROR_BUSY},
        {UsbStatus::Timeout, LIBUSB_ERROR_TIMEOUT},
        {UsbStatus::Overflow, LIBUSB_ERROR_OVERFLOW},
        {UsbStatus::Pipe, LIBUSB_ERROR_PIPE},
        {UsbStatus::Interrupted, LIBUSB_ERROR_INTERRUPTED},
        {UsbStatus::NoMemory, LIBUSB_ERROR_NO_MEM},
        {UsbStatus::NotSupported, LIBUSB_ERROR_NOT_SUPPORTED},
        {UsbStatus::Other, LIBUSB_ERROR_OTHER},
        // Codes without a name of their own.
        {static_cast<UsbStatus>(-13), -13},
        {static_cast<UsbStatus>(-100), -100},
    };
    SimAdapter adapter;
    // Neither backend needs a device or an emulated bus to describe a status.
    const SimUsbIo simulated(adapter);
    const LibUsbIo real;
    for (const auto& c : cases) {
        // The enum must have libusb's numbers, as the names and texts below are compared by that
        // number. The two codes without a name must give the same fallback texts as libusb.
        EXPECT_EQ(static_cast<int>(c.status), c.code);
        EXPECT_STREQ(UsbStatusName(c.status), libusb_error_name(c.code)) << c.code;
        EXPECT_STREQ(UsbStatusDescription(c.status), libusb_strerror(c.code)) << c.code;
        EXPECT_EQ(simulated.Describe(c.status), libusb_strerror(c.code)) << c.code;
        EXPECT_EQ(real.Describe(c.status), libusb_strerror(c.code)) << c.code;
    }
}

// A run asked to stop gives its waits up at once: the wait for another run's
// claim and the wait for the firmware's device, each an hour long here.
TEST_F(LibUsbIoTest, TheWaitsOfALinkEndAtTheRequestToStop) {
    // Both waits are set to an hour, so a wait that ignored the request would be ended by SIGALRM
    // after 20 seconds.
    const testutil::Deadline deadline(20);
    bus.Plug(adapter, An2131, 1, 1);
    ASSERT_EQ(io.Open(0), UsbStatus::Ok);
    CancelToken cancel;
    // The request is made before the wait begins. Open still tries the claim once, then finds the
    // request and gives up.
    cancel.Cancel(SIGTERM);
    LibUsbIo second;
    second.LockTimeout = std::chrono::hours(1);
    second.SetCancel(&cancel);
    EXPECT_EQ(second.Open(0), UsbStatus::Busy);
    EXPECT_EQ(bus.RefusedClaims(1, 1), 1) << "one try, no more";
    EXPECT_FALSE(second.WaitForReturn("1-1", std::chrono::hours(1)));
    EXPECT_FALSE(io.WaitForReturn("1-1", std::chrono::milliseconds(1))) << "no request: the time runs out";
}

// The request comes while the run waits for the adapter that another run
// holds: it ends before anything was sent, and the other run's claim stays.
TEST_F(LibUsbIoTest, ARunStoppedWhileItWaitsForTheAdapterSendsNothing) {
    // Longer than the 15 seconds the stopper thread waits at most, so even a run that never
    // reaches the claim gets its request before the alarm.
    const testutil::Deadline deadline(20);
    bus.Plug(adapter, An2131, 1, 1);
    ASSERT_EQ(io.Open(0), UsbStatus::Ok);
    LibUsbIo second;
    second.LockTimeout = std::chrono::hours(1);
    CancelToken cancel;
    std::thread stopper([&] {
        // Cancelling after the first refused claim puts the request into the wait for the adapter,
        // not before it.
        testutil::WaitUntil([&] { return bus.RefusedClaims(1, 1) > 0; });
        cancel.Cancel(SIGINT);
    });
    ProgrammingOptions options;
    // The token comes in through the options here, and the message checked below names the signal
    // it was cancelled with.
    options.Cancel = &cancel;
    TovoHex buffer;
    // An empty image is enough, because the run has to end before it sends any of it.
    const TIntelHex image;
    try {
        ProgramAdapter(second, {}, buffer, FirmwareImage(image), options);
        ADD_FAILURE() << "the run went on";
    } catch (const EInterrupted& e) {
        EXPECT_EQ(e.Message(), "interrupted by SIGINT before anything was sent: the adapter is unchanged");
    }
    stopper.join();
    EXPECT_EQ(bus.InterfaceDriver(1, 1), "usbfs") << "the first link keeps the adapter";
    std::lock_guard lock(bus.Lock());
    // Covers both links: the first one opened the adapter but sent nothing, so any entry would
    // come from the stopped run.
    EXPECT_TRUE(adapter.Log.empty());
}

} // namespace
} // namespace vemo
