// The USB IDs a firmware image's own device descriptor gives the adapter: the
// descriptor found in the memory the image leaves, across records, and the
// image a firmware choice loads.
#include "firmware/DeviceDescriptor.h"

#include "FirmwareFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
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

// Ids packs both numbers into one value, so 0x05471002 stands for vendor 0x0547 and product
// 0x1002.
struct DescriptorCase {
    const char* Name;
    std::vector<std::string> Records; // data records, in file order
    std::optional<std::uint32_t> Ids; // vendor << 16 | product; none: no descriptor
};
// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failing case would show as raw bytes.
void PrintTo(const DescriptorCase& c, std::ostream* os) {
    *os << c.Name;
}

// A descriptor with one byte changed.
std::vector<std::uint8_t> Changed(std::size_t at, std::uint8_t value) {
    // The index is not checked, so at must lie inside the descriptor's 18 bytes; the callers here
    // use 0, 1, 2, 7 and 17.
    std::vector<std::uint8_t> descriptor = DeviceDescriptor(0x0547, 0x1002);
    descriptor[at] = value;
    return descriptor;
}

// A descriptor of USB version bcd (bcdUSB).
std::vector<std::uint8_t> Usb(std::uint16_t bcd) {
    // bcdUSB is stored low byte first: 0x0200 becomes 0x00, 0x02. The cast keeps the low byte for
    // offset 2, and the next line puts the high byte at offset 3.
    std::vector<std::uint8_t> descriptor = Changed(2, static_cast<std::uint8_t>(bcd));
    descriptor[3] = static_cast<std::uint8_t>(bcd >> 8);
    return descriptor;
}

// bytes[first, last) of a vector.
std::vector<std::uint8_t> Part(const std::vector<std::uint8_t>& bytes, std::size_t first, std::size_t last) {
    // Needs first <= last <= bytes.size(). Parts sharing a bound join without overlap: [0, 7) and
    // [7, 18) give 7 and 11 bytes.
    return {bytes.begin() + static_cast<std::ptrdiff_t>(first),
            bytes.begin() + static_cast<std::ptrdiff_t>(last)};
}

// Code before and after a descriptor, in one record.
std::vector<std::uint8_t> Around(const std::vector<std::uint8_t>& descriptor) {
    // The last two bytes, 0x12 0x01, are also how a descriptor begins, so a search meets a false
    // start at offset 3 before the real one at offset 5.
    std::vector<std::uint8_t> bytes{0x02, 0x00, 0x40, 0x12, 0x01};
    bytes.insert(bytes.end(), descriptor.begin(), descriptor.end());
    bytes.insert(bytes.end(), {0x22, 0x12, 0x01});
    return bytes;
}

// The one 0x12 in here is followed by 0x00, so this filler holds no descriptor start.
const std::vector<std::uint8_t> Code{0x02, 0x00, 0x40, 0x75, 0x81, 0x5F, 0x12, 0x00, 0x80, 0x80, 0xFE};

