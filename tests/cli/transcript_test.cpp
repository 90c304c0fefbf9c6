// The recording of a run: whether it keeps every step, streams the
// transcript as the run goes or only counts, the transcript and the summary
// come out the same.
#include "CliRun.h"
#include "FirmwareFiles.h"

#include "cli/Transcript.h"
#include "firmware/FirmwareImage.h"
#include "hexbuffer/Tovohex.h"
#include "programming/Programming.h"
#include "usb/SimAdapter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace vemo::test {
namespace {

using testfiles::DataRecord;
using testfiles::EndRecord;

// records 16-byte records from 0x2000 on, below CPUCS: a transcript of
// some hundred kilobytes, several pieces of a streamed one.
std::string LongImage(unsigned records) {
    std::string text;
    for (unsigned r = 0; r < records; ++r) {
        std::vector<std::uint8_t> data(16);
        for (unsigned k = 0; k < 16; ++k)
            data[k] = static_cast<std::uint8_t>(r * 7 + k * 13);
        text += DataRecord(static_cast<std::uint16_t>(0x2000 + r * 16), data) + "\n";
    }
    return text + EndRecord + "\n";
}

struct Recorded {
    std::string Transcript; // the pieces printed, then what AppendTranscript gives
    std::vector<std::string> Pieces;
    std::vector<bool> HeldAtPiece; // whether the 8051 was still held when each piece came
    std::size_t Transfers = 0, Bytes = 0, Pauses = 0;
    long long Paused = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> Written;
};

enum class Mode { Keep, Stream, Count };

Recorded RunRecorded(Mode mode, const std::filesystem::path& image, bool verify) {
    SimAdapter adapter;
    SimUsbIo sim(adapter);
    cli::RecordingUsbIo recording(sim);
    Recorded result;
    if (mode == Mode::Stream)
        recording.StreamTranscript([&](std::string_view text) {
            result.Pieces.emplace_back(text);
            result.HeldAtPiece.push_back(adapter.CpuHeld());
        });
    else if (mode == Mode::Count)
        recording.CountOnly();
    ProgrammingOptions options;
    options.Sleep = recording.RecordPauses({});
    options.Verify = verify;
    TovoHex buffer;
    ProgramAdapter(recording, ParameterSet{}, buffer, FirmwareImage::AtPath(image), options);
    for (const std::string& piece : result.Pieces)
        result.Transcript += piece;
    cli::AppendTranscript(result.Transcript, recording);
    result.Transfers = recording.TransfersDone();
    result.Bytes = recording.BytesDone();
    result.Pauses = recording.Pauses();
    result.Paused = recording.PausedMilliseconds();
    for (const cli::RamSummary::Run& run : cli::SummariseRam(recording, adapter.Memory).Written)
        result.Written.emplace_back(run.First, run.Last);
    return result;
}

class Recording : public ::testing::TestWithParam<bool> {
protected:
    testfiles::TempDir Dir;
    std::filesystem::path Image = Dir.Write("long.hex", LongImage(1500));
};

TEST_P(Recording, StreamedAndCountedRunsGiveTheKeptRunsTranscriptAndCounts) {
    const bool verify = GetParam();
    const Recorded kept = RunRecorded(Mode::Keep, Image, verify);
    const Recorded streamed = RunRecorded(Mode::Stream, Image, verify);
    const Recorded counted = RunRecorded(Mode::Count, Image, verify);

    ASSERT_GT(kept.Transcript.size(), 2u * 64 * 1024);
    EXPECT_EQ(streamed.Transcript, kept.Transcript);
    EXPECT_EQ(counted.Transcript, "") << "a recording that counts has no transcript to give";

    // Whole lines, in pieces of at least 64 KiB, the first while the 8051 is
    // still held: printed as the run goes, not at its end.
    ASSERT_GE(streamed.Pieces.size(), 2u);
    for (const std::string& piece : streamed.Pieces) {
        EXPECT_GE(piece.size(), 64u * 1024);
        EXPECT_EQ(piece.back(), '\n');
    }
    EXPECT_TRUE(streamed.HeldAtPiece.front());

    EXPECT_EQ(kept.Transfers, 1500u + 70u);
    for (const Recorded* other : {&streamed, &counted}) {
        EXPECT_EQ(other->Transfers, kept.Transfers);
        EXPECT_EQ(other->Bytes, kept.Bytes);
        EXPECT_EQ(other->Pauses, kept.Pauses);
        EXPECT_EQ(other->Paused, kept.Paused);
        EXPECT_EQ(other->Written, kept.Written);
    }
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> written{
        {0x1700, 0x1B11}, {0x1B20, 0x1B20}, {0x2000, 0x2000 + 1500 * 16 - 1}, {0x7F92, 0x7F92}};
    EXPECT_EQ(kept.Written, written);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutVerify, Recording, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Verified" : "Plain");
                         });

// The dry run of a long image, as vemoctl prints it: the transcript streamed
// is the one a kept recording gives, the summary counts every transfer; -q
// prints nothing; --json still lists every step.
TEST_F(Recording, ADryRunOfALongImagePrintsTheWholeTranscript) {
    Cli tool;
    tool.Environment.MakeUsbIo = [] {
        ADD_FAILURE() << "a dry run made a USB link";
        return std::unique_ptr<UsbIo>();
    };
    const Recorded kept = RunRecorded(Mode::Keep, Image, false);

    const CliResult plain = tool.Run({"program", "--dry-run", "--firmware-file", Image.string()});
    ASSERT_EQ(plain.Code, 0) << plain.Err;
    ASSERT_GE(plain.Out.size(), kept.Transcript.size());
    EXPECT_EQ(plain.Out.substr(0, kept.Transcript.size()), kept.Transcript);
    const std::string summary = plain.Out.substr(kept.Transcript.size());
    EXPECT_EQ(
        summary.rfind("Simulated adapter 1-1, 0547:2131 programmed: settings (start state), firmware ", 0),
        0u)
        << summary;
    EXPECT_NE(summary.find("(1500 records, 24000 bytes)\n1570 transfers, "), std::string::npos) << summary;
    EXPECT_NE(summary.find("  written 0x2000-0x7DBF  24000 bytes\n"), std::string::npos) << summary;

    const CliResult quiet = tool.Run({"program", "--dry-run", "-q", "--firmware-file", Image.string()});
    EXPECT_EQ(quiet.Code, 0) << quiet.Err;
    EXPECT_EQ(quiet.Out, "");

    const CliResult json = tool.Run({"program", "--dry-run", "--json", "--firmware-file", Image.string()});
    ASSERT_EQ(json.Code, 0) << json.Err;
    std::size_t outs = 0;
    for (std::size_t at = json.Out.find("{\"kind\":\"out\""); at != std::string::npos;
         at = json.Out.find("{\"kind\":\"out\"", at + 1))
        ++outs;
    EXPECT_EQ(outs, 1570u);
    EXPECT_NE(json.Out.find("\"transfers\":1570,"), std::string::npos);
}

} // namespace
} // namespace vemo::test
