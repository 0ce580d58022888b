#include "IpTermArrays.h"

#include "IpTermBuffer.h"
#include "IpUtils.h"

#include <algorithm>
#include <cstring>
#include <numeric>

// ---- TIpTerminalArray ----

TIpTerminalArray::TIpTerminalArray(int32_t itemSize)
    : itemSize_(itemSize == 2 || itemSize == 4 ? itemSize : 1)
{}

void TIpTerminalArray::Reset()
{
    rowCount_ = 0;
    colCount_ = 0;
    stride_ = 0;
    fill_ = 0;
    storage_.ResizeInPlace(0);
    rowIndex_.clear();
    ringStart_ = 0;
    rowFill_.clear();
    fillPending_.clear();
    epoch_ = 0;
    shownEpoch_.clear();
    shownFill_.clear();
    rowEpoch_.clear();
}

static int32_t StrideFor(int32_t itemSize, int32_t cols)
{
    if (itemSize == 1)
        return (cols + 3) & ~3;
    if (itemSize == 2)
        return (cols + 1) & ~1;
    return cols;
}

void TIpTerminalArray::SetColCount(int32_t n)
{
    if (n == colCount_ || n < 0)
        return;
    int32_t newStride = StrideFor(itemSize_, n);
    if (rowCount_ == 0 || newStride == 0) {
        // No storage until both counts are set; the block stays for them.
        storage_.ResizeInPlace(0);
        rowIndex_.clear();
        rowFill_.clear();
        fillPending_.clear();
        rowEpoch_.clear();
        ringStart_ = 0;
        stride_ = newStride;
        colCount_ = n;
        return;
    }
    if (newStride > stride_) {
        Rebuild(n, newStride);
        return;
    }
    // The storage keeps its width: fewer columns hide the right-hand ones, and more columns within
    // that width show them again as fill, written into each row when it is next used. So a host
    // switching between 80 and 132 columns costs the columns that appear, not a pass over every row.
    if (n > colCount_) {
        ++epoch_;
        for (int32_t c = colCount_; c < n; ++c) {
            shownEpoch_[static_cast<size_t>(c)] = epoch_;
            shownFill_[static_cast<size_t>(c)] = fill_;
        }
    }
    colCount_ = n;
}

void TIpTerminalArray::SetRowCount(int32_t n)
{
    if (n == rowCount_ || n < 0)
        return;
    if (n == 0 || stride_ == 0) {
        // No storage until both counts are set; the block stays for them.
        rowCount_ = n;
        storage_.ResizeInPlace(0);
        rowIndex_.clear();
        rowFill_.clear();
        fillPending_.clear();
        rowEpoch_.clear();
        ringStart_ = 0;
        return;
    }
    if (storage_.empty()) {
        rowCount_ = n;
        Rebuild(colCount_, stride_);
    } else {
        ResizeRows(n);
    }
}

