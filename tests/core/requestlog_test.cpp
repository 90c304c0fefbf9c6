// The request log that the simulated adapter and the recording link keep.
#include "usb/RequestLog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <vector>

namespace {

using vemo::RequestLog;
using vemo::UsbRequest;

TEST(RequestLog, KeepsEachDataStageInItsPlaceOfOneByteStore) {
    RequestLog log;
    const std::uint8_t sent[] = {1, 2, 3};
    UsbRequest& out = log.AddTransfer(UsbRequest::Kind::Out, 0x40, 0xA0, 0x1700, 0, 3);
    log.SetData(out, sent, 3);
    log.Add(UsbRequest::Kind::Pause).Argument = 70;
    UsbRequest& zeros = log.AddTransfer(UsbRequest::Kind::Out, 0x40, 0xA0, 0x1800, 0, 2);
    log.SetData(zeros, nullptr, 2);
    log.AddTransfer(UsbRequest::Kind::In, 0xC0, 0xA0, 0x1700, 0, 3).Status =
        vemo::UsbStatus::Pipe; // a failed read: no stage

    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log.DataAt(0), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(log.DataAt(1), std::vector<std::uint8_t>{});
    EXPECT_EQ(log.DataAt(2), (std::vector<std::uint8_t>{0, 0})) << "no data: zeros";
    EXPECT_EQ(log[3].Length, 3);
    EXPECT_EQ(log[3].Size, 0);
    EXPECT_EQ(log.DataAt(3), std::vector<std::uint8_t>{});
    EXPECT_EQ(log.Bytes.size(), 5u);
}

TEST(RequestLog, WithoutKeepDataLogsTheRequestsButNoStage) {
    RequestLog log;
    // Set before SetData, which then leaves Size at 0 and Bytes empty; Length still comes from
    // AddTransfer.
    log.KeepData = false;
    const std::uint8_t sent[] = {1, 2, 3};
    UsbRequest& out = log.AddTransfer(UsbRequest::Kind::Out, 0x40, 0xA0, 0x0100, 0, 3);
    log.SetData(out, sent, 3);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Length, 3);
    EXPECT_EQ(log[0].Size, 0);
    EXPECT_TRUE(log.Bytes.empty());
    log.clear();
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(log.KeepData) << "clearing keeps the setting";
}

// A log that keeps only the last step still counts every step, keeps the
// positions of the whole run and the last step's data stage and text.
TEST(RequestLog, WithoutKeepStepsHoldsOnlyTheLastStepAndCountsAll) {
    RequestLog log;
    log.KeepSteps = false;
    const std::uint8_t sent[] = {7, 8};
    for (std::uint16_t k = 0; k < 1000; ++k)
        log.SetData(log.AddTransfer(UsbRequest::Kind::Out, 0x40, 0xA0, k, 0, 2), sent, 2);
    UsbRequest& wait = log.Add(UsbRequest::Kind::Wait);
    wait.Text = log.AddText("1-1.4");
    UsbRequest& last = log.AddTransfer(UsbRequest::Kind::Out, 0x40, 0xA0, 0x7F92, 0, 2);
    log.SetData(last, sent, 2);

    ASSERT_EQ(log.size(), 1002u);
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(log.Requests.size(), 1u) << "only the last step held";
    EXPECT_EQ(log[1001].Value, 0x7F92);
    EXPECT_EQ(log.back().Value, 0x7F92);
    EXPECT_EQ(log.DataAt(1001), (std::vector<std::uint8_t>{7, 8}));
    EXPECT_EQ(log.Bytes.size(), 2u) << "the earlier stages let go of";
    EXPECT_TRUE(log.Texts.empty()) << "the wait's text went with it";
    EXPECT_EQ(std::distance(log.begin(), log.end()), 1);

    log.clear();
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(log.KeepSteps) << "clearing keeps the setting";
    log.Add(UsbRequest::Kind::Close);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].What, UsbRequest::Kind::Close);
}

// A copy into another log carries its data stage and its text along.
TEST(RequestLog, AppendCopiesARequestWithItsStageAndText) {
    RequestLog from;
    const std::uint8_t sent[] = {7, 8};
    // This request is never copied. Its single byte puts the next stage at offset 1 of the
    // source's bytes, whereas in the target that stage starts at 0, so a copy that kept the old
    // position would read the wrong bytes.
    from.SetData(from.AddTransfer(UsbRequest::Kind::Out, 0x40, 0xA0, 0x0000, 0, 1), sent, 1);
    from.SetData(from.AddTransfer(UsbRequest::Kind::Out, 0x40, 0xA0, 0x0010, 0, 2), sent, 2);
    UsbRequest& wait = from.Add(UsbRequest::Kind::Wait);
    wait.Text = from.AddText("1-1.4");

    RequestLog to;
    to.Append(from, from[1]);
    to.Append(from, from[2]);
    ASSERT_EQ(to.size(), 2u);
    EXPECT_EQ(to[0].Value, 0x0010);
    EXPECT_EQ(to.DataAt(0), (std::vector<std::uint8_t>{7, 8}));
    EXPECT_EQ(to.Bytes.size(), 2u) << "only the copied stage";
    // The text is looked up through the copied entry's own Text in the target's Texts, so it must
    // be valid there and not just in the source.
    EXPECT_EQ(to.Texts.at(to[1].Text), "1-1.4");
}

} // namespace
