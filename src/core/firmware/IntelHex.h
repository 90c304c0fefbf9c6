#pragma once

#include "error/Exception.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// A firmware file that was not found, could not be read or is broken. The
// message is the system's own short text; Detail says why, where that is
// known ("Permission denied", "checksum 0x3C, expected 0x3D"). The reason
// is Firmware; FirmwareNotFound for a file that is not there (EIntelHexNoFile).
class EIntelHex : public Exception {
public:
    explicit EIntelHex(std::string message, std::string detail = {})
        : EIntelHex(std::move(message), std::move(detail), Reason::Firmware) {}

    // What to add to the message for the user: Detail, for a broken file
    // with the line it is on ("line 12: checksum 0x3C, expected 0x3D");
    // empty when nothing is known.
    virtual std::string Explanation() const { return Detail; }

    std::string Detail;

protected:
    EIntelHex(std::string message, std::string detail, Reason reason)
        : Exception(std::move(message), reason), Detail(std::move(detail)) {}
};

// "Firmware file not found": the name exists in none of the search
// directories, or nothing is at the path given (Reason::FirmwareNotFound).
class EIntelHexNoFile : public EIntelHex {
public:
    explicit EIntelHexNoFile(std::string message, std::string detail = {})
        : EIntelHex(std::move(message), std::move(detail), Reason::FirmwareNotFound) {}
};

// "Can't open firmware file": the file exists but cannot be read.
class EIntelHexCantOpenFile : public EIntelHex {
public:
    using EIntelHex::EIntelHex;
};

// "Firmware file has no valid structure": a line before the end record is not
// a well-formed record the adapter can take, or the file holds no data for
// the adapter at all. Line is that line's number, counted from 1 (0: not
// known, or the file as a whole: "no data record"), Detail what is wrong.
class EIntelHexWrongFormat : public EIntelHex {
public:
    explicit EIntelHexWrongFormat(std::string message, std::string detail = {}, std::size_t line = 0)
        : EIntelHex(std::move(message), std::move(detail)), Line(line) {}

    std::string Explanation() const override;

    std::size_t Line = 0;
};

// The data bytes of one record, read like a fixed array of 255 bytes of which
// those past the record's own are 0. Up to 16 bytes (a record of the common
// kind) are kept in the value itself, more in a heap block of exactly their
// count, so an image of 16-byte records takes about twice its own size, not
// 255 bytes a record. Writing through operator[], begin() or data() first
// gives a record all 255 bytes (on the heap); a copy copies whatever is
// stored: a plain value, so writing into one record changes no other.
class TIntelHexBytes {
public:
    static constexpr std::size_t Capacity = 255;

    // Reads the bytes in order, 0 past the stored ones.
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = std::uint8_t;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::uint8_t*;
        using reference = std::uint8_t;

        const_iterator() = default;
        std::uint8_t operator*() const { return (*Bytes)[Index]; }
        const_iterator& operator++() {
            ++Index;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++Index;
            return before;
        }
        bool operator==(const const_iterator& other) const { return Index == other.Index; }

    private:
        friend class TIntelHexBytes;
        const_iterator(const TIntelHexBytes* bytes, std::size_t index) : Bytes(bytes), Index(index) {}
        const TIntelHexBytes* Bytes = nullptr;
        std::size_t Index = 0;
    };

    TIntelHexBytes() = default;
    TIntelHexBytes(const TIntelHexBytes& other);
    TIntelHexBytes(TIntelHexBytes&& other) noexcept = default;
    TIntelHexBytes& operator=(const TIntelHexBytes& other);
    TIntelHexBytes& operator=(TIntelHexBytes&& other) noexcept = default;
    ~TIntelHexBytes() = default;

    static constexpr std::size_t size() { return Capacity; }
    std::uint8_t operator[](std::size_t index) const { return index < Stored() ? data()[index] : 0; }
    std::uint8_t& operator[](std::size_t index) { return Writable()[index]; }
    // The stored bytes: those of the record (for a record read from a file
    // its ByteCount, at least 16, the rest of them 0), all 255 for a record
    // written by hand, 255 zeros for one never written.
    const std::uint8_t* data() const;
    std::uint8_t* data() { return Writable(); }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, Capacity}; }
    std::uint8_t* begin() { return Writable(); }
    std::uint8_t* end() { return Writable() + Capacity; }

private:
    friend class TIntelHex;
    static constexpr std::size_t InlineCapacity = 16;
    // Up to 16 bytes, those past the record's own 0.
    using Inline = std::array<std::uint8_t, InlineCapacity>;
    // More: the count n in the first byte, then the n bytes.
    using Heap = std::unique_ptr<std::uint8_t[]>;
    // The length bytes at bytes.
    TIntelHexBytes(const std::uint8_t* bytes, std::uint8_t length);
    // How many bytes data() holds.
    std::size_t Stored() const;
    // All 255 bytes, of this record's own.
    std::uint8_t* Writable();

    // Nothing stored (all 0), the bytes in the value, or on the heap when
    // there are more than 16 of them.
    std::variant<std::monostate, Inline, Heap> Bytes;
};

// One data record of a firmware file: ByteCount bytes to be written at
// Address. Data past ByteCount is 0. Line is the record's line in the file,
// counted from 1 (0 for a record made by hand), for messages that point the
// user at it.
struct TIntel_Hex_Record {
    std::uint16_t Address = 0;
    std::uint8_t ByteCount = 0;
    std::uint8_t RecordType = 0;
    std::uint32_t Line = 0;
    TIntelHexBytes Data;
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
// Anything else before the end record raises EIntelHexWrongFormat, with the
// line's number and what is wrong with it. So does a read that keeps no data
// record ("no data record": an empty file, only the end record, only records
// that are not kept) or only data records without a byte ("no data record
// holds a byte"), with no line: such an image would have a run release the
// 8051 with nothing loaded.
class TIntelHex {
public:
    static constexpr const char* NoFileMessage = "Firmware file not found";
    static constexpr const char* CantOpenMessage = "Can't open firmware file";
    static constexpr const char* WrongFormatMessage = "Firmware file has no valid structure";

    // Looks the bare file name up in dirs, in order (empty: the default
    // folders), and reads the first file of that name that exists with
    // LoadPath. If that one cannot be read the load fails with
    // EIntelHexCantOpenFile; later folders are not tried. The lookup is the
    // firmware folders' (vemo::FindFirmware, vemo::LoadFound): this routine is
    // defined beside them in FirmwareLookup.cpp, and the reader itself knows
    // no folder.
    void LoadFile(const std::string& name, const std::vector<std::filesystem::path>& dirs = {});

    // Reads exactly the file at path through LoadText (no folder is searched:
    // LoadFile looks a bare name up): EIntelHexNoFile when nothing is
    // there, EIntelHexCantOpenFile when it cannot be read or is no regular
    // file of at most 16 MiB (a folder, a pipe, a device; see
    // vemo::ReadRegularFile). Records read before a format error stay in the
    // list.
    void LoadPath(const std::filesystem::path& path);

    // Reads a firmware file's whole text, as described above, appending its
    // data records.
    void LoadText(std::string_view text);

    std::size_t RecordCount() const { return Records.size(); }
    // The record at position, or nullptr for a position outside the list.
    const TIntel_Hex_Record* GetRecord(long long position) const;

    std::vector<TIntel_Hex_Record> Records;
    // The file that LoadPath read last.
    std::filesystem::path Path;

private:
    class Reader;
};
