// The hex text reader: its digit converter, and what LoadHexFile stores for
// well-formed, malformed, short, long and unterminated lines.
#include "hexbuffer/Tovohex.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// 16 data bytes 00 11 22 ... FF as hex text.
const std::string Data16 = "00112233445566778899AABBCCDDEEFF";
const std::string Line1700 = ":101700"
                             "00" +
                             Data16 + "E8";
const std::string EndRecord = ":00000001FF";

class HexReader : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               (std::string("vemo_hexreader_") + info->name() + "_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        buffer_ = std::make_unique<TovoHex>();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Writes text as it stands (no line end added) and returns the path.
    std::string Write(const std::string& text, const char* name = "in.hex") {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // Loads lines joined by eol, each line followed by eol.
    int Load(const std::vector<std::string>& lines, const std::string& eol = "\n") {
        std::string text;
        for (const auto& l : lines)
            text += l + eol;
        return buffer_->LoadHexFile(Write(text));
    }

    const HexLine& Rec(std::size_t i) const { return (*buffer_)[i]; }

    fs::path dir_;
    std::unique_ptr<TovoHex> buffer_;
};

void ExpectRecord(const HexLine& r, int count, int address, int type, const std::vector<int>& data) {
    EXPECT_EQ(r.ByteCount, count);
    EXPECT_EQ(r.Address, address);
    EXPECT_EQ(r.RecordType, type);
    for (std::size_t k = 0; k < data.size(); ++k)
        EXPECT_EQ(r.Data[k], data[k]) << "data byte " << k;
}

std::vector<int> Bytes16() {
    std::vector<int> v;
    for (int k = 0; k < 16; ++k)
        v.push_back(0x11 * k);
    return v;
}

} // namespace

