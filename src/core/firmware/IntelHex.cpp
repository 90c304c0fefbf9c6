#include "firmware/IntelHex.h"

#include "hexbuffer/HexDigit.h"
#include "platform/ReadFile.h"
#include "platform/TextLines.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <system_error>

namespace {

enum RecordType : std::uint8_t {
    Data = 0x00,
    EndOfFile = 0x01,
    ExtendedSegmentAddress = 0x02,
    StartSegmentAddress = 0x03,
    ExtendedLinearAddress = 0x04,
    StartLinearAddress = 0x05,
};

constexpr std::size_t AddressSpace = 0x10000;

// ':' + byte count (2) + address (4) + type (2) + checksum (2), without data.
constexpr std::size_t EmptyRecordLength = 11;

// The line number is added by the reader, which counts the lines.
[[noreturn]] void WrongFormat(std::string detail) {
    throw EIntelHexWrongFormat(TIntelHex::WrongFormatMessage, std::move(detail));
}

// "0x3C", "0x0100"
std::string HexValue(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// "1 byte", "3 bytes"
std::string Count(std::size_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// A character of a line as the user reads it: printable as it is, anything
// else by its code.
std::string CharacterText(char c) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 0x21 && code < 0x7F)
        return std::string("'") + c + "'";
    return HexValue(code, 2);
}

// The byte whose two hex digits start at column (counting the colon as 0).
std::uint8_t ByteAt(std::string_view line, std::size_t column) {
    for (std::size_t k = column; k < column + 2; ++k)
        if (HexDigitValue(line[k]) < 0)
            WrongFormat(CharacterText(line[k]) + " at column " + std::to_string(k + 1) + " is no hex digit");
    return static_cast<std::uint8_t>(HexDigitValue(line[column]) * 16 + HexDigitValue(line[column + 1]));
}

enum class LineResult { Record, Skip, End };

// One line's fields; its data bytes go to the end of bytes.
struct ParsedLine {
    std::uint8_t ByteCount = 0;
    std::uint16_t Address = 0;
    std::uint8_t RecordType = 0;
};

// Checks one line as a whole record, fills record from it and appends its
// data bytes to bytes. On a format error bytes may hold part of them.
LineResult ParseLine(std::string_view line, ParsedLine& record, std::vector<std::uint8_t>& bytes) {
    if (line.empty())
        WrongFormat("empty line");
    if (line[0] != ':')
        WrongFormat("starts with " + CharacterText(line[0]) + ", not ':'");
    if (line.size() < EmptyRecordLength)
        WrongFormat(Count(line.size(), "character") + ", too short for a record (at least " +
                    std::to_string(EmptyRecordLength) + ")");
    const std::uint8_t count = ByteAt(line, 1);
    if (line.size() != EmptyRecordLength + 2u * count)
        WrongFormat(Count(line.size(), "character") + ", expected " +
                    std::to_string(EmptyRecordLength + 2u * count) + " for " + Count(count, "data byte"));

    std::uint8_t sum = count;
    const std::uint8_t addressHigh = ByteAt(line, 3);
    const std::uint8_t addressLow = ByteAt(line, 5);
    const std::uint8_t type = ByteAt(line, 7);
    sum += addressHigh + addressLow + type;
    record.ByteCount = count;
    record.Address = static_cast<std::uint16_t>(addressHigh << 8 | addressLow);
    record.RecordType = type;
    bool allZero = true;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint8_t b = ByteAt(line, 9 + 2 * k);
        bytes.push_back(b);
        sum += b;
        allZero = allZero && b == 0;
    }
    const std::uint8_t checksum = ByteAt(line, 9 + 2u * count);
    const auto expected = static_cast<std::uint8_t>(0x100 - sum);
    if (checksum != expected)
        WrongFormat("checksum " + HexValue(checksum, 2) + ", expected " + HexValue(expected, 2));

    switch (type) {
    case Data:
        // The address field is all there is: a record may not run past 0xFFFF.
        if (std::size_t{record.Address} + count > AddressSpace)
            WrongFormat(Count(count, "data byte") + " at " + HexValue(record.Address, 4) +
                        " run past 0xFFFF");
        return LineResult::Record;
    case EndOfFile:
        return LineResult::End;
    case ExtendedSegmentAddress:
    case ExtendedLinearAddress:
        // A non-zero base moves the data past the 16-bit address space.
        if (count != 2)
            WrongFormat("address record of type " + HexValue(type, 2) + " with " + Count(count, "data byte") +
                        ", expected 2");
        if (!allZero)
            WrongFormat("address record of type " + HexValue(type, 2) + " moves the data past 0xFFFF");
        return LineResult::Skip;
    case StartSegmentAddress:
    case StartLinearAddress:
        return LineResult::Skip;
    default:
        WrongFormat("unknown record type " + HexValue(type, 2));
    }
}

} // namespace

namespace {

// A heap block of the stored form: size, then the first length bytes at
// bytes, then zeros up to size.
std::unique_ptr<std::uint8_t[]> HeapCopy(const std::uint8_t* bytes, std::size_t length, std::size_t size) {
    auto block = std::make_unique<std::uint8_t[]>(size + 1);
    block[0] = static_cast<std::uint8_t>(size);
    std::copy_n(bytes, length, block.get() + 1);
    return block;
}

} // namespace

