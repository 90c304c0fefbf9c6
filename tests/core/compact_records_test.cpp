// Firmware records are plain values: every byte and address of a large image
// is kept as read, copies outlive the reader, and writing into one record or
// image changes no other.
#include "firmware/IntelHex.h"

#include "FirmwareFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using testfiles::DataRecord;
using testfiles::EndRecord;

namespace {

// 16 images of 64 KiB overlaid, 16-byte records; byte k of record r is
// (r * 7 + k * 13) mod 256.
std::string OverlaidImages() {
    std::string text;
    for (unsigned r = 0; r < 16 * 4096; ++r) {
        std::vector<std::uint8_t> data(16);
        for (unsigned k = 0; k < 16; ++k)
            data[k] = static_cast<std::uint8_t>(r * 7 + k * 13);
        text += DataRecord(static_cast<std::uint16_t>(r * 16), data) + "\r\n";
    }
    return text + EndRecord + "\r\n";
}

void ExpectOverlaidImages(const TIntelHex& hex) {
    ASSERT_EQ(hex.RecordCount(), 16u * 4096);
    for (unsigned r = 0; r < 16 * 4096; ++r) {
        const TIntel_Hex_Record& record = *hex.GetRecord(r);
        ASSERT_EQ(record.Address, static_cast<std::uint16_t>(r * 16)) << r;
        ASSERT_EQ(record.ByteCount, 16) << r;
        for (unsigned k = 0; k < 16; ++k) {
            ASSERT_EQ(record.Data[k], static_cast<std::uint8_t>(r * 7 + k * 13)) << r << " " << k;
            ASSERT_EQ(record.Data.data()[k], record.Data[k]) << r << " " << k;
        }
        ASSERT_EQ(record.Data[16], 0) << r;
        ASSERT_EQ(record.Data[254], 0) << r;
    }
}

} // namespace

TEST(CompactRecords, EveryByteOfAMebibyteOfOverlaidImagesIsKept) {
    const std::string text = OverlaidImages();
    testfiles::TempDir dir;
    TIntelHex fromFile;
    fromFile.LoadPath(dir.Write("big.hex", text));
    ExpectOverlaidImages(fromFile);
    TIntelHex fromText;
    fromText.LoadText(text);
    ExpectOverlaidImages(fromText);
}

TEST(CompactRecords, CopiesOutliveTheReader) {
    std::vector<TIntel_Hex_Record> kept;
    std::optional<TIntelHex> copy;
    {
        TIntelHex hex;
        hex.LoadText(DataRecord(0x0100, {1, 2, 3}) + "\n" + DataRecord(0x0200, {4, 5}) + "\n");
        kept = hex.Records;
        copy = hex;
    }
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].Data[2], 3);
    EXPECT_EQ(kept[1].Data[1], 5);
    EXPECT_EQ(kept[1].Data[2], 0);
    EXPECT_EQ(copy->GetRecord(1)->Data[0], 4);
}

TEST(CompactRecords, WritingIntoOneRecordChangesNoOther) {
    TIntelHex hex;
    hex.LoadText(DataRecord(0x0000, {1, 2}) + "\n" + DataRecord(0x0002, {3, 4}) + "\n");
    TIntel_Hex_Record copy = hex.Records[0];
    copy.Data[0] = 9;   // the copy gets bytes of its own
    copy.Data[200] = 7; // all 255 of them, the rest still 0
    hex.Records[1].Data[1] = 8;
    EXPECT_EQ(copy.Data[0], 9);
    EXPECT_EQ(copy.Data[1], 2);
    EXPECT_EQ(copy.Data[2], 0);
    EXPECT_EQ(copy.Data[200], 7);
    EXPECT_EQ(hex.Records[0].Data[0], 1);
    EXPECT_EQ(hex.Records[0].Data[1], 2);
    EXPECT_EQ(hex.Records[1].Data[0], 3);
    EXPECT_EQ(hex.Records[1].Data[1], 8);
    EXPECT_EQ(hex.Records[0].Data[2], 0); // not the next record's byte

    // A hand-made record and its copy: a write into either leaves the other.
    TIntel_Hex_Record made;
    made.Data[0] = 5;
    TIntel_Hex_Record twin = made;
    twin.Data[0] = 6;
    made.Data[1] = 1;
    EXPECT_EQ(made.Data[0], 5);
    EXPECT_EQ(twin.Data[0], 6);
    EXPECT_EQ(twin.Data[1], 0);
}

