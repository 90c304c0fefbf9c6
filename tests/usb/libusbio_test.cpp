// The libusb backend against adapters on a umockdev-emulated bus.

#include "EmulatedBus.h"

#include "usb/AdapterMap.h"
#include "usb/LibUsbIo.h"
#include "usb/SimAdapter.h"

#include <gtest/gtest.h>
#include <libusb.h>

#include <array>
#include <cstdint>

namespace vemo {
namespace {

constexpr UsbId An2131{0x0547, 0x2131};

class LibUsbIoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::EmulatedBus::Available()) << "run under LD_PRELOAD=libumockdev-preload.so.0";
    }

    int Write(std::uint16_t address, const std::vector<std::uint8_t>& data) {
        return io.ControlOut(AdapterMap::FirmwareLoadRequestType, AdapterMap::FirmwareLoadRequest, address, 0,
                             data.data(), static_cast<std::uint16_t>(data.size()));
    }

    test::EmulatedBus bus; // before io: libusb must start inside the testbed and end before it
    SimAdapter adapter;
    LibUsbIo io;
};

TEST_F(LibUsbIoTest, WriteReachesTheAdapterAsOneSetupPacketWithItsData) {
    bus.Plug(adapter, An2131, 1, 1);
    ASSERT_EQ(io.Open(0), 0);

    EXPECT_EQ(Write(0x1B00, {0x11, 0x22, 0x33}), 0);
    EXPECT_EQ(Write(0x7F92, {}), 0); // a zero-length data stage

    std::lock_guard lock(bus.Lock());
    ASSERT_EQ(adapter.Log.size(), 2u);
    const SimRequest& first = adapter.Log[0];
    EXPECT_EQ(first.RequestType, 0x40);
    EXPECT_EQ(first.Request, 0xA0);
    EXPECT_EQ(first.Value, 0x1B00);
    EXPECT_EQ(first.Index, 0);
    EXPECT_EQ(first.Data, (std::vector<std::uint8_t>{0x11, 0x22, 0x33}));
    EXPECT_EQ(adapter.Memory[0x1B02], 0x33);
    EXPECT_TRUE(adapter.Log[1].Data.empty());
}

TEST_F(LibUsbIoTest, OpenTellsNoAdapterFromNoneAtThatIndex) {
    SimAdapter mouse;
    bus.Plug(mouse, {0x046d, 0xc077}, 1, 1); // present, but not in the ID table
    EXPECT_EQ(io.Open(0), LIBUSB_ERROR_NO_DEVICE);

    bus.Plug(adapter, An2131, 1, 2);
    EXPECT_EQ(io.Open(1), LIBUSB_ERROR_NOT_FOUND);
    EXPECT_EQ(io.Open(-1), LIBUSB_ERROR_INVALID_PARAM);
    EXPECT_FALSE(io.IsOpen());
    EXPECT_EQ(io.Open(0), 0);
    EXPECT_TRUE(io.IsOpen());
}

// Adapters are numbered by bus, then port, whatever order they appeared in,
// and every ID of the table is taken.
TEST_F(LibUsbIoTest, AdaptersAreOrderedByBusThenPort) {
    std::array<SimAdapter, 3> adapters;
    bus.Plug(adapters[2], {0x0547, 0x2136}, 2, 1);
    bus.Plug(adapters[1], {0x0547, 0x2235}, 1, 3);
    bus.Plug(adapters[0], An2131, 1, 2);

    for (int index = 0; index < 3; ++index) {
        ASSERT_EQ(io.Open(index), 0) << index;
        EXPECT_EQ(Write(0x0000, {static_cast<std::uint8_t>(index)}), 0);
    }
    io.Close();

    std::lock_guard lock(bus.Lock());
    for (int index = 0; index < 3; ++index) {
        ASSERT_EQ(adapters[index].Log.size(), 1u) << index;
        EXPECT_EQ(adapters[index].Memory[0], index);
    }
}

TEST_F(LibUsbIoTest, FailedTransfersGiveLibusbCodes) {
    bus.Plug(adapter, An2131, 1, 1);
    ASSERT_EQ(io.Open(0), 0);

    adapter.FailRequest(0, LIBUSB_ERROR_PIPE);
    EXPECT_EQ(Write(0x1700, {1, 2}), LIBUSB_ERROR_PIPE);
    EXPECT_EQ(io.Describe(LIBUSB_ERROR_PIPE), "Pipe error");

    // A device that takes fewer bytes than were sent has failed the write.
    bus.ShortenTransfers(1, 1, 1);
    EXPECT_EQ(Write(0x1700, {1, 2}), LIBUSB_ERROR_IO);

    {
        std::lock_guard lock(bus.Lock());
        adapter.Present = false;
    }
    EXPECT_EQ(Write(0x1700, {1, 2}), LIBUSB_ERROR_NO_DEVICE);
}

TEST_F(LibUsbIoTest, RequestsThatCannotBeSentNeverReachTheDevice) {
    bus.Plug(adapter, An2131, 1, 1);
    EXPECT_EQ(Write(0x1700, {1}), LIBUSB_ERROR_NO_DEVICE); // not opened yet

    ASSERT_EQ(io.Open(0), 0);
    std::uint8_t byte = 0;
    EXPECT_EQ(io.ControlOut(0xC0, 0xA0, 0x1700, 0, &byte, 1), LIBUSB_ERROR_INVALID_PARAM); // device-to-host

    io.Close();
    EXPECT_EQ(Write(0x1700, {1}), LIBUSB_ERROR_NO_DEVICE);

    std::lock_guard lock(bus.Lock());
    EXPECT_TRUE(adapter.Log.empty());
}

} // namespace
} // namespace vemo
