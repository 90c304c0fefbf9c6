#include "firmware/IntelHex.h"

#include "firmware/FirmwareLookup.h"

#include "FirmwareFiles.h"
#include "ThrowsReason.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

using testfiles::Bytes;
using testfiles::DataRecord;
using testfiles::EndRecord;
using testfiles::HexRecord;
using testfiles::TempDir;
using ::testing::Field;
using ::testing::Property;
using testutil::ThrowsReason;

namespace {

// One data record the reader must hold. The size of data doubles as the byte count expected of it.
struct Expected {
    std::uint16_t address;
    std::vector<std::uint8_t> data;
};

struct ValidCase {
    const char* name;
    // Whole file content, line ends included, because CR LF and a missing last line end are cases
    // of their own.
    std::string text;
    std::vector<Expected> records;
};

const std::vector<std::uint8_t> Sixteen = Bytes(16, 0x10);

std::vector<ValidCase> ValidCases() {
    const std::string lower = HexRecord(0, 0xABCD, {0xAB, 0xCD, 0xEF, 0xFA}, true);
    return {
        {"16-byte record", DataRecord(0x0000, Sixteen) + "\n" + EndRecord + "\n", {{0x0000, Sixteen}}},
        {"32-byte record",
         DataRecord(0x1234, Bytes(32, 7)) + "\n" + EndRecord + "\n",
         {{0x1234, Bytes(32, 7)}}},
        {"255-byte record",
         DataRecord(0x0100, Bytes(255, 1)) + "\n" + EndRecord + "\n",
         {{0x0100, Bytes(255, 1)}}},
        {"record ending at 0xFFFF",
         DataRecord(0xFFF0, Sixteen) + "\n" + EndRecord + "\n",
         {{0xFFF0, Sixteen}}},
        {"unsorted records keep file order",
         DataRecord(0x0200, {1}) + "\n" + DataRecord(0x0000, {2}) + "\n" + DataRecord(0x0100, {3}) + "\n" +
             EndRecord + "\n",
         {{0x0200, {1}}, {0x0000, {2}}, {0x0100, {3}}}},
        {"lower-case digits", lower + "\n" + EndRecord + "\n", {{0xABCD, {0xAB, 0xCD, 0xEF, 0xFA}}}},
        {"CR LF line ends", DataRecord(0x0010, {9, 8}) + "\r\n" + EndRecord + "\r\n", {{0x0010, {9, 8}}}},
        {"last line without line end", DataRecord(0x0010, {9, 8}), {{0x0010, {9, 8}}}},
        {"no end record",
         DataRecord(0x0010, {9}) + "\n" + DataRecord(0x0020, {8}) + "\n",
         {{0x0010, {9}}, {0x0020, {8}}}},
        {"lines after the end record are not read",
         DataRecord(0x0000, {5}) + "\n" + EndRecord + "\n" + "; not a record\n" + DataRecord(0x0100, {6}) +
             "\n",
         {{0x0000, {5}}}},
        {"zero bases and start addresses are not kept",
         HexRecord(4, 0, {0, 0}) + "\n" + HexRecord(2, 0, {0, 0}) + "\n" + DataRecord(0x0040, {1}) + "\n" +
             HexRecord(3, 0, {0, 0, 0, 0}) + "\n" + HexRecord(5, 0, {0, 0, 0x12, 0x34}) + "\n" + EndRecord +
             "\n",
         {{0x0040, {1}}}},
        {"a record after a longer one not kept has zeros past its bytes",
         HexRecord(5, 0, {0xAA, 0xBB, 0xCC, 0xDD}) + "\n" + DataRecord(0x0080, {7}) + "\n" +
             DataRecord(0x0090, Bytes(32, 0xEE)) + "\n" + DataRecord(0x00B0, {6}) + "\n" + EndRecord + "\n",
         {{0x0080, {7}}, {0x0090, Bytes(32, 0xEE)}, {0x00B0, {6}}}},
    };
}

// GoogleTest finds this overload through the argument's namespace and prints the name for a
// parameter; without it the struct would appear as a dump of raw bytes.
void PrintTo(const ValidCase& c, std::ostream* os) {
    *os << c.name;
}

class ValidFiles : public ::testing::TestWithParam<ValidCase> {};

TEST_P(ValidFiles, GiveTheirDataRecordsInFileOrder) {
    const ValidCase& c = GetParam();
    TempDir dir;
    TIntelHex reader;
    reader.LoadPath(dir.Write("fw.hex", c.text));

    // Must stop the test on a mismatch, since the loop below indexes by the expected count.
    ASSERT_EQ(reader.RecordCount(), c.records.size());
    for (std::size_t i = 0; i < c.records.size(); ++i) {
        const TIntel_Hex_Record* record = reader.GetRecord(static_cast<long long>(i));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->Address, c.records[i].address) << "record " << i;
        EXPECT_EQ(record->RecordType, 0) << "record " << i;
        ASSERT_EQ(record->ByteCount, c.records[i].data.size()) << "record " << i;
        // Runs over the whole Data array, not just ByteCount bytes, so bytes left over from a
        // longer record read earlier would show. With one byte expected, Data[0] is compared with
        // it and the others with 0.
        for (std::size_t k = 0; k < record->Data.size(); ++k) {
            const std::uint8_t want = k < c.records[i].data.size() ? c.records[i].data[k] : 0;
            ASSERT_EQ(record->Data[k], want) << "record " << i << " byte " << k;
        }
    }
}

