// The upload stream: the relay's encoder and the command program's decoder, batch by batch.
#include "protocol/RelayProtocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

namespace {

using Step = relay::UploadDecoder::Step;

constexpr size_t kNoLimit = size_t{1} << 30;

std::vector<std::string> ItemOf(size_t lines)
{
    std::vector<std::string> item;
    for (size_t i = 1; i <= lines; ++i)
        item.push_back("L" + std::to_string(i));
    return item;
}

// The wire split into its lines, CR LF taken off.
std::vector<std::string> WireLines(const std::string& wire)
{
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = wire.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(wire.substr(start, end - start));
    return lines;
}

// An item whose lines leave exactly the slack after a full batch goes up with that batch; one line
// more waits for the server's next 0x04, which the decoder asks for exactly then. Counting the
// slack one line wrong either way leaves a sender waiting for a 0x04 that never comes.
TEST(UploadBatches, TheLastBatchTakesUpToTheSlack)
{
    struct Case
    {
        size_t itemLines;
        std::vector<size_t> batches; // lines of each batch, the header counted in the first
    };
    const Case cases[] = {
        {48, {49}},
        {49, {50}},
        {50, {51}},
        {58, {59}},
        {59, {60}},
        {60, {50, 11}},
        {108, {50, 59}},
        {109, {50, 60}},
        {110, {50, 50, 11}},
        {159, {50, 50, 60}},
        {160, {50, 50, 50, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.itemLines);
        const std::vector<std::string> item = ItemOf(c.itemLines);
        std::deque<std::string> queue(item.begin(), item.end());
        queue.push_front(relay::UploadHeader(item));
        relay::UploadDecoder decoder(kNoLimit, kNoLimit);
        std::vector<size_t> batches;
        Step last = Step::Continue;
        while (last == Step::Continue || last == Step::AskNextBatch) {
            if (batches.size() > c.batches.size())
                break; // a batch more than expected: no end in sight
            const std::vector<std::string> lines = WireLines(relay::TakeUploadBatch(queue));
            const bool ends = !lines.empty() && lines.back() == relay::kEndOfUpload;
            batches.push_back(lines.size() - (ends ? 1 : 0));
            for (size_t i = 0; i < lines.size(); ++i) {
                last = decoder.TakeLine(lines[i]);
                // The decoder asks for the next batch with the batch's last line, and only then.
                const bool batchDone = i + 1 == lines.size() && !ends;
                EXPECT_EQ(last == Step::AskNextBatch, batchDone)
                    << "line " << i + 1 << " of batch " << batches.size();
            }
            if (last == Step::AskNextBatch)
                decoder.NextBatchAsked();
            if (ends)
                break;
        }
        EXPECT_EQ(batches, c.batches);
        EXPECT_TRUE(queue.empty());
        ASSERT_EQ(last, Step::Accepted);
        EXPECT_EQ(decoder.Lines(), item);
    }
}

TEST(UploadBatches, WaitsAfterAFullBatchOnlyWhileMoreThanTheSlackIsLeft)
{
    EXPECT_EQ(relay::kBatchLines, 50u);
    EXPECT_EQ(relay::kLastBatchSlack, 10u);
    EXPECT_TRUE(relay::WaitsForNextBatch(50, 11));
    EXPECT_FALSE(relay::WaitsForNextBatch(50, 10));
    EXPECT_FALSE(relay::WaitsForNextBatch(49, 100));
    EXPECT_TRUE(relay::WaitsForNextBatch(100, 11));
}

// Lines of the next batch that come before its 0x04 went out overrun a command program's input.
TEST(UploadDecoder, RefusesABatchSentBeforeItWasAskedFor)
{
    const std::vector<std::string> item = ItemOf(120);
    std::deque<std::string> queue(item.begin(), item.end());
    queue.push_front(relay::UploadHeader(item));
    const std::vector<std::string> first = WireLines(relay::TakeUploadBatch(queue));
    const std::vector<std::string> second = WireLines(relay::TakeUploadBatch(queue));
    relay::UploadDecoder decoder(kNoLimit, kNoLimit);
    for (const std::string& line : first)
        decoder.TakeLine(line);
    EXPECT_EQ(decoder.TakeLine(second.front()), Step::Refused);
}

TEST(UploadDecoder, JoinsPiecesAndRefusesWhatTheHeaderDidNotAnnounce)
{
    struct Case
    {
        const char* label;
        std::vector<std::string> lines; // the header first, then what follows it
        Step outcome;                   // of the last line
    };
    const std::string full(200, 'a');
    const Case cases[] = {
        {"pieces joined", {"2 4 0", "ab\x01", "c", "d", "\x01.\x02"}, Step::Accepted},
        {"a full piece closed by an empty one",
         {"2 201 0", full + "\x01", "", "b", "\x01.\x02"},
         Step::Accepted},
        {"form feeds counted", {"1 3 2", "\f.\f", "\x01.\x02"}, Step::Accepted},
        {"an unended piece is the last line", {"1 2 0", "ab\x01", "\x01.\x02"}, Step::Accepted},
        {"more lines than announced", {"1 1 0", "a", "b"}, Step::Refused},
        {"more characters than announced", {"2 3 0", "ab", "cd"}, Step::Refused},
        {"a continued piece beyond the characters", {"1 3 0", "abcd\x01"}, Step::Refused},
        {"fewer lines than announced", {"2 1 0", "a", "\x01.\x02"}, Step::Refused},
        {"form feeds miscounted", {"1 1 0", "\f", "\x01.\x02"}, Step::Refused},
        {"an announced size beyond the limit", {"1 1001 0"}, Step::Refused},
        {"more lines than the limit", {"101 1 0"}, Step::Refused},
        {"a negative count", {"-1 0 0"}, Step::Refused},
        {"no header", {"x"}, Step::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        relay::UploadDecoder decoder(100, 1000);
        Step step = Step::Continue;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            step = decoder.TakeLine(c.lines[i]);
            if (i + 1 < c.lines.size()) {
                EXPECT_EQ(step, Step::Continue) << "line " << i + 1;
            }
        }
        EXPECT_EQ(step, c.outcome);
    }
    relay::UploadDecoder decoder(100, 1000);
    for (const std::string& line : {std::string("2 203 0"), std::string("ab\x01"), std::string("c"),
                                    full + "\x01", std::string(), std::string("\x01.\x02")})
        decoder.TakeLine(line);
    EXPECT_EQ(decoder.Lines(), (std::vector<std::string>{"abc", full}));
}

} // namespace