std::vector<DescriptorCase> DescriptorCases() {
    // The two descriptors differ in both IDs, so a case that uses both shows which one the search
    // took.
    const std::vector<std::uint8_t> ours = DeviceDescriptor(0x0547, 0x1002);
    const std::vector<std::uint8_t> other = DeviceDescriptor(0x1234, 0xABCD);
    // Addresses are chosen at the edges: 0x1000 - 18 is 0x0FEE, whose last byte is 0x0FFF, and
    // 0xFFEE + 18 is 0x10000, just past 16-bit memory. In the overlapping case the real descriptor
    // starts at 0x0104, inside the 18 bytes of the failed candidate at 0x0100, so a search must
    // not skip a whole descriptor after a miss. Writing at 0x0108 replaces offsets 8 to 11, vendor
    // and product; writing at 0x0111 replaces offset 17, the configuration count. Usb(0x1001)
    // yields 0x01, 0x10, which is 0x0110 with its bytes swapped.
    return {
        {"in one record", {DataRecord(0x0000, Code), DataRecord(0x0100, Around(ours))}, 0x05471002},
        {"split over two records",
         {DataRecord(0x0200, Part(ours, 0, 7)), DataRecord(0x0207, Part(ours, 7, 18))},
         0x05471002},
        {"split over two records in reverse file order",
         {DataRecord(0x0207, Part(ours, 7, 18)), DataRecord(0x0200, Part(ours, 0, 7))},
         0x05471002},
        {"split over three records, one of a single byte",
         {DataRecord(0x0300, Part(ours, 0, 9)), DataRecord(0x0309, Part(ours, 9, 10)),
          DataRecord(0x030A, Part(ours, 10, 18))},
         0x05471002},
        {"at the image's end", {DataRecord(0x0000, Code), DataRecord(0x1000 - 18, ours)}, 0x05471002},
        {"at the end of memory", {DataRecord(0x0000, Code), DataRecord(0xFFEE, ours)}, 0x05471002},
        {"at address 0", {DataRecord(0x0000, ours)}, 0x05471002},
        {"USB 1.0", {DataRecord(0x0100, Usb(0x0100))}, 0x05471002},
        {"USB 2.0", {DataRecord(0x0100, Usb(0x0200))}, 0x05471002},
        {"8-byte endpoint 0", {DataRecord(0x0100, Changed(7, 8))}, 0x05471002},
        {"16-byte endpoint 0", {DataRecord(0x0100, Changed(7, 16))}, 0x05471002},
        {"32-byte endpoint 0", {DataRecord(0x0100, Changed(7, 32))}, 0x05471002},
        {"two configurations", {DataRecord(0x0100, Changed(17, 2))}, 0x05471002},
        {"the lower of two counts, not the first in the file",
         {DataRecord(0x0400, other), DataRecord(0x0100, ours)},
         0x05471002},
        {"a near miss before the descriptor",
         {DataRecord(0x0100, Changed(17, 0)), DataRecord(0x0200, other)},
         0x1234ABCD},
        {"a near miss overlapping the descriptor",
         {DataRecord(0x0100, std::vector<std::uint8_t>{0x12, 0x01, 0x10, 0x01, 0x12, 0x01}),
          DataRecord(0x0104, other)},
         0x1234ABCD},
        {"a later record writes over an earlier one's descriptor",
         {DataRecord(0x0100, ours), DataRecord(0x0108, std::vector<std::uint8_t>{0x34, 0x12, 0xCD, 0xAB})},
         0x1234ABCD},
        {"wrong bcdUSB", {DataRecord(0x0100, Usb(0x0101))}, std::nullopt},
        {"bcdUSB big-endian", {DataRecord(0x0100, Usb(0x1001))}, std::nullopt},
        {"bcdUSB 0x0300", {DataRecord(0x0100, Usb(0x0300))}, std::nullopt},
        {"maxpacket 7", {DataRecord(0x0100, Changed(7, 7))}, std::nullopt},
        {"maxpacket 0", {DataRecord(0x0100, Changed(7, 0))}, std::nullopt},
        {"bNumConfigurations 0", {DataRecord(0x0100, Changed(17, 0))}, std::nullopt},
        {"bLength 0x09", {DataRecord(0x0100, Changed(0, 0x09))}, std::nullopt},
        {"a configuration descriptor's type", {DataRecord(0x0100, Changed(1, 0x02))}, std::nullopt},
        // The byte left out, bDeviceClass, would read as the descriptor's own 0.
        {"a gap inside the descriptor",
         {DataRecord(0x0200, Part(ours, 0, 4)), DataRecord(0x0205, Part(ours, 5, 18))},
         std::nullopt},
        {"cut short at the end of memory", {DataRecord(0xFFF0, Part(ours, 0, 16))}, std::nullopt},
        {"cut short by the image's end", {DataRecord(0x0100, Part(ours, 0, 17))}, std::nullopt},
        {"overwritten by a later record",
         {DataRecord(0x0100, ours), DataRecord(0x0111, std::vector<std::uint8_t>{0x00})},
         std::nullopt},
        {"none", {DataRecord(0x0000, Code), DataRecord(0x0100, testfiles::Bytes(255))}, std::nullopt},
    };
}

class DescriptorInImage : public testing::TestWithParam<DescriptorCase> {};

