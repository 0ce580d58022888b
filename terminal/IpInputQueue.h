// The terminal window's input queue, the one thing of the terminal that two threads touch: any
// thread appends received bytes; the window thread takes everything queued out in one piece and
// processes it after the lock is released, so a writer never waits for parsing or painting and a
// failure while processing cannot bring the same bytes back.
#pragma once

#include "terminal/IpTermArrays.h"

#include <mutex>
#include <string>
#include <string_view>

class TIpInputQueue
{
public:
    void Append(std::string_view bytes);
    // Moves every queued byte into out (which is emptied first); false when nothing was queued.
    bool TakeAll(std::string& out);
    size_t Count() const;
    void Clear();

private:
    mutable std::mutex lock_;
    TaaByteQueue queue_;
};