void TIpTerminalArray::ResizeRows(int32_t newRows)
{
    // The storage keeps its width and every kept row stays where it is stored: rows that enter are
    // noted blank in storage rows added at the end, and rows that go leave their storage rows to the
    // kept rows stored beyond the new end. Only those few rows' cells move.
    const size_t oldCount = static_cast<size_t>(rowCount_), newCount = static_cast<size_t>(newRows);
    const size_t rowBytes = static_cast<size_t>(stride_) * itemSize_;
    // The ring laid out from row 0.
    std::rotate(rowIndex_.begin(), rowIndex_.begin() + ringStart_, rowIndex_.end());
    ringStart_ = 0;
    if (newCount > oldCount) {
        const size_t added = newCount - oldCount;
        rowIndex_.insert(rowIndex_.begin(), added, 0);
        std::iota(rowIndex_.begin(), rowIndex_.begin() + static_cast<ptrdiff_t>(added),
                  static_cast<int32_t>(oldCount));
        const size_t bytes = newCount * rowBytes;
        if (bytes > storage_.capacity()) {
            // Into a larger zeroed block, only the rows not noted blank: a blank row is written out
            // when first used, so copying it would only make memory resident.
            TZeroedBytes grown(bytes);
            for (size_t row = 0; row < oldCount; ++row)
                if (!fillPending_[row])
                    std::memcpy(grown.data() + row * rowBytes, storage_.data() + row * rowBytes, rowBytes);
            storage_ = std::move(grown);
        } else {
            storage_.ResizeInPlace(bytes);
        }
        rowFill_.resize(newCount, fill_);
        fillPending_.resize(newCount, 1);
        rowEpoch_.resize(newCount, epoch_);
    } else {
        // Kept rows stored beyond the new end move into the storage rows of the rows that go, which
        // are as many; found in step, so no list of them is built.
        const size_t gone = oldCount - newCount;
        int32_t* rows = rowIndex_.data();
        uint8_t* cells = storage_.data();
        uint64_t* rowFill = rowFill_.data();
        uint8_t* fillPending = fillPending_.data();
        uint64_t* rowEpoch = rowEpoch_.data();
        size_t freed = 0;
        for (size_t i = gone; i < oldCount; ++i) {
            const auto from = static_cast<size_t>(rows[i]);
            if (from < newCount)
                continue;
            while (static_cast<size_t>(rows[freed]) >= newCount)
                ++freed;
            const auto to = static_cast<size_t>(rows[freed++]);
            if (!fillPending[from]) // else the pending fill covers the row whatever it holds
                std::memcpy(cells + to * rowBytes, cells + from * rowBytes, rowBytes);
            rowFill[to] = rowFill[from];
            fillPending[to] = fillPending[from];
            rowEpoch[to] = rowEpoch[from];
            rows[i] = static_cast<int32_t>(to);
        }
        rowIndex_.erase(rowIndex_.begin(), rowIndex_.begin() + static_cast<ptrdiff_t>(gone));
        storage_.ResizeInPlace(newCount * rowBytes);
        rowFill_.resize(newCount);
        fillPending_.resize(newCount);
        rowEpoch_.resize(newCount);
    }
    rowCount_ = newRows;
}

void TIpTerminalArray::Rebuild(int32_t newCols, int32_t newStride)
{
    // Each storage row keeps its number and moves to its place in the wider block: a new zeroed
    // block, or the same one when it is large enough, from the last row down so that none lands on
    // a row not yet moved. Rows blank in the fill stay noted for filling, so blank rows (most of a
    // fresh scroll-back) cost nothing; the others are brought up to date first, and their new
    // columns take the fill.
    const bool fresh = storage_.empty();
    const auto rows = static_cast<size_t>(rowCount_);
    const size_t oldRowBytes = static_cast<size_t>(stride_) * itemSize_;
    const size_t newRowBytes = static_cast<size_t>(newStride) * itemSize_;
    const size_t keptBytes = static_cast<size_t>(std::min(colCount_, newCols)) * itemSize_;
    const size_t bytes = rows * newRowBytes;
    TZeroedBytes grown;
    if (bytes > storage_.capacity())
        grown = TZeroedBytes(bytes);
    else
        storage_.ResizeInPlace(bytes);
    uint8_t* cells = grown.empty() ? storage_.data() : grown.data();
    if (fresh) {
        rowIndex_.resize(rows);
        std::iota(rowIndex_.begin(), rowIndex_.end(), 0);
        ringStart_ = 0;
        rowFill_.assign(rows, fill_);
        fillPending_.assign(rows, 1);
    } else {
        for (size_t r = rows; r-- > 0;) {
            if (rowFill_[r] == fill_ && rowEpoch_[r] == epoch_) {
                fillPending_[r] = 1;
                continue;
            }
            Materialize(r);
            uint8_t* to = cells + r * newRowBytes;
            std::memmove(to, storage_.data() + r * oldRowBytes, keptBytes);
            FillItems(to + keptBytes, itemSize_, fill_,
                      static_cast<int32_t>((newRowBytes - keptBytes) / static_cast<size_t>(itemSize_)));
            rowFill_[r] = kWritten;
        }
    }
    if (!grown.empty())
        storage_ = std::move(grown);
    rowEpoch_.assign(rows, epoch_);
    colCount_ = newCols;
    stride_ = newStride;
    shownEpoch_.assign(static_cast<size_t>(newStride), 0);
    shownFill_.assign(static_cast<size_t>(newStride), 0);
}

