// What each model object packs into the line buffer, and the list rule that
// decides which records the upload sends.
#include "buttons/Buttonctrl.h"
#include "controller/Ctrlctrl.h"
#include "curves/Axisctrl.h"
#include "hexbuffer/Tovohex.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A buffer lives on the heap (1.8 MB); one per test.
std::unique_ptr<TovoHex> NewBuffer() {
    return std::make_unique<TovoHex>();
}

// Marks records from..LineCount-1 as in use with a recognisable pattern.
void FillFrom(TovoHex& buffer, std::size_t from) {
    for (std::size_t i = from; i < TovoHex::LineCount; ++i) {
        HexLine& line = buffer[i];
        line.ByteCount = 3;
        line.Address = 0x4000 + static_cast<int>(i);
        line.RecordType = 9;
        std::memset(line.Data, 0xA5, sizeof line.Data);
    }
}

bool IsMarker(const HexLine& line, std::size_t i) {
    return line.ByteCount == 3 && line.Address == 0x4000 + static_cast<int>(i) && line.RecordType == 9 &&
           line.Data[0] == 0xA5 && line.Data[15] == 0xA5;
}

struct ExpectedLine {
    int byteCount;
    int address;
};

struct PackCase {
    const char* name;
    std::function<void(TovoHex&)> pack;
    std::vector<ExpectedLine> lines;
};

std::vector<ExpectedLine> AxisLines(int start) {
    std::vector<ExpectedLine> v;
    for (int k = 0; k < 16; ++k)
        v.push_back({16, start + 16 * k});
    return v;
}

const PackCase PackCases[] = {
    {"axis at 0x1700", [](TovoHex& b) { AxisCtrl(1).Pack(0x1700, b); }, AxisLines(0x1700)},
    {"axis at 5888", [](TovoHex& b) { AxisCtrl(4).Pack(5888, b); }, AxisLines(5888)},
    {"button map at 6912", [](TovoHex& b) { ButtonCtrl().Pack(6912, b); }, {{16, 6912}, {2, 6928}}},
    {"controller type at 0x1B20", [](TovoHex& b) { CtrlCtrl().Pack(0x1B20, b); }, {{1, 0x1B20}}},
};

} // namespace

// Into a cleared buffer: the records the model writes, each of type 0, and
// the next record, untouched, ends the list.
TEST(Pack, RecordCountsAddressesAndByteCounts) {
    for (const auto& c : PackCases) {
        SCOPED_TRACE(c.name);
        auto buffer = NewBuffer();
        c.pack(*buffer);
        ASSERT_EQ(buffer->LinesInUse(), c.lines.size());
        for (std::size_t k = 0; k < c.lines.size(); ++k) {
            const HexLine& line = (*buffer)[k];
            EXPECT_EQ(line.ByteCount, c.lines[k].byteCount) << "record " << k;
            EXPECT_EQ(line.Address, c.lines[k].address) << "record " << k;
            EXPECT_EQ(line.RecordType, 0) << "record " << k;
        }
        EXPECT_EQ((*buffer)[c.lines.size()].ByteCount, 0);
    }
}

// A pack writes its own records and nothing else: records behind them keep
// what they held, so packing into a buffer that was not cleared uploads the
// older lines too.
TEST(Pack, TouchesNoRecordBehindItsOwn) {
    for (const auto& c : PackCases) {
        SCOPED_TRACE(c.name);
        auto buffer = NewBuffer();
        FillFrom(*buffer, 0);
        c.pack(*buffer);
        for (std::size_t i = c.lines.size(); i < c.lines.size() + 4; ++i)
            EXPECT_TRUE(IsMarker((*buffer)[i], i)) << "record " << i;
        EXPECT_EQ(buffer->LinesInUse(), TovoHex::LineCount);
    }
}