// GoogleTest accepts only letters, digits and underscores in a parameter name, so a name such as
// "32-byte record" has to go through TestName. Names within one table must also stay distinct
// after that, or registration fails.
INSTANTIATE_TEST_SUITE_P(IntelHex, ValidFiles, ::testing::ValuesIn(ValidCases()),
                         [](const auto& info) { return testfiles::TestName(info.param.name); });

// The texts in why are compared whole with the exception's Detail, so rewording a message in the
// reader means changing this table too.
struct BadCase {
    const char* name;
    std::string line;
    std::string why; // what the reader says is wrong with the line
};

// Works on a copy and overwrites the last two characters, so the line must end in its checksum,
// without a line end behind it.
std::string WithChecksum(std::string line, const char* checksum) {
    line.replace(line.size() - 2, 2, checksum);
    return line;
}

std::vector<BadCase> BadCases() {
    // The base most cases are bent from. It has 17 characters: colon, 2 for the count, 4 address,
    // 2 type, 6 data and 2 checksum. Its bytes 03 01 00 00 11 22 33 add up to 0x6A, and 0x100 -
    // 0x6A gives the checksum 0x96 named below.
    const std::string good = DataRecord(0x0100, {0x11, 0x22, 0x33});
    std::string nonHex = good;
    // Index 10 is the second digit of the first data byte; messages count columns from 1, hence
    // column 11.
    nonHex[10] = 'G';
    // The minimum of 11 characters is a record without data. The line with the bad byte count is
    // exactly 11 long, so it gets past that limit and is reported for its digit. The singular
    // forms, "1 character" and "1 data byte", are part of the expected wording.
    return {
        {"empty line", "", "empty line"},
        {"comment line", "; built by the firmware makefile", "starts with ';', not ':'"},
        {"leading blank", " " + good, "starts with 0x20, not ':'"},
        {"leading tab", "\t" + good, "starts with 0x09, not ':'"},
        {"colon only", ":", "1 character, too short for a record (at least 11)"},
        {"too short for the fixed columns", ":0001000", "8 characters, too short for a record (at least 11)"},
        {"too short for its byte count", good.substr(0, good.size() - 4),
         "13 characters, expected 17 for 3 data bytes"},
        {"longer than its byte count", good + "00", "19 characters, expected 17 for 3 data bytes"},
        {"trailing blank", good + " ", "18 characters, expected 17 for 3 data bytes"},
        {"non-hex digit", nonHex, "'G' at column 11 is no hex digit"},
        {"non-hex byte count", ":X0010000FF", "'X' at column 2 is no hex digit"},
        {"wrong checksum", WithChecksum(good, "00"), "checksum 0x00, expected 0x96"},
        {"checksum one off", WithChecksum(good, "97"), "checksum 0x97, expected 0x96"},
        {"non-zero extended linear address", HexRecord(4, 0, {0x00, 0x01}),
         "address record of type 0x04 moves the data past 0xFFFF"},
        {"non-zero extended segment address", HexRecord(2, 0, {0x10, 0x00}),
         "address record of type 0x02 moves the data past 0xFFFF"},
        {"address record of the wrong length", HexRecord(4, 0, {0x00}),
         "address record of type 0x04 with 1 data byte, expected 2"},
        {"record type 06", HexRecord(6, 0, {0x01}), "unknown record type 0x06"},
        {"data past 0xFFFF", DataRecord(0xFFF8, Bytes(16)), "16 data bytes at 0xFFF8 run past 0xFFFF"},
    };
}

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

class BadLines : public ::testing::TestWithParam<BadCase> {};

// The bad line comes twelfth, after eleven good records (CR LF line ends on
// the first): the reader names that line and what is wrong with it, and the
// message stays the system's own.
TEST_P(BadLines, RaiseWrongFormatWithTheirLineAndKeepTheRecordsBefore) {
    TempDir dir;
    TIntelHex reader;
    std::string text = DataRecord(0x0000, {1, 2}) + "\r\n";
    for (std::uint16_t i = 1; i < 11; ++i)
        text += DataRecord(static_cast<std::uint16_t>(0x10 * i), {static_cast<std::uint8_t>(i)}) + "\n";
    const auto path = dir.Write("fw.hex", text + GetParam().line + "\n" + EndRecord + "\n");
    EXPECT_THAT([&] { reader.LoadPath(path); },
                ThrowsReason<EIntelHexWrongFormat>(
                    Reason::Firmware, "Firmware file has no valid structure",
                    Field("Line", &EIntelHexWrongFormat::Line, 12u),
                    Field("Detail", &EIntelHex::Detail, GetParam().why),
                    Property("Explanation", &EIntelHex::Explanation, "line 12: " + GetParam().why)));
    EXPECT_EQ(reader.RecordCount(), 11u);
}

