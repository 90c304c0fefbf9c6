#pragma once

#include "platform/Exception.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class EIntelHex : public Exception {
public:
    using Exception::Exception;
};

// "Firmware file not found": the name exists in none of the search directories.
class EIntelHexNoFile : public EIntelHex {
public:
    using EIntelHex::EIntelHex;
};

// "Can't open firmware file": the file exists but cannot be read.
class EIntelHexCantOpenFile : public EIntelHex {
public:
    using EIntelHex::EIntelHex;
};

// "Firmware file has no valid structure": a line before the end record is not
// a well-formed record the adapter can take.
class EIntelHexWrongFormat : public EIntelHex {
public:
    using EIntelHex::EIntelHex;
};

// One data record of a firmware file: ByteCount bytes to be written at
// Address. Data past ByteCount is 0.
struct TIntel_Hex_Record {
    std::uint8_t ByteCount = 0;
    std::uint16_t Address = 0;
    std::uint8_t RecordType = 0;
    std::array<std::uint8_t, 255> Data{};
};

// Reads one Intel HEX firmware image into its data records, in file order.
//
// A file is read line by line, each line whole (LF or CR LF; the last line
// needs no line end), up to its end record (type 01); nothing after the end
// record is read. A file without an end record is read to its end. Each line
// must be exactly one record: ':', then only hex digits (either case) for the
// byte count, address, type, byte count data bytes and a checksum that makes
// the sum of all its bytes 0 modulo 256. The adapter's memory is a flat 16-bit
// space, so:
//   type 00 (data)                   kept, one record per line; it must lie
//                                    within 0x0000..0xFFFF;
//   type 02/04 (segment/linear base) accepted and not kept when its value is
//                                    0, otherwise the data lies beyond 64 KiB;
//   type 03/05 (start address)       accepted and not kept: the 8051 starts
//                                    at 0 when its reset is released.
// Anything else before the end record raises EIntelHexWrongFormat.
class TIntelHex {
public:
    static constexpr const char* NoFileMessage = "Firmware file not found";
    static constexpr const char* CantOpenMessage = "Can't open firmware file";
    static constexpr const char* WrongFormatMessage = "Firmware file has no valid structure";

    // Looks the bare file name up in dirs, in order, and reads the first file
    // of that name that exists. If that one cannot be read the load fails with
    // EIntelHexCantOpenFile; later directories are not tried. An empty dirs
    // means DefaultDirs(). Records read before a format error stay in the list.
    void LoadFile(const std::string& name, const std::vector<std::filesystem::path>& dirs = {});

    // Reads the file at path through LoadText: EIntelHexNoFile when nothing
    // is there, EIntelHexCantOpenFile when it cannot be read or is no regular
    // file of at most 16 MiB (a folder, a pipe, a device; see
    // vemo::ReadRegularFile).
    void LoadPath(const std::filesystem::path& path);

    // Reads a firmware file's whole text, as described above, appending its
    // data records.
    void LoadText(std::string_view text);

    // The running executable's directory, then the installed firmware
    // directory (<prefix>/share/vemo/firmware).
    static std::vector<std::filesystem::path> DefaultDirs();

    std::size_t RecordCount() const { return Records.size(); }
    // The record at position, or nullptr for a position outside the list.
    const TIntel_Hex_Record* GetRecord(long long position) const;

    std::vector<TIntel_Hex_Record> Records;
    // The file that LoadFile or LoadPath read last.
    std::filesystem::path Path;
};