void TIpTerminalArray::Materialize(size_t storageRow) const
{
    uint8_t* at = storage_.data() + storageRow * static_cast<size_t>(stride_) * itemSize_;
    if (fillPending_[storageRow]) {
        fillPending_[storageRow] = 0;
        FillItems(at, itemSize_, static_cast<uint32_t>(rowFill_[storageRow]), stride_);
    }
    uint64_t upTo = rowEpoch_[storageRow];
    if (upTo == epoch_)
        return;
    rowEpoch_[storageRow] = epoch_;
    // On screen, the epochs of the columns never fall from left to right: a widening shows the
    // columns right of all those on screen, with a newer epoch than theirs. So the columns shown
    // since the row's epoch are the rightmost ones, in runs of one widening each.
    const uint64_t* shown = shownEpoch_.data();
    const uint64_t* end = shown + colCount_;
    for (const uint64_t* run = std::upper_bound(shown, end, upTo); run != end;) {
        const uint64_t* runEnd = std::upper_bound(run, end, *run);
        const auto c = static_cast<size_t>(run - shown);
        const uint32_t value = shownFill_[c];
        FillItems(at + c * itemSize_, itemSize_, value, static_cast<int32_t>(runEnd - run));
        if (value != rowFill_[storageRow])
            rowFill_[storageRow] = kWritten; // no longer one fill value throughout
        run = runEnd;
    }
}

void TIpTerminalArray::SetFillValue(uint32_t item)
{
    fill_ = itemSize_ == 1 ? (item & 0xFF) : itemSize_ == 2 ? (item & 0xFFFF) : item;
}

void TIpTerminalArray::FillRow(int32_t row, int32_t fromCol, int32_t count)
{
    if (count <= 0)
        return;
    size_t storageRow = StorageRow(row);
    if (rowFill_[storageRow] == fill_ && rowEpoch_[storageRow] == epoch_)
        return; // blank already
    if (fromCol == 0 && count >= colCount_) {
        FillRows(row, row);
        return;
    }
    uint8_t* start = RowData(storageRow);
    rowFill_[storageRow] = kWritten;
    FillItems(start + static_cast<size_t>(fromCol) * itemSize_, itemSize_, fill_, count);
}

void TIpTerminalArray::FillRows(int32_t top, int32_t bottom)
{
    // Each whole row, hidden columns included, holds the fill: note it and write it when the row is
    // next read or written.
    // Locals, because the byte stores below could otherwise alias every member.
    const int32_t* rowIndex = rowIndex_.data();
    uint64_t* rowFill = rowFill_.data();
    uint8_t* fillPending = fillPending_.data();
    uint64_t* rowEpoch = rowEpoch_.data();
    const uint64_t fill = fill_;
    const uint64_t epoch = epoch_;
    const int32_t rowCount = rowCount_;
    int32_t slot = Slot(top);
    for (int32_t row = top; row <= bottom; ++row) {
        size_t storageRow = static_cast<size_t>(rowIndex[slot]);
        if (++slot == rowCount)
            slot = 0;
        if (rowFill[storageRow] == fill && rowEpoch[storageRow] == epoch)
            continue; // blank already
        rowFill[storageRow] = fill;
        fillPending[storageRow] = 1;
        rowEpoch[storageRow] = epoch;
    }
}

uint32_t TIpTerminalArray::Item(int32_t row, int32_t col) const
{
    const uint8_t* at = GetItemPtr(row, col);
    if (at == nullptr)
        return 0;
    uint32_t value = 0;
    std::memcpy(&value, at, static_cast<size_t>(itemSize_));
    return value;
}

