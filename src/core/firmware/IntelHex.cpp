#include "firmware/IntelHex.h"

#include "hexbuffer/HexDigit.h"
#include "platform/ExePath.h"
#include "platform/ReadFile.h"
#include "platform/TextLines.h"

#include <cerrno>
#include <string_view>
#include <system_error>

#ifndef VEMO_FIRMWARE_INSTALL_DIR
#define VEMO_FIRMWARE_INSTALL_DIR "/usr/local/share/vemo/firmware"
#endif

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

[[noreturn]] void WrongFormat() {
    throw EIntelHexWrongFormat(TIntelHex::WrongFormatMessage);
}

// The byte whose two hex digits start at column (counting the colon as 0).
std::uint8_t ByteAt(std::string_view line, std::size_t column) {
    const int high = HexDigitValue(line[column]);
    const int low = HexDigitValue(line[column + 1]);
    if (high < 0 || low < 0)
        WrongFormat();
    return static_cast<std::uint8_t>(high * 16 + low);
}

enum class LineResult { Record, Skip, End };

// Checks one line as a whole record and fills record from it.
LineResult ParseLine(std::string_view line, TIntel_Hex_Record& record) {
    if (line.empty() || line[0] != ':' || line.size() < EmptyRecordLength)
        WrongFormat();
    const std::uint8_t count = ByteAt(line, 1);
    if (line.size() != EmptyRecordLength + 2u * count)
        WrongFormat();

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
        record.Data[k] = ByteAt(line, 9 + 2 * k);
        sum += record.Data[k];
        allZero = allZero && record.Data[k] == 0;
    }
    sum += ByteAt(line, 9 + 2u * count);
    if (sum != 0)
        WrongFormat();

    switch (type) {
    case Data:
        // The address field is all there is: a record may not run past 0xFFFF.
        if (std::size_t{record.Address} + count > AddressSpace)
            WrongFormat();
        return LineResult::Record;
    case EndOfFile:
        return LineResult::End;
    case ExtendedSegmentAddress:
    case ExtendedLinearAddress:
        // A non-zero base moves the data past the 16-bit address space.
        if (count != 2 || !allZero)
            WrongFormat();
        return LineResult::Skip;
    case StartSegmentAddress:
    case StartLinearAddress:
        return LineResult::Skip;
    default:
        WrongFormat();
    }
}

} // namespace

void TIntelHex::LoadFile(const std::string& name, const std::vector<std::filesystem::path>& dirs) {
    const std::vector<std::filesystem::path> searched = dirs.empty() ? DefaultDirs() : dirs;
    for (const std::filesystem::path& dir : searched) {
        if (dir.empty())
            continue;
        const std::filesystem::path candidate = dir / name;
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(candidate, error);
        // A file we may not even look at still exists for the user: tell that
        // apart from a missing one.
        if (status.type() == std::filesystem::file_type::not_found)
            continue;
        if (error && status.type() == std::filesystem::file_type::none)
            throw EIntelHexCantOpenFile(CantOpenMessage);
        LoadPath(candidate);
        return;
    }
    throw EIntelHexNoFile(NoFileMessage);
}

void TIntelHex::LoadPath(const std::filesystem::path& path) {
    Path = path;
    std::string text;
    try {
        text = vemo::ReadRegularFile(path);
    } catch (const vemo::EFileRead& e) {
        if (e.Error == ENOENT || e.Error == ENOTDIR)
            throw EIntelHexNoFile(NoFileMessage);
        throw EIntelHexCantOpenFile(CantOpenMessage);
    }
    LoadText(text);
}

void TIntelHex::LoadText(std::string_view text) {
    while (!text.empty()) {
        std::string_view line = vemo::TakeLine(text);
        // Read straight into its place in the list, where it stays only if
        // it is a data record.
        TIntel_Hex_Record& record = Records.emplace_back();
        LineResult result;
        try {
            result = ParseLine(line, record);
        } catch (const EIntelHex&) {
            Records.pop_back();
            throw;
        }
        if (result != LineResult::Record)
            Records.pop_back();
        if (result == LineResult::End)
            return;
    }
}

std::vector<std::filesystem::path> TIntelHex::DefaultDirs() {
    std::vector<std::filesystem::path> dirs;
    if (std::filesystem::path exeDir = vemo::ExecutableDirectory(); !exeDir.empty())
        dirs.push_back(std::move(exeDir));
    dirs.emplace_back(VEMO_FIRMWARE_INSTALL_DIR);
    return dirs;
}

const TIntel_Hex_Record* TIntelHex::GetRecord(long long position) const {
    if (position < 0 || static_cast<unsigned long long>(position) >= Records.size())
        return nullptr;
    return &Records[static_cast<std::size_t>(position)];
}