TEST(Pack, AxisTableInIndexOrderAsLowBytes) {
    AxisCtrl axis(1);
    axis.SetSquare(15, 10);
    // Values that do not fit in a byte go out as their low byte.
    axis.Table[3] = 0x1FF;
    axis.Table[17] = -1;
    axis.Table[254] = 256 + 7;
    auto buffer = NewBuffer();
    axis.Pack(5888, *buffer);
    for (int k = 0; k < 16; ++k) {
        for (int j = 0; j < 16; ++j)
            ASSERT_EQ((*buffer)[k].Data[j], axis.Table[16 * k + j] & 0xFF) << "record " << k << " byte " << j;
    }
    EXPECT_EQ((*buffer)[0].Data[3], 0xFF);
    EXPECT_EQ((*buffer)[1].Data[1], 0xFF);
    EXPECT_EQ((*buffer)[15].Data[14], 7);
    EXPECT_EQ((*buffer)[15].Data[15], axis.Table[255]);
}

TEST(Pack, ButtonMapDefaultsAndDuplicates) {
    ButtonCtrl map;
    auto buffer = NewBuffer();
    map.Pack(6912, *buffer);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ((*buffer)[0].Data[i], i);
    EXPECT_EQ((*buffer)[1].Data[0], 1);
    EXPECT_EQ((*buffer)[1].Data[1], 1);

    // Two buttons on one number is a valid map and goes out unchanged.
    map.SetButton(0, 7);
    map.SetButton(15, 7);
    map.SetSfx(0, 4);
    map.SetSfx(1, 3);
    buffer->Clear();
    map.Pack(6912, *buffer);
    EXPECT_EQ((*buffer)[0].Data[0], 7);
    EXPECT_EQ((*buffer)[0].Data[7], 7);
    EXPECT_EQ((*buffer)[0].Data[15], 7);
    EXPECT_EQ((*buffer)[0].Data[14], 14);
    EXPECT_EQ((*buffer)[1].Data[0], 4);
    EXPECT_EQ((*buffer)[1].Data[1], 3);
    EXPECT_EQ((*buffer)[2].ByteCount, 0);
}

TEST(Pack, ControllerTypeByte) {
    CtrlCtrl type;
    auto buffer = NewBuffer();
    type.Pack(0x1B20, *buffer);
    EXPECT_EQ((*buffer)[0].Data[0], 1);
    type.SetType(2);
    type.Pack(0x1B20, *buffer);
    EXPECT_EQ((*buffer)[0].ByteCount, 1);
    EXPECT_EQ((*buffer)[0].Data[0], 2);
    EXPECT_EQ(buffer->LinesInUse(), 1u);
}

// Every field of every record is 0, and so no line is in use.
static void ExpectAllZero(const TovoHex& buffer) {
    for (std::size_t i = 0; i < TovoHex::LineCount; ++i) {
        const HexLine& line = buffer[i];
        ASSERT_EQ(line.ByteCount, 0) << i;
        ASSERT_EQ(line.Address, 0) << i;
        ASSERT_EQ(line.RecordType, 0) << i;
        for (auto b : line.Data)
            ASSERT_EQ(b, 0) << i;
    }
    EXPECT_EQ(buffer.LinesInUse(), 0u);
}

TEST(TovoHexBuffer, NewBufferIsAllZero) {
    auto buffer = NewBuffer();
    ExpectAllZero(*buffer);
}

TEST(TovoHexBuffer, ClearZeroesEveryFieldOfEveryRecord) {
    auto buffer = NewBuffer();
    std::memset(&(*buffer)[0], 0xFF, TovoHex::LineCount * sizeof(HexLine));
    (*buffer)[12345].Address = 0x7FFF0000; // high bits of the address go too
    buffer->Clear();
    ExpectAllZero(*buffer);
}

TEST(TovoHexBuffer, OperatorIndexIsTheLinesArray) {
    auto buffer = NewBuffer();
    EXPECT_EQ(&(*buffer)[0], &buffer->Lines[0]);
    EXPECT_EQ(&(*buffer)[TovoHex::LineCount - 1], &buffer->Lines[TovoHex::LineCount - 1]);
}