TIntelHexBytes::TIntelHexBytes(const std::uint8_t* bytes, std::uint8_t length) {
    if (length > InlineCapacity) {
        Bytes = HeapCopy(bytes, length, length);
    } else if (length > 0) {
        Inline stored{};
        std::copy_n(bytes, length, stored.begin());
        Bytes = stored;
    }
}

TIntelHexBytes::TIntelHexBytes(const TIntelHexBytes& other) {
    if (const Heap* heap = std::get_if<Heap>(&other.Bytes))
        Bytes = HeapCopy(heap->get() + 1, (*heap)[0], (*heap)[0]);
    else if (const Inline* stored = std::get_if<Inline>(&other.Bytes))
        Bytes = *stored;
}

TIntelHexBytes& TIntelHexBytes::operator=(const TIntelHexBytes& other) {
    if (this != &other)
        *this = TIntelHexBytes(other);
    return *this;
}

std::size_t TIntelHexBytes::Stored() const {
    if (const Heap* heap = std::get_if<Heap>(&Bytes))
        return (*heap)[0];
    return std::holds_alternative<Inline>(Bytes) ? InlineCapacity : 0;
}

const std::uint8_t* TIntelHexBytes::data() const {
    static constexpr std::uint8_t Zeros[Capacity] = {};
    if (const Heap* heap = std::get_if<Heap>(&Bytes))
        return heap->get() + 1;
    if (const Inline* stored = std::get_if<Inline>(&Bytes))
        return stored->data();
    return Zeros;
}

std::uint8_t* TIntelHexBytes::Writable() {
    if (Stored() < Capacity)
        Bytes = HeapCopy(std::as_const(*this).data(), Stored(), Capacity);
    return std::get<Heap>(Bytes).get() + 1;
}

// One read: the lines of one text, each data record into the list.
class TIntelHex::Reader {
public:
    explicit Reader(TIntelHex& hex) : Hex(hex) { Bytes.reserve(TIntelHexBytes::Capacity); }

    // Takes one line; false once the end record is read.
    bool Line(std::string_view line) {
        ++Number;
        Bytes.clear();
        ParsedLine parsed;
        LineResult result;
        try {
            result = ParseLine(line, parsed, Bytes);
        } catch (EIntelHexWrongFormat& error) {
            error.Line = Number;
            throw;
        }
        if (result != LineResult::Record)
            return result != LineResult::End;
        TIntel_Hex_Record& record = Hex.Records.emplace_back();
        record.Line = static_cast<std::uint32_t>(
            std::min<std::size_t>(Number, std::numeric_limits<std::uint32_t>::max()));
        record.ByteCount = parsed.ByteCount;
        record.Address = parsed.Address;
        record.RecordType = parsed.RecordType;
        record.Data = TIntelHexBytes(Bytes.data(), parsed.ByteCount);
        DataBytes += parsed.ByteCount;
        ++Kept;
        return true;
    }

    // After the last line: an image that writes nothing would have the run
    // release the 8051 over whatever the memory holds.
    void Finish() const {
        if (Kept == 0)
            throw EIntelHexWrongFormat(TIntelHex::WrongFormatMessage, "no data record");
        if (DataBytes == 0)
            throw EIntelHexWrongFormat(TIntelHex::WrongFormatMessage, "no data record holds a byte");
    }

private:
    TIntelHex& Hex;
    std::vector<std::uint8_t> Bytes; // the data bytes of the line last taken
    std::size_t Number = 0;          // of the line last taken, from 1
    std::size_t Kept = 0;            // data records read
    std::size_t DataBytes = 0;       // their data bytes
};

void TIntelHex::LoadPath(const std::filesystem::path& path) {
    Path = path;
    const std::size_t kept = Records.size();
    // Room for the records of a file of 16-byte records (44 characters a
    // line), the common kind, so that a large image is not copied while it is
    // read; other files grow the list as usual.
    std::error_code sizeError;
    const std::uintmax_t size = std::filesystem::file_size(path, sizeError);
    if (!sizeError && size <= vemo::MaxReadFileSize)
        Records.reserve(kept + static_cast<std::size_t>(size / 40) + 1);
    Reader reader(*this);
    try {
        vemo::ReadRegularFileLines(path, [&reader](std::string_view line) { return reader.Line(line); });
        reader.Finish();
    } catch (const vemo::EFileRead& e) {
        // A file that could not be read whole gives no records.
        Records.erase(Records.begin() + static_cast<std::ptrdiff_t>(kept), Records.end());
        if (e.Error == ENOENT || e.Error == ENOTDIR)
            throw EIntelHexNoFile(NoFileMessage);
        throw EIntelHexCantOpenFile(CantOpenMessage, e.Message());
    }
}

std::string EIntelHexWrongFormat::Explanation() const {
    if (Line == 0)
        return Detail;
    return "line " + std::to_string(Line) + (Detail.empty() ? "" : ": " + Detail);
}

void TIntelHex::LoadText(std::string_view text) {
    Reader reader(*this);
    while (!text.empty())
        if (!reader.Line(vemo::TakeLine(text)))
            break;
    reader.Finish();
}

const TIntel_Hex_Record* TIntelHex::GetRecord(long long position) const {
    if (position < 0 || static_cast<unsigned long long>(position) >= Records.size())
        return nullptr;
    return &Records[static_cast<std::size_t>(position)];
}