TEST(HexValue, TwoOrFourHexDigitsOfEitherCase) {
    struct Case {
        const char* text;
        int value;
    };
    const Case cases[] = {
        {"FF", 255},
        {"ff", 255},
        {"fF", 255},
        {"00", 0},
        {"09", 9},
        {"0a", 10},
        {"0A", 10},
        {"0f", 15},
        {"0F", 15},
        {"a0", 160},
        {"1700", 5888},
        {"0000", 0},
        {"FFFF", 65535},
        {"ffff", 65535},
        {"AbCd", 0xABCD},
        {"0010", 16},
        // wrong length
        {"", -1},
        {"F", -1},
        {"123", -1},
        {"12345", -1},
        {"FFFFFF", -1},
        // characters next to the digit ranges, and other non-digits
        {"/0", -1},
        {"0:", -1},
        {"@0", -1},
        {"0G", -1},
        {"`0", -1},
        {"0g", -1},
        {" 1", -1},
        {"1 ", -1},
        {"+1", -1},
        {"-1", -1},
        {"0x", -1},
        {"17z0", -1},
        {"170\n", -1},
        {"\xff"
         "0",
         -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TovoHex::HexValue(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(TovoHex::HexValue(std::string_view("0\0", 2)), -1);
}

TEST_F(HexReader, OneDataLineAndTheEndRecord) {
    EXPECT_EQ(Load({Line1700, EndRecord}), 1);
    ExpectRecord(Rec(0), 16, 0x1700, 0, Bytes16());
    EXPECT_EQ(Rec(1).ByteCount, 0);
    EXPECT_EQ(buffer_->LinesInUse(), 1u);
}

TEST_F(HexReader, EmptyFileLeavesTheBufferEmpty) {
    EXPECT_EQ(buffer_->LoadHexFile(Write("")), 0);
    EXPECT_EQ(buffer_->LinesInUse(), 0u);
}

TEST_F(HexReader, UpperAndLowerCaseDigitsGiveTheSameRecords) {
    Load({":04ABCD00DEADBEEF00", EndRecord});
    const HexLine upper = Rec(0);
    Load({":04abcd00deadbeef00", EndRecord});
    ExpectRecord(Rec(0), upper.ByteCount, upper.Address, upper.RecordType,
                 {upper.Data[0], upper.Data[1], upper.Data[2], upper.Data[3]});
    ExpectRecord(upper, 4, 0xABCD, 0, {0xDE, 0xAD, 0xBE, 0xEF});
}

// A malformed pair or quadruple stores all ones and the reading goes on.
TEST_F(HexReader, MalformedDigitsStoreAllOnes) {
    EXPECT_EQ(Load({
                  ":02170000x1020F", // data byte 0
                  ":0217G0000102FF", // address
                  ":021700?g0102FF", // record type
                  ":0217100001-2FF", // data byte 1
                  EndRecord,
              }),
              4);
    ExpectRecord(Rec(0), 2, 0x1700, 0, {255, 2});
    ExpectRecord(Rec(1), 2, 65535, 0, {1, 2});
    ExpectRecord(Rec(2), 2, 0x1700, 255, {1, 2});
    ExpectRecord(Rec(3), 2, 0x1710, 0, {1, 255});
}

TEST_F(HexReader, ChecksumIsNeitherNeededNorChecked) {
    Load({":021700000102", ":0217020003040000", ":02170400050600", EndRecord});
    EXPECT_EQ(buffer_->LinesInUse(), 3u);
    ExpectRecord(Rec(0), 2, 0x1700, 0, {1, 2});
    ExpectRecord(Rec(1), 2, 0x1702, 0, {3, 4});
    ExpectRecord(Rec(2), 2, 0x1704, 0, {5, 6});
}

TEST_F(HexReader, TypeFourLineIsStoredAsFound) {
    Load({":02000004ABCDFA", Line1700, EndRecord});
    ExpectRecord(Rec(0), 2, 0, 4, {0xAB, 0xCD});
    ExpectRecord(Rec(1), 16, 0x1700, 0, Bytes16());
}

// Each of these lines ends the reading; what came before stays, nothing of
// the bad line or behind it is stored.
TEST_F(HexReader, LinesThatEndTheReading) {
    struct Case {
        const char* name;
        std::string line;
    };
    const Case cases[] = {
        {"end record", EndRecord},
        {"end record without type", ":0000"},
        {"no colon", "02170000010200"},
        {"blank line", ""},
        {"comment", "; data follow"},
        {"leading blank", " " + Line1700},
        {"byte count 17", ":11170000" + Data16 + "00"},
        {"byte count not hex (255)", ":Z0170000" + Data16 + Data16},
        {"too short for the fixed columns", ":1017000"},
        {"colon only", ":"},
        {"data one digit short", ":02170000010"},
        {"data one pair short", ":1017000000112233445566778899AABBCCDDEE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Load({":02100000AABB00", c.line, Line1700, EndRecord}), 1);
        ExpectRecord(Rec(0), 2, 0x1000, 0, {0xAA, 0xBB});
        EXPECT_EQ(Rec(1).ByteCount, 0);
        EXPECT_EQ(Rec(1).Address, 0);
        EXPECT_EQ(buffer_->LinesInUse(), 1u);
    }
}

TEST_F(HexReader, ByteCount16IsTheLargestStored) {
    Load({":10170000" + Data16, EndRecord});
    ExpectRecord(Rec(0), 16, 0x1700, 0, Bytes16());
}

// Byte count 0 with an address other than 0 is a record, not the end: it is
// stored and the reading goes on, but by the list rule it ends the list.
TEST_F(HexReader, ByteCountZeroElsewhereIsStoredAndEndsTheList) {
    EXPECT_EQ(Load({Line1700, ":00170000E9", Line1700, EndRecord}), 3);
    EXPECT_EQ(Rec(1).ByteCount, 0);
    EXPECT_EQ(Rec(1).Address, 0x1700);
    EXPECT_EQ(Rec(2).ByteCount, 16);
    EXPECT_EQ(buffer_->LinesInUse(), 1u);
}

// A line is read whole however long: trailing text behind a full 16-byte
// record is ignored and the next line is read as a line of its own.
TEST_F(HexReader, LongLineIsReadWhole) {
    const std::string longLine = Line1700 + std::string(300, 'Z');
    ASSERT_GT(longLine.size(), 126u);
    EXPECT_EQ(Load({longLine, ":01180000AA00", EndRecord}), 2);
    ExpectRecord(Rec(0), 16, 0x1700, 0, Bytes16());
    ExpectRecord(Rec(1), 1, 0x1800, 0, {0xAA});
}

TEST_F(HexReader, LastLineWithoutLineEndIsProcessed) {
    EXPECT_EQ(buffer_->LoadHexFile(Write(Line1700 + "\n:021800000102")), 2);
    ExpectRecord(Rec(1), 2, 0x1800, 0, {1, 2});
    // The end record needs no line end either, and a single line is enough.
    EXPECT_EQ(buffer_->LoadHexFile(Write(Line1700)), 1);
    ExpectRecord(Rec(0), 16, 0x1700, 0, Bytes16());
    EXPECT_EQ(buffer_->LoadHexFile(Write(Line1700 + "\n" + EndRecord)), 1);
}

TEST_F(HexReader, CrLfReadsLikeLf) {
    const std::vector<std::string> lines = {Line1700, ":02000004ABCDFA", ":021800000102", EndRecord,
                                            Line1700};
    EXPECT_EQ(Load(lines, "\n"), 3);
    std::vector<HexLine> lf(&Rec(0), &Rec(4));
    EXPECT_EQ(Load(lines, "\r\n"), 3);
    for (std::size_t i = 0; i < lf.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectRecord(Rec(i), lf[i].ByteCount, lf[i].Address, lf[i].RecordType,
                     std::vector<int>(lf[i].Data, lf[i].Data + 16));
    }
}

// The carriage return is not a character of the line: it neither fills a
// missing digit nor turns into a malformed pair.
TEST_F(HexReader, CarriageReturnDoesNotCountAsLineContent) {
    EXPECT_EQ(Load({":021000000102", ":02110000010", EndRecord}, "\r\n"), 1);
    ExpectRecord(Rec(0), 2, 0x1000, 0, {1, 2});
    EXPECT_EQ(Rec(1).ByteCount, 0);
    // A blank line with only a carriage return ends the reading like a blank line.
    EXPECT_EQ(buffer_->LoadHexFile(Write(":021000000102\r\n\r\n:021100000304\r\n")), 1);
}

TEST_F(HexReader, MissingFileLeavesTheBufferEmpty) {
    Load({Line1700, Line1700, EndRecord});
    ASSERT_EQ(buffer_->LinesInUse(), 2u);
    EXPECT_EQ(buffer_->LoadHexFile((dir_ / "no such file.hex").string()), -1);
    EXPECT_EQ(buffer_->LinesInUse(), 0u);
    EXPECT_EQ(Rec(0).Address, 0);
    EXPECT_EQ(Rec(1).Data[15], 0);
}

TEST_F(HexReader, EachLoadStartsFromAClearedBuffer) {
    Load({Line1700, Line1700, Line1700, EndRecord});
    Load({":0118000042", EndRecord});
    ExpectRecord(Rec(0), 1, 0x1800, 0, {0x42});
    EXPECT_EQ(Rec(0).Data[1], 0); // not left from the 16-byte record before
    EXPECT_EQ(Rec(1).ByteCount, 0);
    EXPECT_EQ(Rec(2).ByteCount, 0);
}

// More lines than records: every record is filled, the reading stops after
// the last one, and the list then covers the whole buffer.
TEST_F(HexReader, MoreLinesThanRecordsStopsAtTheLastRecord) {
    std::string text;
    char line[32];
    const std::size_t lines = TovoHex::LineCount + 3;
    text.reserve(lines * 14);
    for (std::size_t i = 0; i < lines; ++i) {
        std::snprintf(line, sizeof line, ":01%04X00%02X\n", static_cast<unsigned>(i & 0xFFFF),
                      static_cast<unsigned>((i >> 8) & 0xFF));
        text += line;
    }
    // The first line (address 0, count 1) is not an end record.
    EXPECT_EQ(buffer_->LoadHexFile(Write(text)), static_cast<int>(TovoHex::LineCount));
    EXPECT_EQ(buffer_->LinesInUse(), TovoHex::LineCount);
    ExpectRecord(Rec(0), 1, 0, 0, {0});
    ExpectRecord(Rec(TovoHex::LineCount - 1), 1, 0xFFFF, 0, {0xFF});
}