// Records of every length keep their bytes, in the value or on the heap;
// a copy and a write into it leave the original as it was read.
TEST(CompactRecords, RecordsOfEveryLengthKeepTheirBytesThroughCopyAndWrite) {
    for (const std::size_t length : {1u, 15u, 16u, 17u, 32u, 254u, 255u}) {
        std::vector<std::uint8_t> data(length);
        for (std::size_t k = 0; k < length; ++k)
            data[k] = static_cast<std::uint8_t>(k + 1);
        TIntelHex hex;
        hex.LoadText(DataRecord(0x0000, data) + "\n");
        const TIntel_Hex_Record& read = hex.Records[0];
        ASSERT_EQ(read.ByteCount, length);
        TIntel_Hex_Record copy = read;
        copy.Data[0] = 0xEE;
        for (std::size_t k = 0; k < TIntelHexBytes::Capacity; ++k) {
            const std::uint8_t expected = k < length ? static_cast<std::uint8_t>(k + 1) : 0;
            ASSERT_EQ(read.Data[k], expected) << length << " " << k;
            if (k < length) {
                ASSERT_EQ(read.Data.data()[k], expected) << length << " " << k;
            }
            ASSERT_EQ(copy.Data[k], k == 0 ? 0xEE : expected) << length << " " << k;
        }
    }
}

// What a later load appends leaves the records of the earlier one as they
// were; a failed line keeps the records before it.
TEST(CompactRecords, LoadsAppendAndKeepEarlierBytes) {
    TIntelHex hex;
    hex.LoadText(DataRecord(0x0010, {0xAA, 0xBB}) + "\n");
    EXPECT_THROW(hex.LoadText(DataRecord(0x0020, {0xCC}) + "\n:0100000000\n"), EIntelHexWrongFormat);
    ASSERT_EQ(hex.RecordCount(), 2u);
    EXPECT_EQ(hex.Records[0].Data[1], 0xBB);
    EXPECT_EQ(hex.Records[1].Data[0], 0xCC);
    EXPECT_EQ(hex.Records[1].Data[1], 0);
    std::vector<std::uint8_t> read(hex.Records[0].Data.begin(), hex.Records[0].Data.end());
    ASSERT_EQ(read.size(), TIntelHexBytes::Capacity);
    EXPECT_EQ(read[0], 0xAA);
    EXPECT_EQ(read[1], 0xBB);
    EXPECT_EQ(read[2], 0);
}

// A whole image copied: changing, emptying or reloading either leaves the
// other's records as they were read.
TEST(CompactRecords, ACopiedImageIsIndependentOfItsOriginal) {
    TIntelHex original;
    original.LoadText(DataRecord(0x0100, {1, 2, 3}) + "\n" + DataRecord(0x0200, {4}) + "\n");
    TIntelHex copy = original;
    copy.Records[0].Data[1] = 0x20;
    copy.Records[0].Address = 0x0300;
    original.Records[1].Data[0] = 0x40;
    EXPECT_EQ(original.Records[0].Data[1], 2);
    EXPECT_EQ(original.Records[0].Address, 0x0100);
    EXPECT_EQ(copy.Records[1].Data[0], 4);
    EXPECT_EQ(copy.Records[0].Data[1], 0x20);

    original.Records.clear();
    original.LoadText(DataRecord(0x0400, {9, 9}) + "\n");
    ASSERT_EQ(copy.RecordCount(), 2u);
    EXPECT_EQ(copy.Records[0].Data[0], 1);
    EXPECT_EQ(copy.Records[0].Data[2], 3);
    EXPECT_EQ(copy.Records[0].Data[3], 0);
    EXPECT_EQ(copy.Records[1].Address, 0x0200);
    EXPECT_EQ(copy.Records[1].ByteCount, 1);
    EXPECT_EQ(copy.Records[1].Line, 2u);
    const std::uint8_t* bytes = copy.Records[0].Data.data();
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], 0x20);
    EXPECT_EQ(bytes[2], 0x03);
}

// A record made by hand that was never written reads as 255 zeros, also
// through data(), which a transfer of its ByteCount bytes takes.
TEST(CompactRecords, AnUnwrittenRecordReadsAsZeros) {
    TIntel_Hex_Record made;
    made.ByteCount = 4;
    const TIntel_Hex_Record& read = made;
    const std::vector<std::uint8_t> all(read.Data.begin(), read.Data.end());
    EXPECT_EQ(all, std::vector<std::uint8_t>(TIntelHexBytes::Capacity, 0));
    EXPECT_EQ(std::count(read.Data.data(), read.Data.data() + TIntelHexBytes::Capacity, 0),
              static_cast<std::ptrdiff_t>(TIntelHexBytes::Capacity));
}
