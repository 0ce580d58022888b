/*
 * Puts one mutex around a TaaByteQueue, and TakeAll copies and removes under a single hold, so
 * bytes appended meanwhile go to the next take.
 */
#include "terminal/IpInputQueue.h"

void TIpInputQueue::Append(std::string_view bytes)
{
    if (bytes.empty())
        return;
    std::lock_guard<std::mutex> hold(lock_);
    queue_.Put(bytes.data(), bytes.size());
}

bool TIpInputQueue::TakeAll(std::string& out)
{
    // Emptied before locking, so out is empty whenever false comes back.
    out.clear();
    std::lock_guard<std::mutex> hold(lock_);
    size_t count = queue_.Count();
    if (count == 0)
        return false;
    out.assign(reinterpret_cast<const char*>(queue_.Peek(count)), count);
    queue_.Remove(count);
    return true;
}

size_t TIpInputQueue::Count() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return queue_.Count();
}

void TIpInputQueue::Clear()
{
    std::lock_guard<std::mutex> hold(lock_);
    queue_.Clear();
}