TEST_P(DescriptorInImage, GivesTheFirstDescriptorsIds) {
    std::string text;
    // File order is kept because the overwrite cases depend on which record comes later.
    for (const std::string& record : GetParam().Records) {
        text += record + "\n";
    }
    TIntelHex image;
    image.LoadText(text + EndRecord + "\n");
    const std::optional<vemo::DeviceIds> ids = vemo::DeviceDescriptorIds(image);
    if (!GetParam().Ids) {
        // The streamed text is evaluated only if the check fails, and then ids holds a value, so
        // reading it through the arrow is valid.
        EXPECT_FALSE(ids) << std::hex << ids->Vendor << ":" << ids->Product;
        // The checks below read the expected Ids, which is empty in this branch.
        return;
    }
    ASSERT_TRUE(ids);
    // The packed value is split again: 0x05471002 >> 16 is 0x0547, and its low 16 bits are 0x1002.
    EXPECT_EQ(ids->Vendor, *GetParam().Ids >> 16);
    EXPECT_EQ(ids->Product, *GetParam().Ids & 0xFFFF);
}

INSTANTIATE_TEST_SUITE_P(Images, DescriptorInImage, testing::ValuesIn(DescriptorCases()),
                         [](const testing::TestParamInfo<DescriptorCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them unique, so two cases must not end up with the
                             // same one.
                             return testfiles::TestName(info.param.Name);
                         });

// The image the default choice ("vemo2.hex") loads from a folder.
class ChoiceIds : public testing::Test {
protected:
    // Empty is searched before Folder, so an image in Folder counts only while Empty has no file
    // of that name.
    std::optional<vemo::ChoiceDeviceIds> Ids(const std::string& choice) const {
        return vemo::FirmwareDeviceIds(choice, {Empty.Path, Folder.Path});
    }
    TempDir Empty;
    TempDir Folder;
};

// ids are those of file, vendor:product.
void ExpectIds(const std::optional<vemo::ChoiceDeviceIds>& ids, const std::filesystem::path& file,
               std::uint16_t vendor, std::uint16_t product) {
    // A failed ASSERT leaves this helper, not the calling test; it keeps the lines below from
    // reading an empty optional.
    ASSERT_TRUE(ids) << file;
    EXPECT_EQ(ids->File, file);
    EXPECT_EQ(ids->Ids.Vendor, vendor);
    EXPECT_EQ(ids->Ids.Product, product);
}

TEST_F(ChoiceIds, AreThoseOfTheImageTheChoiceLoads) {
    // Each image gets its own IDs, so a mix-up of the two choices would show in the numbers as
    // well as in the path.
    Folder.Write("vemo2.hex", ImageWithDescriptor(0x0547, 0x1002));
    Folder.Write("vemo2_1.hex", ImageWithDescriptor(0x1234, 0x5678));
    ExpectIds(Ids(""), Folder.Path / "vemo2.hex", 0x0547, 0x1002);
    ExpectIds(Ids("Sliders"), Folder.Path / "vemo2_1.hex", 0x1234, 0x5678);
}

TEST_F(ChoiceIds, AreTheFirstFoldersImagesAsARunLoadsIt) {
    // Both folders hold the name here, so the search order alone decides.
    Empty.Write("vemo2.hex", ImageWithDescriptor(0x0547, 0x1002));
    Folder.Write("vemo2.hex", ImageWithDescriptor(0x1234, 0x5678));
    ExpectIds(Ids(""), Empty.Path / "vemo2.hex", 0x0547, 0x1002);
}

TEST_F(ChoiceIds, AreNoneWithoutAnImageOrADescriptorInIt) {
    // The steps build on each other in one folder: first nothing, then an image without a
    // descriptor, then a broken one.
    EXPECT_FALSE(Ids("")) << "no image";
    Folder.Write("vemo2.hex", testfiles::OneByteImage);
    EXPECT_FALSE(Ids("")) << "no descriptor";
    // The record's bytes add up to 0x01, so its checksum would have to be 0xFF; 0xFE makes the
    // image unreadable, and the result is then empty, not an exception.
    Folder.Write("vemo2.hex", ":0100000000FE\n" + EndRecord + "\n");
    EXPECT_FALSE(Ids("")) << "a broken image";
    // The broken vemo2.hex is still there; a good image under the name of "2nd Joystick" must not
    // stand in for it.
    Folder.Write("vemo2_2.hex", ImageWithDescriptor(0x0547, 0x1002));
    EXPECT_FALSE(Ids("")) << "another choice's image";
}

} // namespace