void TIpTerminalArray::WriteItems(const void* items, int32_t count, int32_t col, int32_t row)
{
    if (storage_.empty() || row < 0 || row >= rowCount_ || col < 0 || col >= colCount_ || count <= 0)
        return;
    int32_t n = std::min(count, colCount_ - col);
    Touch(row);
    std::memcpy(RowStart(row) + static_cast<size_t>(col) * itemSize_, items,
                static_cast<size_t>(n) * itemSize_);
}

void TIpTerminalArray::ClearItems(int32_t row, int32_t fromCol, int32_t toCol)
{
    if (storage_.empty() || row < 0 || row >= rowCount_)
        return;
    fromCol = std::max(fromCol, 0);
    toCol = std::min(toCol, colCount_ - 1);
    FillRow(row, fromCol, toCol - fromCol + 1);
}

void TIpTerminalArray::Clear()
{
    if (!storage_.empty())
        FillRows(0, rowCount_ - 1);
}

void TIpTerminalArray::DeleteItems(int32_t count, int32_t row, int32_t col, int32_t end)
{
    end = std::min(end, colCount_);
    if (storage_.empty() || row < 0 || row >= rowCount_ || col < 0 || col >= end || count <= 0)
        return;
    if (RowIsBlank(row))
        return; // moving blanks among blanks changes nothing
    int32_t k = std::min(count, end - col);
    Touch(row);
    uint8_t* start = RowStart(row);
    std::memmove(start + static_cast<size_t>(col) * itemSize_,
                 start + static_cast<size_t>(col + k) * itemSize_,
                 static_cast<size_t>(end - col - k) * itemSize_);
    FillRow(row, end - k, k);
}

void TIpTerminalArray::InsertItems(int32_t count, int32_t row, int32_t col, int32_t end)
{
    end = std::min(end, colCount_);
    if (storage_.empty() || row < 0 || row >= rowCount_ || col < 0 || col >= end || count <= 0)
        return;
    if (RowIsBlank(row))
        return; // moving blanks among blanks changes nothing
    int32_t k = std::min(count, end - col);
    Touch(row);
    uint8_t* start = RowStart(row);
    std::memmove(start + static_cast<size_t>(col + k) * itemSize_,
                 start + static_cast<size_t>(col) * itemSize_,
                 static_cast<size_t>(end - col - k) * itemSize_);
    FillRow(row, col, k);
}

void TIpTerminalArray::ReplaceItems(uint32_t oldItem, uint32_t newItem)
{
    if (storage_.empty())
        return;
    // Storage rows in any order: every one of them is in use.
    const auto cols = static_cast<size_t>(colCount_);
    const bool itemCanMatch = itemSize_ == 4 || oldItem >> (8 * itemSize_) == 0;
    for (size_t row = 0; row < static_cast<size_t>(rowCount_); ++row) {
        if (rowFill_[row] != kWritten && rowEpoch_[row] == epoch_) {
            // A row of one value throughout: note the new value, or leave it.
            if (rowFill_[row] == oldItem) {
                rowFill_[row] = newItem;
                fillPending_[row] = 1;
            }
            continue;
        }
        if (!itemCanMatch)
            continue;
        uint8_t* start = RowData(row);
        rowFill_[row] = kWritten;
        if (itemSize_ == 1) {
            std::replace(start, start + cols, static_cast<uint8_t>(oldItem), static_cast<uint8_t>(newItem));
        } else if (itemSize_ == 2) {
            auto* items = reinterpret_cast<uint16_t*>(start);
            std::replace(items, items + cols, static_cast<uint16_t>(oldItem), static_cast<uint16_t>(newItem));
        } else {
            auto* items = reinterpret_cast<uint32_t*>(start);
            std::replace(items, items + cols, oldItem, newItem);
        }
    }
}