// A file that gives the adapter nothing to run: refused as a whole, with no
// line to point at, whether it is read from its path or from its text.
TEST(IntelHex, AnImageWithoutDataIsRefused) {
    TempDir dir;
    for (const testfiles::ImageWithoutData& c : testfiles::ImagesWithoutData()) {
        SCOPED_TRACE(c.Name);
        const auto path = dir.Write("fw.hex", c.Text);
        for (const bool fromText : {false, true}) {
            TIntelHex reader;
            EXPECT_THAT(
                [&] {
                    if (fromText)
                        reader.LoadText(c.Text);
                    else
                        reader.LoadPath(path);
                },
                ThrowsReason<EIntelHexWrongFormat>(Reason::Firmware, "Firmware file has no valid structure",
                                                   Field("Line", &EIntelHexWrongFormat::Line, 0u),
                                                   Field("Detail", &EIntelHex::Detail, c.Why),
                                                   Property("Explanation", &EIntelHex::Explanation, c.Why)))
                << (fromText ? "from its text" : "from its path");
        }
    }
}

// Each read is judged on its own: a second file without data is refused
// although the records of the first are in the list.
TEST(IntelHex, ASecondReadWithoutDataIsRefusedToo) {
    TIntelHex reader;
    reader.LoadText(DataRecord(0x0100, {1}) + "\n");
    EXPECT_THROW(reader.LoadText(EndRecord + "\n"), EIntelHexWrongFormat);
    EXPECT_EQ(reader.RecordCount(), 1u);
}

// Every record knows the line it came from, counted over every line read.
TEST(IntelHex, RecordsKnowTheirLines) {
    TIntelHex reader;
    reader.LoadText(HexRecord(4, 0, {0, 0}) + "\r\n" + DataRecord(0x0100, {1}) + "\r\n" +
                    HexRecord(5, 0, {0, 0, 0, 0}) + "\n" + DataRecord(0x0200, {}) + "\n" +
                    DataRecord(0x0300, {3}) + "\n" + EndRecord + "\n");
    ASSERT_EQ(reader.RecordCount(), 3u);
    EXPECT_EQ(reader.Records[0].Line, 2u);
    EXPECT_EQ(reader.Records[1].Line, 4u);
    EXPECT_EQ(reader.Records[2].Line, 5u);
}

// Read from a text, the lines are counted the same way.
TEST(IntelHex, TextReadNamesTheBadLine) {
    TIntelHex reader;
    EXPECT_THAT([&] { reader.LoadText(DataRecord(0, {1}) + "\n\n"); },
                ThrowsReason<EIntelHexWrongFormat>(
                    Reason::Firmware, "Firmware file has no valid structure",
                    Property("Explanation", &EIntelHex::Explanation, "line 2: empty line")));
}

INSTANTIATE_TEST_SUITE_P(IntelHex, BadLines, ::testing::ValuesIn(BadCases()),
                         [](const auto& info) { return testfiles::TestName(info.param.name); });

TEST(IntelHex, GetRecordOutsideTheListIsNull) {
    TempDir dir;
    TIntelHex reader;
    reader.LoadPath(dir.Write("fw.hex", DataRecord(0, {1}) + "\n" + DataRecord(1, {2}) + "\n"));
    ASSERT_EQ(reader.RecordCount(), 2u);
    // Index 1 is the last of two records, so 1 and 2 lie on either side of the upper limit.
    EXPECT_NE(reader.GetRecord(1), nullptr);
    EXPECT_EQ(reader.GetRecord(2), nullptr);
    EXPECT_EQ(reader.GetRecord(-1), nullptr);
}

// The executable's directory first, the installed folder of the configured
// prefix among the rest (the order of the others: firmware_lookup_test).
TEST(IntelHex, DefaultDirsStartAtTheExecutablesDirectoryAndHoldTheInstalledFolder) {
    const auto dirs = vemo::DefaultFirmwareDirs();
    ASSERT_GE(dirs.size(), 2u);
    EXPECT_TRUE(
        std::filesystem::exists(dirs[0] / (std::string("vemo_core_tests") + testfiles::ExecutableSuffix)))
        << dirs[0];
    EXPECT_NE(std::find(dirs.begin() + 1, dirs.end(), std::filesystem::path(VEMO_EXPECTED_FIRMWARE_DIR)),
              dirs.end());
}

} // namespace
