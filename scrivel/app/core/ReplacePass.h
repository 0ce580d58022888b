// Replace All: keeping one pass from going round the text more than once (0-based positions).
#pragma once

// Keeps a Replace All pass from going round the text more than once. After the search has wrapped to
// the beginning, matches at or beyond the point where the pass began count as misses; that point
// moves with every replacement made before it. Without this a replacement that contains the search
// text would be found and replaced again for ever.
class ReplacePassLimit
{
public:
    explicit ReplacePassLimit(int passStart) : passStart_(passStart) {}

    void Wrapped() { wrapped_ = true; }
    bool HasWrapped() const { return wrapped_; }
    // Whether a match starting at position may be offered.
    bool Allows(int position) const { return !wrapped_ || position < passStart_; }
    // A match at position of findLength characters was replaced by replaceLength characters.
    void Replaced(int position, int findLength, int replaceLength)
    {
        if (position < passStart_)
            passStart_ += replaceLength - findLength;
    }

private:
    int passStart_;
    bool wrapped_ = false;
};
