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
//
// The buffer keeps how far it may have been written since the last clear, so
// that a clear resets only those records: a run packs a few lines into it and
// clears it seven times. Every way to reach a record for writing counts:
// Write(index) the records up to that one, the reader the lines it stored,
// and the mutable operator[] and Lines the whole table, since what is done
// through the reference they give is not seen (it can reach every record).
class TovoHex {
public:
    static constexpr std::size_t LineCount = 65536;

    // The records themselves. Indexing them hands out a record that may be
    // written, so it counts as a write to every record.
    class LineTable {
    public:
        HexLine& operator[](std::size_t index) const {
            Written = LineCount;
            return Records[index];
        }
        HexLine* get() const {
            Written = LineCount;
            return Records.get();
        }

    private:
        friend class TovoHex;
        struct Free {
            void operator()(HexLine* records) const;
        };
        LineTable();
        std::unique_ptr<HexLine[], Free> Records;
        // Records Written.. are all 0.
        mutable std::size_t Written = 0;
    };

    TovoHex();
    TovoHex(const TovoHex&) = delete;
    TovoHex& operator=(const TovoHex&) = delete;

    // Sets every field of every record to 0; afterwards no line is in use.
    // Only the records written since the last clear are walked: the rest are
    // 0 already.
    void Clear();

    // Makes every record what it is in other: the records other may have had
    // written since its last clear are copied, the rest of this buffer
    // cleared.
    void CopyFrom(const TovoHex& other);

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

    // Record index, for a writer that fills that record and no other (the
    // models' Pack): only the records up to it count as written.
    HexLine& Write(std::size_t index) {
        if (index >= Lines.Written)
            Lines.Written = index + 1;
        return Lines.Records[index];
    }

    HexLine& operator[](std::size_t index) { return Lines[index]; }
    const HexLine& operator[](std::size_t index) const { return Lines.Records[index]; }

    const LineTable Lines;
};
