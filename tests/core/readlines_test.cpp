// Reading a file line by line in pieces gives the lines that splitting its
// whole text gives, wherever the pieces end.
#include "platform/ReadFile.h"
#include "platform/TextLines.h"

#include "FirmwareFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

// The reference the piecewise reader is compared with. Each TakeLine call takes one line off the
// front of text, which is what ends the loop; an empty text gives no lines at all.
std::vector<std::string> WholeTextLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty())
        lines.emplace_back(vemo::TakeLine(text));
    return lines;
}

// Copies each line into a string of its own, so the result doesn't depend on the views after the
// callback returns. Returning true asks for the next line.
std::vector<std::string> PieceLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    vemo::ReadRegularFileLines(path, [&lines](std::string_view line) {
        lines.emplace_back(line);
        return true;
    });
    return lines;
}

// n lines of length characters each (digits), ended by end.
std::string Lines(std::size_t n, std::size_t length, const std::string& end) {
    std::string text;
    // The digit changes from line to line, so a dropped, doubled or swapped neighbour shows up in
    // the comparison; it repeats after ten lines.
    for (std::size_t i = 0; i < n; ++i)
        text += std::string(length, static_cast<char>('0' + i % 10)) + end;
    return text;
}

} // namespace

TEST(ReadRegularFileLines, GivesTheLinesOfTheWholeText) {
    // The lengths aim at pieces of 65536 bytes. After 65535 characters the CR has offset 65535,
    // the last byte of the first piece, and the LF opens the second. The 30000 short lines take 11
    // bytes each, 330000 in all, so they run over several piece ends.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty file", ""},
        {"one line without end", "abc"},
        {"only line ends", "\n\r\n\n"},
        {"CR LF and LF mixed", "a\r\nb\nc\r\n"},
        {"a last line ending in CR", "a\nb\r"},
        {"many short lines across pieces", Lines(30000, 9, "\r\n")},
        {"a CR LF split by the piece end", std::string(65535, 'x') + "\r\n" + "next\r\n"},
        {"a line end as the piece's last byte", std::string(65535, 'y') + "\nz"},
        {"a line longer than a piece", "first\n" + std::string(200000, 'L') + "\nlast"},
        {"one long line without end", std::string(150000, 'Q')},
    };
    testfiles::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.Write("lines.txt", c.text);
        EXPECT_EQ(PieceLines(path), WholeTextLines(c.text));
    }
}

TEST(ReadRegularFileLines, StopsWhenTakeSaysSo) {
    testfiles::TempDir dir;
    const auto path = dir.Write("lines.txt", Lines(50000, 20, "\n"));
    std::size_t taken = 0;
    // The callback returns true, true, then false. The count stays at 3 only if no line is handed
    // over after the false, though thousands are left.
    vemo::ReadRegularFileLines(path, [&taken](std::string_view) { return ++taken < 3; });
    EXPECT_EQ(taken, 3u);
}

TEST(ReadRegularFileLines, TurnsAwayWhatReadRegularFileTurnsAway) {
    testfiles::TempDir dir;
    // 100 lines of 10 digits and a line end make 1100 bytes, just over the limit of 1000 used
    // below.
    const auto large = dir.Write("large.txt", Lines(100, 10, "\n"));
    const struct {
        const char* name;
        std::filesystem::path path;
        std::size_t maxSize;
        int error;
    } cases[] = {
        {"missing", dir.Path / "none.txt", vemo::MaxReadFileSize, ENOENT},
        {"folder", dir.Path, vemo::MaxReadFileSize, EISDIR},
        {"larger than the limit", large, 1000, EFBIG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t taken = 0;
        try {
            vemo::ReadRegularFileLines(
                c.path, [&taken](std::string_view) { return ++taken > 0; }, c.maxSize);
            ADD_FAILURE() << "no exception";
        } catch (const vemo::EFileRead& e) {
            EXPECT_EQ(e.Error, c.error);
        }
        // The refusal must come before the first line is handed over. For the large file this
        // matters most: its first 1000 bytes already hold 90 whole lines.
        EXPECT_EQ(taken, 0u);
    }
}
