#include "hexbuffer/Tovohex.h"

#include "hexbuffer/HexDigit.h"
#include "platform/ReadFile.h"
#include "platform/TextLines.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Fixed columns of a line, counting the colon as column 0.
constexpr std::size_t ByteCountColumn = 1;
constexpr std::size_t AddressColumn = 3;
constexpr std::size_t RecordTypeColumn = 7;
constexpr std::size_t DataColumn = 9;
constexpr int MaxDataBytes = 16;

} // namespace

// Zeroed memory from the system: a buffer of which a run uses a few lines
// touches only the pages of those.
TovoHex::LineTable::LineTable() : Records(static_cast<HexLine*>(std::calloc(LineCount, sizeof(HexLine)))) {
    if (!Records)
        throw std::bad_alloc();
}

void TovoHex::LineTable::Free::operator()(HexLine* records) const {
    std::free(records);
}

TovoHex::TovoHex() = default;

void TovoHex::Clear() {
    std::memset(Lines.Records.get(), 0, Lines.Written * sizeof(HexLine));
    Lines.Written = 0;
}

void TovoHex::CopyFrom(const TovoHex& other) {
    if (&other == this)
        return;
    Clear();
    const std::size_t written = other.Lines.Written;
    std::copy_n(other.Lines.Records.get(), written, Lines.Records.get());
    Lines.Written = written;
}

std::size_t TovoHex::LinesInUse() const {
    std::size_t n = 0;
    while (n < LineCount && Lines.Records[n].ByteCount != 0)
        ++n;
    return n;
}

int TovoHex::HexValue(std::string_view text) {
    if (text.size() != 2 && text.size() != 4)
        return -1;
    int value = 0;
    for (char c : text) {
        const int digit = HexDigitValue(c);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

int TovoHex::LoadHexFile(const std::string& fileName) {
    std::string text;
    try {
        text = vemo::ReadRegularFile(fileName);
    } catch (const Exception& e) {
        if (e.Why() != Reason::File)
            throw;
        Clear();
        return -1;
    }
    return LoadHexText(text);
}

int TovoHex::LoadHexText(std::string_view text) {
    Clear();
    std::size_t record = 0;
    // Each line is taken whole, whatever its length; a last line without a
    // line end counts too.
    while (record < LineCount && !text.empty()) {
        std::string_view line = vemo::TakeLine(text);
        if (line.empty() || line[0] != ':')
            break;
        if (line.size() < DataColumn)
            break; // too short for byte count, address and record type
        const int byteCount = HexValue(line.substr(ByteCountColumn, 2)) & 0xFF;
        const int address = HexValue(line.substr(AddressColumn, 4)) & 0xFFFF;
        if (byteCount == 0 && address == 0)
            break; // the end record, not stored
        if (byteCount > MaxDataBytes)
            break; // a record holds 16 data bytes at most
        if (line.size() < DataColumn + 2 * static_cast<std::size_t>(byteCount))
            break; // the line ends before its data do

        HexLine& out = Write(record);
        out.ByteCount = static_cast<std::uint8_t>(byteCount);
        out.Address = address;
        out.RecordType = static_cast<std::uint8_t>(HexValue(line.substr(RecordTypeColumn, 2)) & 0xFF);
        for (int k = 0; k < byteCount; ++k)
            out.Data[k] = static_cast<std::uint8_t>(HexValue(line.substr(DataColumn + 2 * k, 2)) & 0xFF);
        ++record;
    }
    return static_cast<int>(record);
}
