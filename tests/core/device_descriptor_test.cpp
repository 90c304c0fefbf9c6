// The USB IDs a firmware image's own device descriptor gives the adapter: the
// descriptor found in the memory the image leaves, across records, and the
// image a firmware choice loads.
#include "firmware/DeviceDescriptor.h"

#include "FirmwareFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using testfiles::DataRecord;
using testfiles::DeviceDescriptor;
using testfiles::EndRecord;
using testfiles::ImageWithDescriptor;
using testfiles::TempDir;

namespace {

struct Record {
    std::uint16_t Address;
    std::vector<std::uint8_t> Data;
};

struct DescriptorCase {
    const char* Name;
    std::vector<Record> Records;      // in file order
    std::optional<std::uint32_t> Ids; // vendor << 16 | product; none: no descriptor
};
void PrintTo(const DescriptorCase& c, std::ostream* os) {
    *os << c.Name;
}

// A descriptor with one byte changed.
std::vector<std::uint8_t> Changed(std::size_t at, std::uint8_t value) {
    std::vector<std::uint8_t> descriptor = DeviceDescriptor(0x0547, 0x1002);
    descriptor[at] = value;
    return descriptor;
}

// A descriptor of USB version bcd (bcdUSB).
std::vector<std::uint8_t> Usb(std::uint16_t bcd) {
    std::vector<std::uint8_t> descriptor = Changed(2, static_cast<std::uint8_t>(bcd));
    descriptor[3] = static_cast<std::uint8_t>(bcd >> 8);
    return descriptor;
}

// bytes[first, last) of a vector.
std::vector<std::uint8_t> Part(const std::vector<std::uint8_t>& bytes, std::size_t first, std::size_t last) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(first),
            bytes.begin() + static_cast<std::ptrdiff_t>(last)};
}

// Code before and after a descriptor, in one record.
std::vector<std::uint8_t> Around(const std::vector<std::uint8_t>& descriptor) {
    std::vector<std::uint8_t> bytes{0x02, 0x00, 0x40, 0x12, 0x01};
    bytes.insert(bytes.end(), descriptor.begin(), descriptor.end());
    bytes.insert(bytes.end(), {0x22, 0x12, 0x01});
    return bytes;
}

const std::vector<std::uint8_t> Code{0x02, 0x00, 0x40, 0x75, 0x81, 0x5F, 0x12, 0x00, 0x80, 0x80, 0xFE};

std::vector<DescriptorCase> DescriptorCases() {
    const std::vector<std::uint8_t> ours = DeviceDescriptor(0x0547, 0x1002);
    const std::vector<std::uint8_t> other = DeviceDescriptor(0x1234, 0xABCD);
    return {
        {"in one record", {{0x0000, Code}, {0x0100, Around(ours)}}, 0x05471002},
        {"split over two records", {{0x0200, Part(ours, 0, 7)}, {0x0207, Part(ours, 7, 18)}}, 0x05471002},
        {"split over two records in reverse file order",
         {{0x0207, Part(ours, 7, 18)}, {0x0200, Part(ours, 0, 7)}},
         0x05471002},
        {"split over three records, one of a single byte",
         {{0x0300, Part(ours, 0, 9)}, {0x0309, Part(ours, 9, 10)}, {0x030A, Part(ours, 10, 18)}},
         0x05471002},
        {"at the image's end", {{0x0000, Code}, {0x1000 - 18, ours}}, 0x05471002},
        {"at the end of memory", {{0x0000, Code}, {0xFFEE, ours}}, 0x05471002},
        {"at address 0", {{0x0000, ours}}, 0x05471002},
        {"USB 1.0", {{0x0100, Usb(0x0100)}}, 0x05471002},
        {"USB 2.0", {{0x0100, Usb(0x0200)}}, 0x05471002},
        {"8-byte endpoint 0", {{0x0100, Changed(7, 8)}}, 0x05471002},
        {"16-byte endpoint 0", {{0x0100, Changed(7, 16)}}, 0x05471002},
        {"32-byte endpoint 0", {{0x0100, Changed(7, 32)}}, 0x05471002},
        {"two configurations", {{0x0100, Changed(17, 2)}}, 0x05471002},
        {"the lower of two counts, not the first in the file", {{0x0400, other}, {0x0100, ours}}, 0x05471002},
        {"a near miss before the descriptor", {{0x0100, Changed(17, 0)}, {0x0200, other}}, 0x1234ABCD},
        {"a near miss overlapping the descriptor",
         {{0x0100, {0x12, 0x01, 0x10, 0x01, 0x12, 0x01}}, {0x0104, other}},
         0x1234ABCD},
        {"a later record writes over an earlier one's descriptor",
         {{0x0100, ours}, {0x0108, {0x34, 0x12, 0xCD, 0xAB}}},
         0x1234ABCD},
        {"wrong bcdUSB", {{0x0100, Usb(0x0101)}}, std::nullopt},
        {"bcdUSB big-endian", {{0x0100, Usb(0x1001)}}, std::nullopt},
        {"bcdUSB 0x0300", {{0x0100, Usb(0x0300)}}, std::nullopt},
        {"maxpacket 7", {{0x0100, Changed(7, 7)}}, std::nullopt},
        {"maxpacket 0", {{0x0100, Changed(7, 0)}}, std::nullopt},
        {"bNumConfigurations 0", {{0x0100, Changed(17, 0)}}, std::nullopt},
        {"bLength 0x09", {{0x0100, Changed(0, 0x09)}}, std::nullopt},
        {"a configuration descriptor's type", {{0x0100, Changed(1, 0x02)}}, std::nullopt},
        {"a gap inside the descriptor",
         {{0x0200, Part(ours, 0, 7)}, {0x0208, Part(ours, 7, 18)}},
         std::nullopt},
        {"cut short at the end of memory", {{0xFFF0, Part(ours, 0, 16)}}, std::nullopt},
        {"cut short by the image's end", {{0x0100, Part(ours, 0, 17)}}, std::nullopt},
        {"overwritten by a later record", {{0x0100, ours}, {0x0111, {0x00}}}, std::nullopt},
        {"none", {{0x0000, Code}, {0x0100, testfiles::Bytes(255)}}, std::nullopt},
    };
}