// The first record with byte count 0 ends the list, whatever follows it; a
// buffer with every record in use has all 65536 lines in use.
TEST(TovoHexBuffer, LinesInUseFollowsTheListRule) {
    struct Case {
        const char* name;
        std::size_t filledFrom; // records filledFrom.. get byte count 3
        std::size_t zeroAt;     // then this one gets byte count 0 (LineCount: none)
        std::size_t expected;
    };
    const std::size_t N = TovoHex::LineCount;
    const Case cases[] = {
        {"empty", N, N, 0},
        {"all in use", 0, N, N},
        {"record 0 ends at once", 0, 0, 0},
        {"gap at 5", 0, 5, 5},
        {"only the last one ends it", 0, N - 1, N - 1},
        {"records behind an empty record 0", 1, N, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = NewBuffer();
        if (c.filledFrom < N)
            FillFrom(*buffer, c.filledFrom);
        if (c.zeroAt < N)
            (*buffer)[c.zeroAt].ByteCount = 0;
        EXPECT_EQ(buffer->LinesInUse(), c.expected);
    }
}

// Lines of hex text, one 2-byte data record each, at 0x0000, 0x0010, ...
static std::string HexText(std::size_t lines) {
    std::string text;
    char line[32];
    for (std::size_t i = 0; i < lines; ++i) {
        std::snprintf(line, sizeof line, ":02%04X00%02X%02X00\n", static_cast<unsigned>(i * 16 & 0xFFFF),
                      static_cast<unsigned>(i & 0xFF), 0xA5u);
        text += line;
    }
    return text;
}

// A clear walks only what was written since the one before, yet what it
// leaves is the same whatever wrote into the buffer and however far: every
// field of every record 0. A copy, which takes what was written, is the
// buffer record by record.
TEST(TovoHexBuffer, ClearResetsWhateverWroteIntoTheBuffer) {
    const std::size_t N = TovoHex::LineCount;
    const struct {
        const char* name;
        std::function<void(TovoHex&)> write;
        std::size_t inUse; // lines in use before the clear
    } cases[] = {
        {"hex text of 40000 lines", [](TovoHex& b) { b.LoadHexText(HexText(40000)); }, 40000},
        {"hex text filling every line", [](TovoHex& b) { b.LoadHexText(HexText(N + 5)); }, N},
        {"a pack, then a longer load",
         [](TovoHex& b) {
             AxisCtrl(1).Pack(0x1700, b);
             b.LoadHexText(HexText(300));
         },
         300},
        {"a long load, then a clear and a short one",
         [](TovoHex& b) {
             b.LoadHexText(HexText(5000));
             b.Clear();
             b.LoadHexText(HexText(3));
             b.Write(4000).Address = 0x1234; // behind the list's end
         },
         3},
        {"a writer's last record", [](TovoHex& b) { b.Write(N - 1).Data[15] = 1; }, 0},
        {"a record through operator[]", [](TovoHex& b) { b[50000].RecordType = 4; }, 0},
        {"neighbours reached through operator[]", [](TovoHex& b) { (&b[0])[60000].Address = -1; }, 0},
        {"a record through Lines", [](TovoHex& b) { b.Lines[N - 2].ByteCount = 7; }, 0},
        {"neighbours reached through Lines.get()",
         [](TovoHex& b) { std::memset(b.Lines.get() + 100, 0x5A, (N - 100) * sizeof(HexLine)); }, 0},
        {"a pack after a fill through operator[]",
         [](TovoHex& b) {
             FillFrom(b, 0);
             CtrlCtrl().Pack(0x1B20, b);
         },
         N},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = NewBuffer();
        c.write(*buffer);
        EXPECT_EQ(buffer->LinesInUse(), c.inUse);
        // A copy into a buffer that held more is the same, record by record.
        auto copy = NewBuffer();
        copy->LoadHexText(HexText(N));
        copy->CopyFrom(*buffer);
        const TovoHex& original = *buffer;
        const TovoHex& copied = *copy;
        EXPECT_EQ(std::memcmp(&copied[0], &original[0], N * sizeof(HexLine)), 0);
        buffer->Clear();
        ExpectAllZero(*buffer);
        // A second clear finds nothing left to do and leaves the same.
        buffer->Clear();
        ExpectAllZero(*buffer);
    }
}
