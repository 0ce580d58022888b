#include "terminal/IpTermArrays.h"

#include "terminal/IpTermBuffer.h"
#include "terminal/IpUtils.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <type_traits>

// ---- TZeroedBytes ----

namespace {
// From this size on a block is mapped: below it, the pages it could leave untouched are few, and a
// mapping costs more to make and to fill than memory the heap hands back for reuse.
constexpr size_t kMappedFrom = 64 * 1024;
} // namespace

TZeroedBytes::TZeroedBytes(size_t size) : size_(size), capacity_(size), mapped_(size >= kMappedFrom)
{
    if (size == 0 || !mapped_)
        return; // a heap block is taken at its first use
    void* bytes = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (bytes == MAP_FAILED) {
        size_ = capacity_ = 0;
        throw std::bad_alloc();
    }
    bytes_ = static_cast<uint8_t*>(bytes);
}

void TZeroedBytes::TakeHeapBlock() const
{
    bytes_ = static_cast<uint8_t*>(std::calloc(capacity_, 1));
    if (bytes_ == nullptr)
        throw std::bad_alloc();
}

TZeroedBytes& TZeroedBytes::operator=(TZeroedBytes&& other) noexcept
{
    if (this != &other) {
        Release();
        bytes_ = std::exchange(other.bytes_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        mapped_ = std::exchange(other.mapped_, false);
    }
    return *this;
}

void TZeroedBytes::Release()
{
    if (mapped_)
        ::munmap(bytes_, capacity_);
    else
        std::free(bytes_);
    bytes_ = nullptr;
    size_ = capacity_ = 0;
    mapped_ = false;
}

// ---- TIpTerminalArray ----

TIpTerminalArray::TIpTerminalArray(int32_t itemSize) : TIpTerminalArray({itemSize}) {}

TIpTerminalArray::TIpTerminalArray(std::initializer_list<int32_t> itemSizes)
{
    for (int32_t size : itemSizes)
        planes_.emplace_back(size);
    if (planes_.empty())
        planes_.emplace_back(1);
}

static int32_t StrideFor(int32_t itemSize, int32_t cols)
{
    if (itemSize == 1)
        return (cols + 3) & ~3;
    if (itemSize == 2)
        return (cols + 1) & ~1;
    return cols;
}

void TIpTerminalArray::Reset()
{
    for (Plane& p : planes_) {
        p.stride = 0;
        p.fill = 0;
        p.epoch = 0;
        p.tail = p.head = {0, 0};
    }
    rowCount_ = 0;
    colCount_ = 0;
    DropStorage();
}

void TIpTerminalArray::DropStorage()
{
    // The blocks stay for the sizes to come, and so do the notes: the next storage sets them afresh.
    for (Plane& p : planes_)
        p.storage.ResizeInPlace(0);
    rowIndex_.clear();
    ringStart_ = 0;
    blankTail_ = rowCount_;
    blankHead_ = 0;
}

void TIpTerminalArray::SetColCount(int32_t n)
{
    if (n == colCount_ || n < 0)
        return;
    if (rowCount_ == 0 || n == 0) {
        // No storage until both counts are set.
        colCount_ = n;
        DropStorage();
        for (Plane& p : planes_)
            p.stride = StrideFor(p.itemSize, n);
        return;
    }
    if (!HasStorage()) {
        StartStorage(n);
        return;
    }
    bool widens = false;
    for (const Plane& p : planes_)
        widens = widens || StrideFor(p.itemSize, n) > p.stride;
    if (widens && blankTail_ < rowCount_)
        LeaveBlankTail(rowCount_ - 1); // a widened plane reads each row's own notes
    if (widens && blankHead_ > 0)
        LeaveBlankHead(0);
    for (Plane& p : planes_) {
        int32_t newStride = StrideFor(p.itemSize, n);
        if (newStride > p.stride) {
            Widen(p, n, newStride);
            continue;
        }
        // The storage keeps its width: fewer columns hide the right-hand ones, and more columns
        // within that width show them again as fill, written into each row when it is next used. So
        // a host switching between 80 and 132 columns costs the columns that appear, not a pass over
        // every row.
        if (n > colCount_) {
            // Widenings whose columns are all out of sight now are shown anew by this one.
            while (p.shown.back().firstCol >= colCount_)
                p.shown.pop_back();
            p.shown.push_back({colCount_, p.fill, ++p.epoch});
        }
    }
    colCount_ = n;
}

void TIpTerminalArray::SetRowCount(int32_t n)
{
    if (n == rowCount_ || n < 0)
        return;
    if (n == 0 || colCount_ == 0) {
        // No storage until both counts are set.
        rowCount_ = n;
        DropStorage();
        return;
    }
    if (HasStorage()) {
        ResizeRows(n);
    } else {
        rowCount_ = n;
        StartStorage(colCount_);
    }
}

namespace {
// Sets items to count items whose every byte is byte, through the C library's fill rather than an
// item at a time.
template <typename T> void AssignBytes(std::vector<T>& items, size_t count, uint8_t byte)
{
    static_assert(std::is_trivially_copyable_v<T>);
    items.resize(count);
    std::memset(items.data(), byte, count * sizeof(T));
}
} // namespace

void TIpTerminalArray::StartStorage(int32_t cols)
{
    // Every row starts blank, in the blank tail, in a block of memory the kernel hands over as it is
    // used (or the block kept from before). A row of the tail reads only the tail's notes, and its
    // own are written as it leaves: until then they say nothing (no fill value, pending).
    const auto rows = static_cast<size_t>(rowCount_);
    for (Plane& p : planes_) {
        p.stride = StrideFor(p.itemSize, cols);
        const size_t bytes = rows * static_cast<size_t>(p.stride) * p.itemSize;
        if (bytes > p.storage.capacity())
            p.storage = TZeroedBytes(bytes);
        else
            p.storage.ResizeInPlace(bytes);
        AssignBytes(p.notes, rows, 0xFF);
        p.shown.assign(1, {0, 0, 0});
        p.tail = p.Fills();
    }
    colCount_ = cols;
    rowIndex_.resize(rows);
    std::iota(rowIndex_.begin(), rowIndex_.end(), 0);
    ringStart_ = 0;
    blankTail_ = 0;
    blankHead_ = 0;
}

void TIpTerminalArray::ResizeRows(int32_t newRows)
{
    // Each plane keeps its width and every kept row stays where it is stored: rows that enter are
    // noted blank in storage rows added at the end, and rows that go leave their storage rows to the
    // kept rows stored beyond the new end. Only those few rows' cells move. Rows of the blank tail
    // move with their notes and stay in the tail.
    const size_t oldCount = static_cast<size_t>(rowCount_), newCount = static_cast<size_t>(newRows);
    // The ring laid out from row 0.
    std::rotate(rowIndex_.begin(), rowIndex_.begin() + ringStart_, rowIndex_.end());
    ringStart_ = 0;
    const bool tail = blankTail_ < rowCount_;
    if (newCount > oldCount) {
        const size_t added = newCount - oldCount;
        // The rows that enter at the top join a blank head of the fills; another head is left.
        if (blankHead_ > 0 && !HeadHoldsFills())
            LeaveBlankHead(0);
        rowIndex_.insert(rowIndex_.begin(), added, 0);
        std::iota(rowIndex_.begin(), rowIndex_.begin() + static_cast<ptrdiff_t>(added),
                  static_cast<int32_t>(oldCount));
        for (Plane& p : planes_) {
            const size_t rowBytes = static_cast<size_t>(p.stride) * p.itemSize;
            const size_t bytes = newCount * rowBytes;
            if (bytes > p.storage.capacity()) {
                // Into a larger zeroed block, only the rows not noted blank: a blank row is written
                // out when first used, so copying it would only make memory resident.
                TZeroedBytes grown(bytes);
                for (size_t row = 0; row < oldCount; ++row)
                    if (!p.notes[row].pending)
                        std::memcpy(grown.data() + row * rowBytes, p.storage.data() + row * rowBytes,
                                    rowBytes);
                p.storage = std::move(grown);
            } else {
                p.storage.ResizeInPlace(bytes);
            }
            p.notes.resize(newCount, {p.Fills(), 1});
        }
        blankTail_ = tail ? blankTail_ + static_cast<int32_t>(added) : newRows;
        if (blankHead_ > 0)
            blankHead_ += static_cast<int32_t>(added);
    } else {
        // Kept rows stored beyond the new end move into the storage rows of the rows that go, which
        // are as many; found in step, so no list of them is built.
        const size_t gone = oldCount - newCount;
        int32_t* rows = rowIndex_.data();
        size_t freed = 0;
        for (size_t i = gone; i < oldCount; ++i) {
            const auto from = static_cast<size_t>(rows[i]);
            if (from < newCount)
                continue;
            while (static_cast<size_t>(rows[freed]) >= newCount)
                ++freed;
            const auto to = static_cast<size_t>(rows[freed++]);
            for (Plane& p : planes_) {
                const size_t rowBytes = static_cast<size_t>(p.stride) * p.itemSize;
                uint8_t* cells = p.storage.data();
                if (!p.notes[from].pending) // else the pending fill covers the row whatever it holds
                    std::memcpy(cells + to * rowBytes, cells + from * rowBytes, rowBytes);
                p.notes[to] = p.notes[from];
            }
            rows[i] = static_cast<int32_t>(to);
        }
        rowIndex_.erase(rowIndex_.begin(), rowIndex_.begin() + static_cast<ptrdiff_t>(gone));
        for (Plane& p : planes_) {
            p.storage.ResizeInPlace(newCount * static_cast<size_t>(p.stride) * p.itemSize);
            p.notes.resize(newCount);
        }
        blankTail_ = tail ? std::max(blankTail_ - static_cast<int32_t>(gone), 0) : newRows;
        blankHead_ = std::max(blankHead_ - static_cast<int32_t>(gone), 0);
    }
    rowCount_ = newRows;
}

void TIpTerminalArray::Widen(Plane& p, int32_t newCols, int32_t newStride)
{
    // Each storage row keeps its number, so the ring the planes share stays as it is, and moves to
    // its place in the wider block: a new zeroed block, or the same one when it is large enough,
    // from the last row down so that none lands on a row not yet moved. Rows blank in the fill stay
    // noted for filling; the others are brought up to date first, and their new columns take the
    // fill.
    const auto rows = static_cast<size_t>(rowCount_);
    const size_t oldRowBytes = static_cast<size_t>(p.stride) * p.itemSize;
    const size_t newRowBytes = static_cast<size_t>(newStride) * p.itemSize;
    const size_t keptBytes = static_cast<size_t>(std::min(colCount_, newCols)) * p.itemSize;
    const size_t bytes = rows * newRowBytes;
    TZeroedBytes grown;
    if (bytes > p.storage.capacity())
        grown = TZeroedBytes(bytes);
    else
        p.storage.ResizeInPlace(bytes);
    uint8_t* cells = grown.empty() ? p.storage.data() : grown.data();
    for (size_t r = rows; r-- > 0;) {
        if (RowIsBlank(p, r)) {
            p.notes[r].pending = 1;
            continue;
        }
        Materialize(p, r);
        uint8_t* to = cells + r * newRowBytes;
        std::memmove(to, p.storage.data() + r * oldRowBytes, keptBytes);
        FillItems(to + keptBytes, p.itemSize, p.fill,
                  static_cast<int32_t>((newRowBytes - keptBytes) / static_cast<size_t>(p.itemSize)));
        p.notes[r].fill = kWritten;
    }
    if (!grown.empty())
        p.storage = std::move(grown);
    p.stride = newStride;
    for (RowNote& note : p.notes)
        note.epoch = p.epoch;
    p.shown.assign(1, {0, 0, 0});
}

void TIpTerminalArray::Materialize(const Plane& p, size_t storageRow) const
{
    uint8_t* at = p.storage.data() + storageRow * static_cast<size_t>(p.stride) * p.itemSize;
    RowNote& note = p.notes[storageRow];
    if (note.pending) {
        note.pending = 0;
        FillItems(at, p.itemSize, static_cast<uint32_t>(note.fill), p.stride);
    }
    uint64_t upTo = note.epoch;
    if (upTo == p.epoch)
        return;
    note.epoch = p.epoch;
    // The columns shown since the row's epoch are the rightmost ones on screen, a run for each
    // widening.
    const auto end = p.shown.end();
    auto run = std::upper_bound(p.shown.begin(), end, upTo,
                                [](uint64_t epoch, const Shown& shown) { return epoch < shown.epoch; });
    for (; run != end && run->firstCol < colCount_; ++run) {
        const int32_t runEnd = run + 1 == end ? colCount_ : std::min((run + 1)->firstCol, colCount_);
        FillItems(at + static_cast<size_t>(run->firstCol) * p.itemSize, p.itemSize, run->fill,
                  runEnd - run->firstCol);
        if (run->fill != note.fill)
            note.fill = kWritten; // no longer one fill value throughout
    }
}

void TIpTerminalArray::SetFillValue(uint32_t item, int32_t plane)
{
    Plane& p = planes_[plane];
    p.fill = p.itemSize == 1 ? (item & 0xFF) : p.itemSize == 2 ? (item & 0xFFFF) : item;
}

void TIpTerminalArray::FillPlaneRow(const Plane& p, size_t storageRow, int32_t fromCol, int32_t count) const
{
    if (RowIsBlank(p, storageRow))
        return; // blank already
    if (fromCol == 0 && count >= colCount_) {
        p.notes[storageRow].NoteBlank(p.Fills());
        return;
    }
    FillItems(Touch(p, storageRow) + static_cast<size_t>(fromCol) * p.itemSize, p.itemSize, p.fill, count);
}

void TIpTerminalArray::FillRow(int32_t row, int32_t fromCol, int32_t count)
{
    if (count <= 0 || (row >= blankTail_ && TailHoldsFills()))
        return;
    if (fromCol == 0 && count >= colCount_) {
        FillRows(row, row);
        return;
    }
    size_t storageRow = StorageRow(row);
    for (const Plane& p : planes_)
        FillPlaneRow(p, storageRow, fromCol, count);
}

bool TIpTerminalArray::HoldFills(BlankMark Plane::*mark) const
{
    return std::all_of(planes_.begin(), planes_.end(),
                       [mark](const Plane& p) { return (p.*mark).Holds(p.Fills()); });
}

void TIpTerminalArray::FillRows(int32_t top, int32_t bottom)
{
    if (bottom == rowCount_ - 1) {
        // To the end: the rows join the blank tail, which takes the fills.
        bool sameTail = TailHoldsFills();
        if (sameTail && top >= blankTail_)
            return; // blank already
        if (!sameTail && top > blankTail_)
            LeaveBlankTail(top - 1); // the rows above keep what they hold
        blankTail_ = top;
        blankHead_ = std::min(blankHead_, top); // rows of the head from top on join the tail
        for (Plane& p : planes_)
            p.tail = p.Fills();
        return;
    }
    if (bottom >= blankTail_)
        LeaveBlankTail(bottom);
    if (top < blankHead_)
        LeaveBlankHead(top);
    NoteBlankRows(top, bottom, TBlankValues::Fills);
}

void TIpTerminalArray::NoteBlankRows(int32_t top, int32_t bottom, TBlankValues values) const
{
    // Each whole row, hidden columns included, holds the fill: note it and write it when the row is
    // next read or written. A plane at a time, through its array of notes: a cleared scroll-back
    // is many rows.
    const int32_t* rowIndex = rowIndex_.data();
    for (const Plane& p : planes_) {
        const BlankMark blank = values == TBlankValues::Tail   ? p.tail
                                : values == TBlankValues::Head ? p.head
                                                               : p.Fills();
        RowNote* notes = p.notes.data();
        int32_t slot = Slot(top);
        for (int32_t row = top; row <= bottom; ++row) {
            const auto storageRow = static_cast<size_t>(rowIndex[slot]);
            if (++slot == rowCount_)
                slot = 0;
            notes[storageRow].NoteBlank(blank);
        }
    }
}

void TIpTerminalArray::LeaveBlankTail(int32_t row) const
{
    int32_t first = blankTail_;
    blankTail_ = row + 1;
    if (first == 0 && row > 0) {
        // The whole array was blank: the rows above stay blank as the head, without a note each.
        blankHead_ = row;
        for (const Plane& p : planes_)
            p.head = p.tail;
        first = row;
    }
    NoteBlankRows(first, row, TBlankValues::Tail);
}

void TIpTerminalArray::LeaveBlankHead(int32_t row) const
{
    int32_t last = blankHead_ - 1;
    blankHead_ = row;
    NoteBlankRows(row, last, TBlankValues::Head);
}

void TIpTerminalArray::TurnRingUp(int32_t count)
{
    // The tail moves up with the rows; the old top rows come in at the bottom and join it when it
    // holds the fills they take. Else the tail's rows keep what they hold in their own notes.
    bool sameTail = TailHoldsFills();
    if (!sameTail && blankTail_ < rowCount_)
        LeaveBlankTail(rowCount_ - 1);
    ringStart_ = Slot(count);
    blankTail_ = sameTail ? std::max(blankTail_ - count, 0) : rowCount_ - count;
    blankHead_ = std::max(blankHead_ - count, 0); // the top rows went round to the bottom
    for (Plane& p : planes_)
        p.tail = p.Fills();
}

bool TIpTerminalArray::GetRowItems(int32_t row, const uint8_t** items) const
{
    if (!InArray(row))
        return false;
    const size_t storageRow = StorageRow(row);
    for (const Plane& p : planes_)
        *items++ = RowData(p, storageRow);
    return true;
}

uint32_t TIpTerminalArray::Item(int32_t row, int32_t col, int32_t plane) const
{
    const uint8_t* at = GetItemPtr(row, col, plane);
    if (at == nullptr)
        return 0;
    uint32_t value = 0;
    std::memcpy(&value, at, static_cast<size_t>(planes_[plane].itemSize));
    return value;
}

void TIpTerminalArray::WriteItems(const void* items, int32_t count, int32_t col, int32_t row, int32_t plane)
{
    if (!InArray(row) || col < 0 || col >= colCount_ || count <= 0)
        return;
    const Plane& p = planes_[plane];
    int32_t n = std::min(count, colCount_ - col);
    std::memcpy(Touch(p, StorageRow(row)) + static_cast<size_t>(col) * p.itemSize, items,
                static_cast<size_t>(n) * p.itemSize);
}

void TIpTerminalArray::WriteRun(int32_t row, int32_t col, int32_t count, const void* items,
                                const uint32_t* values)
{
    if (!InArray(row) || col < 0 || count <= 0 || col + count > colCount_)
        return;
    size_t storageRow = StorageRow(row);
    const Plane& first = planes_[0];
    std::memcpy(Touch(first, storageRow) + static_cast<size_t>(col) * first.itemSize, items,
                static_cast<size_t>(count) * first.itemSize);
    for (size_t i = 1; i < planes_.size(); ++i) {
        const Plane& p = planes_[i];
        const uint32_t value = values[i - 1];
        if (p.notes[storageRow].Holds(value, p.epoch))
            continue; // a row that holds the value throughout stays as it is
        FillItems(Touch(p, storageRow) + static_cast<size_t>(col) * p.itemSize, p.itemSize, value, count);
    }
}

void TIpTerminalArray::ClearItems(int32_t row, int32_t fromCol, int32_t toCol)
{
    if (!InArray(row))
        return;
    fromCol = std::max(fromCol, 0);
    toCol = std::min(toCol, colCount_ - 1);
    FillRow(row, fromCol, toCol - fromCol + 1);
}

void TIpTerminalArray::Clear()
{
    if (HasStorage())
        FillRows(0, rowCount_ - 1);
}

void TIpTerminalArray::DeleteItems(int32_t count, int32_t row, int32_t col, int32_t end)
{
    end = std::min(end, colCount_);
    if (!InArray(row) || col < 0 || col >= end || count <= 0)
        return;
    int32_t k = std::min(count, end - col);
    size_t storageRow = StorageRow(row);
    for (const Plane& p : planes_) {
        if (RowIsBlank(p, storageRow))
            continue; // moving blanks among blanks changes nothing
        uint8_t* start = Touch(p, storageRow);
        std::memmove(start + static_cast<size_t>(col) * p.itemSize,
                     start + static_cast<size_t>(col + k) * p.itemSize,
                     static_cast<size_t>(end - col - k) * p.itemSize);
        FillPlaneRow(p, storageRow, end - k, k);
    }
}

void TIpTerminalArray::InsertItems(int32_t count, int32_t row, int32_t col, int32_t end)
{
    end = std::min(end, colCount_);
    if (!InArray(row) || col < 0 || col >= end || count <= 0)
        return;
    int32_t k = std::min(count, end - col);
    size_t storageRow = StorageRow(row);
    for (const Plane& p : planes_) {
        if (RowIsBlank(p, storageRow))
            continue; // moving blanks among blanks changes nothing
        uint8_t* start = Touch(p, storageRow);
        std::memmove(start + static_cast<size_t>(col + k) * p.itemSize,
                     start + static_cast<size_t>(col) * p.itemSize,
                     static_cast<size_t>(end - col - k) * p.itemSize);
        FillPlaneRow(p, storageRow, col, k);
    }
}

void TIpTerminalArray::ReplaceItems(uint32_t oldItem, uint32_t newItem, int32_t plane)
{
    if (!HasStorage())
        return;
    Plane& p = planes_[plane];
    // The blank tail or head holds one value throughout in the plane, which becomes the new one or
    // stays; unless columns shown since make its rows differ, when they take notes of their own.
    auto replaceInBlank = [&](BlankMark& blank) {
        if (blank.epoch != p.epoch)
            return false;
        if (blank.fill == oldItem)
            blank.fill = newItem;
        return true;
    };
    if (blankTail_ < rowCount_ && !replaceInBlank(p.tail))
        LeaveBlankTail(rowCount_ - 1);
    if (blankHead_ > 0 && !replaceInBlank(p.head))
        LeaveBlankHead(0);
    const auto cols = static_cast<size_t>(colCount_);
    const bool itemCanMatch = p.itemSize == 4 || oldItem >> (8 * p.itemSize) == 0;
    int32_t slot = Slot(blankHead_);
    for (int32_t r = blankHead_; r < blankTail_; ++r) {
        const auto row = static_cast<size_t>(rowIndex_[static_cast<size_t>(slot)]);
        if (++slot == rowCount_)
            slot = 0;
        RowNote& note = p.notes[row];
        if (note.fill != kWritten && note.epoch == p.epoch) {
            // A row of one value throughout: note the new value, or leave it.
            if (note.fill == oldItem) {
                note.fill = newItem;
                note.pending = 1;
            }
            continue;
        }
        if (!itemCanMatch)
            continue;
        uint8_t* start = Touch(p, row);
        if (p.itemSize == 1) {
            std::replace(start, start + cols, static_cast<uint8_t>(oldItem), static_cast<uint8_t>(newItem));
        } else if (p.itemSize == 2) {
            auto* items = reinterpret_cast<uint16_t*>(start);
            std::replace(items, items + cols, static_cast<uint16_t>(oldItem), static_cast<uint16_t>(newItem));
        } else {
            // A row of one colour (text in the default colours) is found by comparing the row with
            // itself an item along, and is filled at once.
            auto* items = reinterpret_cast<uint32_t*>(start);
            if (std::memcmp(items + 1, items, (cols - 1) * sizeof *items) != 0)
                std::replace(items, items + cols, oldItem, newItem);
            else if (items[0] == oldItem)
                FillItems(start, p.itemSize, newItem, static_cast<int32_t>(cols));
        }
    }
}

void TIpTerminalArray::ScrollSomeRows(int32_t count, int32_t top, int32_t bottom)
{
    if (!HasStorage() || count == 0)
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
    if (top == 0 && bottom == rowCount_ - 1 && count > 0) {
        TurnRingUp(k);
        return;
    }
    // Rows of the blank tail or head that move take what it holds with them.
    if (bottom >= blankTail_)
        LeaveBlankTail(bottom);
    if (top < blankHead_)
        LeaveBlankHead(top);
    if (top == 0 && bottom == rowCount_ - 1) {
        // The whole array: turn the ring.
        ringStart_ = Slot(rowCount_ - k);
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