class DescriptorInImage : public testing::TestWithParam<DescriptorCase> {};

TEST_P(DescriptorInImage, GivesTheFirstDescriptorsIds) {
    std::string text;
    for (const Record& record : GetParam().Records) {
        text += DataRecord(record.Address, record.Data) + "\n";
    }
    TIntelHex image;
    image.LoadText(text + EndRecord + "\n");
    const std::optional<vemo::DeviceIds> ids = vemo::DeviceDescriptorIds(image);
    if (!GetParam().Ids) {
        EXPECT_FALSE(ids) << std::hex << ids->Vendor << ":" << ids->Product;
        return;
    }
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->Vendor, *GetParam().Ids >> 16);
    EXPECT_EQ(ids->Product, *GetParam().Ids & 0xFFFF);
}

INSTANTIATE_TEST_SUITE_P(Images, DescriptorInImage, testing::ValuesIn(DescriptorCases()),
                         [](const testing::TestParamInfo<DescriptorCase>& info) {
                             return testfiles::TestName(info.param.Name);
                         });

// The image the default choice ("vemo2.hex") loads from a folder.
class ChoiceIds : public testing::Test {
protected:
    std::optional<vemo::ChoiceDeviceIds> Ids(const std::string& choice) const {
        return vemo::FirmwareDeviceIds(choice, {Empty.Path, Folder.Path});
    }
    TempDir Empty;
    TempDir Folder;
};

TEST_F(ChoiceIds, AreThoseOfTheImageTheChoiceLoads) {
    Folder.Write("vemo2.hex", ImageWithDescriptor(0x0547, 0x1002));
    Folder.Write("vemo2_1.hex", ImageWithDescriptor(0x1234, 0x5678));
    const std::optional<vemo::ChoiceDeviceIds> standard = Ids("");
    ASSERT_TRUE(standard);
    EXPECT_EQ(standard->File, Folder.Path / "vemo2.hex");
    EXPECT_EQ(standard->Ids.Vendor, 0x0547);
    EXPECT_EQ(standard->Ids.Product, 0x1002);
    const std::optional<vemo::ChoiceDeviceIds> sliders = Ids("Sliders");
    ASSERT_TRUE(sliders);
    EXPECT_EQ(sliders->File, Folder.Path / "vemo2_1.hex");
    EXPECT_EQ(sliders->Ids.Vendor, 0x1234);
    EXPECT_EQ(sliders->Ids.Product, 0x5678);
}

TEST_F(ChoiceIds, AreTheFirstFoldersImagesAsARunLoadsIt) {
    Empty.Write("vemo2.hex", ImageWithDescriptor(0x0547, 0x1002));
    Folder.Write("vemo2.hex", ImageWithDescriptor(0x1234, 0x5678));
    const std::optional<vemo::ChoiceDeviceIds> ids = Ids("");
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->File, Empty.Path / "vemo2.hex");
    EXPECT_EQ(ids->Ids.Product, 0x1002);
}

TEST_F(ChoiceIds, AreNoneWithoutAnImageOrADescriptorInIt) {
    EXPECT_FALSE(Ids("")) << "no image";
    Folder.Write("vemo2.hex", testfiles::OneByteImage);
    EXPECT_FALSE(Ids("")) << "no descriptor";
    Folder.Write("vemo2.hex", ":0100000000FE\n" + EndRecord + "\n");
    EXPECT_FALSE(Ids("")) << "a broken image";
    Folder.Write("vemo2_2.hex", ImageWithDescriptor(0x0547, 0x1002));
    EXPECT_FALSE(Ids("")) << "another choice's image";
}

} // namespace
