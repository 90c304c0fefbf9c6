#pragma once

#include "hexbuffer/Bytebuf.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// The staging table through which every parameter write passes: 65536 HexLine
// records in one heap allocation made at construction and never resized.
// The lines in use run from record 0 up to, not including, the first record
// whose byte count is 0 (or to the last record when all are in use).
class TovoHex {
public:
    static constexpr std::size_t LineCount = 65536;

    TovoHex();
    TovoHex(const TovoHex&) = delete;
    TovoHex& operator=(const TovoHex&) = delete;

    // Sets every field of every record to 0; afterwards no line is in use.
    void Clear();

    // Number of lines in use by the list rule, at most LineCount.
    std::size_t LinesInUse() const;

    // Clears the buffer and reads a text file of Intel HEX lines into it, one
    // record per line, up to the end record or the first line that is not a
    // well-formed record. Returns -1 when the file cannot be opened or is no
    // regular file of at most 16 MiB (a folder, a pipe, a device; see
    // vemo::ReadRegularFile): the buffer is then empty. Otherwise returns the
    // number of records stored.
    int LoadHexFile(const std::string& fileName);
    // LoadHexFile's reading of a file's whole text; returns the number of
    // records stored.
    int LoadHexText(std::string_view text);

    // Value of exactly two or exactly four hex digits (either case), or -1 for
    // any other length or a character that is not a hex digit.
    static int HexValue(std::string_view text);

    HexLine& operator[](std::size_t index) { return Lines[index]; }
    const HexLine& operator[](std::size_t index) const { return Lines[index]; }

    const std::unique_ptr<HexLine[]> Lines;
};
