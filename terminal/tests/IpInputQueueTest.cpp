/*
 * One thread appends 20000 numbered pieces while this thread keeps taking everything queued; the
 * blocks joined must equal every piece in order, and TakeAll on an empty queue returns false with
 * an empty block.
 */
#include "terminal/IpInputQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(InputQueue, WritersOnOtherThreadsLoseAndRepeatNothing)
{
    TIpInputQueue queue;
    constexpr int kPieces = 20000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < kPieces; ++i)
            queue.Append(std::to_string(i) + ";");
        done = true;
    });
    std::string received, block;
    while (!done || queue.Count() > 0)
        if (queue.TakeAll(block))
            received += block;
    writer.join();
    std::string expected;
    for (int i = 0; i < kPieces; ++i)
        expected += std::to_string(i) + ";";
    EXPECT_EQ(received, expected);
    EXPECT_FALSE(queue.TakeAll(block));
    EXPECT_TRUE(block.empty());
}