void TIpTerminalArray::ScrollSomeRows(int32_t count, int32_t top, int32_t bottom)
{
    if (storage_.empty() || count == 0)
        return;
    if (bottom < top)
        std::swap(top, bottom);
    top = std::max(top, 0);
    bottom = std::min(bottom, rowCount_ - 1);
    if (top > bottom)
        return;
    int64_t span = bottom - top;
    int64_t amount = count > 0 ? int64_t{count} : -int64_t{count};
    if (amount > span) {
        FillRows(top, bottom);
        return;
    }
    int32_t k = static_cast<int32_t>(amount);
    if (top == 0 && bottom == rowCount_ - 1) {
        // The whole array: turn the ring.
        ringStart_ = count > 0 ? Slot(k) : Slot(rowCount_ - k);
    } else {
        // Part of it: permute the row numbers of the range, in place where its slots do not wrap.
        int32_t n = bottom - top + 1;
        int32_t first = Slot(top);
        if (first + n <= rowCount_) {
            auto begin = rowIndex_.begin() + first;
            std::rotate(begin, begin + (count > 0 ? k : n - k), begin + n);
        } else {
            scratch_.resize(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i)
                scratch_[i] = rowIndex_[Slot(top + i)];
            std::rotate(scratch_.begin(), scratch_.begin() + (count > 0 ? k : n - k), scratch_.end());
            for (int32_t i = 0; i < n; ++i)
                rowIndex_[Slot(top + i)] = scratch_[i];
        }
    }
    int32_t firstFilled = count > 0 ? bottom - k + 1 : top;
    FillRows(firstFilled, firstFilled + k - 1);
}

// ---- bit sets ----

void ClearAllBits(TIpBitSet& set, int32_t bitCount)
{
    set.assign(static_cast<size_t>((std::max(bitCount, 0) + 7) / 8), 0);
}

void SetBit(TIpBitSet& set, int32_t i)
{
    if (i >= 0 && static_cast<size_t>(i / 8) < set.size())
        set[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
}

void ClearBit(TIpBitSet& set, int32_t i)
{
    if (i >= 0 && static_cast<size_t>(i / 8) < set.size())
        set[i / 8] &= static_cast<uint8_t>(~(1u << (i % 8)));
}

bool IsBitSet(const TIpBitSet& set, int32_t i)
{
    return i >= 0 && static_cast<size_t>(i / 8) < set.size() && (set[i / 8] >> (i % 8)) & 1;
}

void ResizeBitSet(TIpBitSet& set, int32_t oldBits, int32_t newBits)
{
    TIpBitSet fresh;
    ClearAllBits(fresh, newBits);
    int32_t keep = std::min(oldBits, newBits);
    for (int32_t i = 0; i < keep; ++i)
        if (IsBitSet(set, i))
            SetBit(fresh, i);
    set = std::move(fresh);
}

// ---- rectangle list ----

bool TIpRectList::PopRect(TIpRect& rect)
{
    if (rects_.empty())
        return false;
    rect = rects_.back();
    rects_.pop_back();
    return true;
}

bool TIpRectList::PeekRect(TIpRect& rect) const
{
    if (rects_.empty())
        return false;
    rect = rects_.back();
    return true;
}

void TIpRectList::MergeRects()
{
    if (rects_.size() < 2)
        return;
    TIpRect bound = rects_.front();
    for (const TIpRect& r : rects_) {
        bound.Left = std::min(bound.Left, r.Left);
        bound.Top = std::min(bound.Top, r.Top);
        bound.Right = std::max(bound.Right, r.Right);
        bound.Bottom = std::max(bound.Bottom, r.Bottom);
    }
    rects_.assign(1, bound);
}

// ---- line attributes ----

TIpLineAttrArray::TIpLineAttrArray(const TIpTerminalBuffer& buffer) : buffer_(buffer)
{
    attrs_.assign(static_cast<size_t>(std::max(buffer_.SVRowCount(), 0)), 0);
}

void TIpLineAttrArray::Follow()
{
    size_t total = static_cast<size_t>(std::max(buffer_.SVRowCount(), 0));
    if (total == attrs_.size())
        return;
    std::vector<uint8_t> fresh(total, 0);
    size_t keep = std::min(total, attrs_.size());
    std::copy(attrs_.end() - static_cast<ptrdiff_t>(keep), attrs_.end(),
              fresh.end() - static_cast<ptrdiff_t>(keep));
    attrs_ = std::move(fresh);
}

int32_t TIpLineAttrArray::Index(int32_t row) const
{
    // Counted from the array's own end: rows are bottom-aligned, so this holds before Follow too.
    int64_t size = static_cast<int64_t>(attrs_.size());
    int64_t index = int64_t{row} + size - buffer_.RowCount() - 1;
    return index < 0 || index >= size ? -1 : static_cast<int32_t>(index);
}

uint8_t TIpLineAttrArray::GetAttr(int32_t row) const
{
    int32_t i = Index(row);
    return i < 0 ? 0 : attrs_[i];
}

void TIpLineAttrArray::SetAttr(int32_t row, uint8_t value)
{
    Follow();
    int32_t i = Index(row);
    if (i < 0)
        return;
    attrs_[i] = value;
    anySet_ = anySet_ || value != 0;
}

void TIpLineAttrArray::Scroll(int32_t count, int32_t top, int32_t bottom)
{
    Follow();
    if (!anySet_ || count == 0)
        return;
    int32_t t = Index(top), b = Index(bottom);
    if (b < t)
        std::swap(t, b);
    if (t < 0)
        t = 0;
    if (b < 0 || b >= static_cast<int32_t>(attrs_.size()))
        b = static_cast<int32_t>(attrs_.size()) - 1;
    if (t > b)
        return;
    int64_t span = b - t;
    int64_t amount = count > 0 ? int64_t{count} : -int64_t{count};
    auto first = attrs_.begin() + t, last = attrs_.begin() + b + 1;
    if (amount > span) {
        std::fill(first, last, 0);
        return;
    }
    int32_t k = static_cast<int32_t>(amount);
    if (count > 0) {
        std::copy(first + k, last, first);
        std::fill(last - k, last, 0);
    } else {
        std::copy_backward(first, last - k, last);
        std::fill(first, first + k, 0);
    }
}

void TIpLineAttrArray::ClearAll()
{
    if (!anySet_)
        return; // every row is normal already (a host switching columns over and over)
    Follow();
    std::fill(attrs_.begin(), attrs_.end(), 0);
    anySet_ = false;
}

// ---- byte queue ----

TaaByteQueue::TaaByteQueue() : storage_(64) {}

void TaaByteQueue::Grow(size_t count)
{
    if (used_ + count <= capacity_)
        return;
    while (capacity_ < used_ + count)
        capacity_ *= 2;
    size_t bytes = std::max((capacity_ + 63) / 64 * 64, used_);
    std::vector<uint8_t> fresh(bytes);
    std::memcpy(fresh.data(), storage_.data(), used_);
    storage_ = std::move(fresh);
}

void TaaByteQueue::Put(const void* data, size_t count)
{
    if (count == 0)
        return;
    std::memcpy(Reserve(count), data, count);
    used_ += count;
}

uint8_t* TaaByteQueue::Reserve(size_t count)
{
    Grow(count);
    return storage_.data() + used_;
}

void TaaByteQueue::Commit(size_t count)
{
    used_ = std::min(used_ + count, storage_.size());
}

void TaaByteQueue::ThrowShort(size_t requested) const
{
    throw EIpBaseException("Not enough data in queue (" + std::to_string(used_) +
                           " bytes) to satisfy read request (" + std::to_string(requested) + " bytes)");
}

const uint8_t* TaaByteQueue::Peek(size_t count) const
{
    if (count > used_)
        ThrowShort(count);
    return storage_.data();
}

void TaaByteQueue::Remove(size_t count)
{
    if (count > used_)
        ThrowShort(count);
    std::memmove(storage_.data(), storage_.data() + count, used_ - count);
    used_ -= count;
}
