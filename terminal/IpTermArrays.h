// The small containers under the terminal's screen model: cell planes, line attributes, bit sets,
// changed rectangles and the byte and character queues.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

// Colours are $00BBGGRR: red in the low byte.
using TIpColor = uint32_t;

// Left column, top row, right column, bottom row; 1-based and inclusive.
struct TIpRect
{
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    friend bool operator==(const TIpRect&, const TIpRect&) = default;
};

inline int32_t Clamp(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : (value > high ? high : value);
}

// Zeroed bytes that cost no memory until written: calloc hands a large block over as fresh pages of
// the kernel, where a vector would write every byte. The scroll-back's rows stay untouched until used.
class TZeroedBytes
{
public:
    TZeroedBytes() = default;
    explicit TZeroedBytes(size_t size)
        : bytes_(static_cast<uint8_t*>(std::calloc(size, 1))), size_(size), capacity_(size)
    {
        if (size != 0 && !bytes_)
            throw std::bad_alloc();
    }
    uint8_t* data() const { return bytes_.get(); }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return capacity_; }
    // A size within the capacity: the block stays, and bytes beyond the old size hold what they held.
    void ResizeInPlace(size_t size) { size_ = std::min(size, capacity_); }

private:
    struct Free
    {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<uint8_t[], Free> bytes_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// One plane of the screen: rows x columns items of 1, 2 or 4 bytes (rows and columns 0-based here).
//
// Rows sit in a ring behind a row index, so scrolling the whole array moves the ring's start and
// scrolling part of it permutes row numbers: a scroll costs the rows that enter, not every row.
class TIpTerminalArray
{
public:
    explicit TIpTerminalArray(int32_t itemSize); // a size other than 1, 2 or 4 gives 1
    // As new (no rows, no columns), keeping the storage's memory for the sizes to come.
    void Reset();

    int32_t ItemSize() const { return itemSize_; }
    int32_t RowCount() const { return rowCount_; }
    int32_t ColCount() const { return colCount_; }
    // Items per row in storage: columns rounded up to 4 (1-byte items) or 2 (2-byte items), or the
    // width of a wider column count before, which the storage keeps.
    int32_t Stride() const { return stride_; }

    // The newest (bottom) rows and the leftmost columns survive, and cells that appear take the fill
    // value. More columns than the storage is wide rebuild the storage; a new row count moves only
    // the kept rows stored beyond the new end.
    void SetColCount(int32_t n);
    void SetRowCount(int32_t n);
    // Takes the low 1, 2 or 4 bytes.
    void SetFillValue(uint32_t item);
    uint32_t FillValue() const { return fill_; }

    // Address of an item; nullptr without storage or outside the array. A row's items are contiguous.
    // The writable form counts the row as written.
    uint8_t* GetItemPtr(int32_t row, int32_t col)
    {
        if (!Holds(row, col))
            return nullptr;
        size_t storageRow = StorageRow(row);
        uint8_t* start = RowData(storageRow);
        rowFill_[storageRow] = kWritten;
        return start + static_cast<size_t>(col) * itemSize_;
    }
    const uint8_t* GetItemPtr(int32_t row, int32_t col) const
    {
        if (!Holds(row, col))
            return nullptr;
        return RowData(StorageRow(row)) + static_cast<size_t>(col) * itemSize_;
    }
    // One item as a number (0 outside the array).
    uint32_t Item(int32_t row, int32_t col) const;
    // Sets count items from col on to value, as a run of text does; col .. col + count - 1 must lie
    // within the storage's width. A row that holds value throughout (a fresh line of text in the
    // current colours) is left as it is, without being written out first.
    void SetItems(int32_t row, int32_t col, int32_t count, uint32_t value)
    {
        if (!Holds(row, col))
            return;
        size_t storageRow = StorageRow(row);
        if (rowFill_[storageRow] == value && rowEpoch_[storageRow] == epoch_)
            return;
        uint8_t* start = RowData(storageRow);
        rowFill_[storageRow] = kWritten;
        FillItems(start + static_cast<size_t>(col) * itemSize_, itemSize_, value, count);
    }

    // Copies count items into row from col on, cut at the row's end.
    void WriteItems(const void* items, int32_t count, int32_t col, int32_t row);
    // Items fromCol .. toCol (inclusive) take the fill value.
    void ClearItems(int32_t row, int32_t fromCol, int32_t toCol);
    void Clear();
    // k = min(count, end - col) items at col go; the rest up to end moves left; fill enters before
    // end. end is the column count unless a smaller one is given; items from end on stay.
    void DeleteItems(int32_t count, int32_t row, int32_t col, int32_t end = INT32_MAX);
    // k fill items enter at col; the items up to end move right and the last k of them are lost.
    void InsertItems(int32_t count, int32_t row, int32_t col, int32_t end = INT32_MAX);
    void ReplaceItems(uint32_t oldItem, uint32_t newItem);
    // Positive count scrolls rows top .. bottom up, negative down; rows entering take the fill value.
    void ScrollRows(int32_t count, int32_t top, int32_t bottom)
    {
        if (count == 1 && top == 0 && bottom == rowCount_ - 1 && bottom > 0 && !storage_.empty()) {
            // The whole array up one row, as a line feed on the last row does: turn the ring.
            ringStart_ = Slot(1);
            FillRows(bottom, bottom);
            return;
        }
        ScrollSomeRows(count, top, bottom);
    }

private:
    // Sets count items of itemSize bytes from at on to value.
    static void FillItems(uint8_t* at, int32_t itemSize, uint32_t value, int32_t count)
    {
        if (itemSize == 1) {
            std::memset(at, static_cast<int>(value), static_cast<size_t>(count));
        } else if (itemSize == 2) {
            uint16_t half = static_cast<uint16_t>(value);
            for (int32_t i = 0; i < count; ++i)
                std::memcpy(at + 2 * i, &half, 2);
        } else {
            uint32_t* items = reinterpret_cast<uint32_t*>(at);
            std::fill(items, items + count, value);
        }
    }
    bool Holds(int32_t row, int32_t col) const
    {
        return !storage_.empty() && row >= 0 && row < rowCount_ && col >= 0 && col < stride_;
    }
    size_t StorageRow(int32_t row) const { return static_cast<size_t>(rowIndex_[Slot(row)]); }
    // A storage row's first item, once what was put off for the row is written into it.
    uint8_t* RowData(size_t storageRow) const
    {
        if (fillPending_[storageRow] != 0 || rowEpoch_[storageRow] != epoch_)
            Materialize(storageRow);
        return storage_.data() + storageRow * static_cast<size_t>(stride_) * itemSize_;
    }
    uint8_t* RowStart(int32_t row) { return RowData(StorageRow(row)); }
    const uint8_t* RowStart(int32_t row) const { return RowData(StorageRow(row)); }
    // Writes into a storage row what was put off: a blank row's fill value, and the fill of columns
    // shown again since the row was last brought up to date.
    void Materialize(size_t storageRow) const;
    void ScrollSomeRows(int32_t count, int32_t top, int32_t bottom);
    void FillRow(int32_t row, int32_t fromCol, int32_t count);
    // Rows top .. bottom whole (0-based, in the array).
    void FillRows(int32_t top, int32_t bottom);
    // True when the row holds nothing but the current fill value (then clearing it changes nothing).
    bool RowIsBlank(int32_t row) const
    {
        size_t storageRow = static_cast<size_t>(rowIndex_[Slot(row)]);
        return rowFill_[storageRow] == fill_ && rowEpoch_[storageRow] == epoch_;
    }
    void Touch(int32_t row)
    {
        size_t storageRow = StorageRow(row);
        RowData(storageRow);
        rowFill_[storageRow] = kWritten;
    }
    // Storage for every row at a wider stride (or the first storage).
    void Rebuild(int32_t newCols, int32_t newStride);
    void ResizeRows(int32_t newRows);
    int32_t Slot(int32_t row) const
    {
        int32_t slot = ringStart_ + row;
        return slot >= rowCount_ ? slot - rowCount_ : slot;
    }

    int32_t itemSize_;
    int32_t rowCount_ = 0;
    int32_t colCount_ = 0;
    int32_t stride_ = 0;
    uint32_t fill_ = 0;
    TZeroedBytes storage_; // blank rows are written out when first read
    std::vector<int32_t> rowIndex_;        // ring slot -> storage row
    int32_t ringStart_ = 0;                // ring slot of row 0
    std::vector<int32_t> scratch_;         // reused while permuting part of the ring
    // Per storage row: the fill value the whole row holds, or kWritten. Clearing a whole row only
    // notes its fill value (fillPending_); the cells take it when the row is next read or written,
    // so rows erased again and again before anyone looks cost nothing, and blank rows are skipped.
    static constexpr uint64_t kWritten = ~uint64_t{0};
    mutable std::vector<uint64_t> rowFill_;
    mutable std::vector<uint8_t> fillPending_;
    // Columns shown again by a wider column count take the fill value of that moment. Rather than
    // every row at once (the scroll-back too), each row takes them when it is next read or written:
    // epoch_ counts the widenings, each column keeps the epoch and fill of the widening that last
    // showed it, and each storage row the epoch it is up to date with.
    uint64_t epoch_ = 0;
    std::vector<uint64_t> shownEpoch_; // per column of the storage
    std::vector<uint32_t> shownFill_;
    mutable std::vector<uint64_t> rowEpoch_; // per storage row
};

// Bit sets: bit i in byte i / 8 at position i % 8, least significant first.
using TIpBitSet = std::vector<uint8_t>;
void ClearAllBits(TIpBitSet& set, int32_t bitCount);
void SetBit(TIpBitSet& set, int32_t i);
void ClearBit(TIpBitSet& set, int32_t i);
bool IsBitSet(const TIpBitSet& set, int32_t i);
// A zeroed set for newBits with the first min(oldBits, newBits) bits copied.
void ResizeBitSet(TIpBitSet& set, int32_t oldBits, int32_t newBits);

// A list of changed rectangles; its storage is kept and reused, so marking allocates nothing in the
// steady state.
class TIpRectList
{
public:
    void PushRect(const TIpRect& rect) { rects_.push_back(rect); }
    bool PopRect(TIpRect& rect);
    bool PeekRect(TIpRect& rect) const;
    // Leaves one bounding rectangle.
    void MergeRects();
    bool Empty() const { return rects_.empty(); }
    size_t Count() const { return rects_.size(); }

private:
    std::vector<TIpRect> rects_; // the first pushed is the last popped
};

class TIpTerminalBuffer;

// One byte per buffer row (scroll-back included): 0 normal, 1 and 2 the halves of a double-height
// line, 3 double width. Rows follow the buffer's total row count, bottom-aligned like its planes.
// A screen row's line attribute: its size (DECSWL, DECDHL, DECDWL).
constexpr uint8_t kIpLineSingle = 0;
constexpr uint8_t kIpLineDoubleTop = 1;    // upper half of double-height text
constexpr uint8_t kIpLineDoubleBottom = 2; // lower half; shows the text of the row above
constexpr uint8_t kIpLineDoubleWidth = 3;

class TIpLineAttrArray
{
public:
    explicit TIpLineAttrArray(const TIpTerminalBuffer& buffer);
    // Row is a 1-based screen row (0, -1, ... the scroll-back); outside the array reads 0.
    uint8_t GetAttr(int32_t row) const;
    // False while every row is normal.
    bool AnySet() const { return anySet_; }
    void SetAttr(int32_t row, uint8_t value);
    // Top and bottom are screen rows; positive count scrolls up; rows entering take 0.
    void Scroll(int32_t count, int32_t top, int32_t bottom);
    // Every row back to normal.
    void ClearAll();

private:
    void Follow();
    int32_t Index(int32_t row) const;

    const TIpTerminalBuffer& buffer_;
    std::vector<uint8_t> attrs_;
    bool anySet_ = false; // nothing to move while every row is normal
};

// The byte queue that carries host data into the terminal window.
class TaaByteQueue
{
public:
    TaaByteQueue();
    void Put(const void* data, size_t count);
    // Room for count more bytes; Commit then adds the bytes written there.
    uint8_t* Reserve(size_t count);
    void Commit(size_t count);
    size_t Count() const { return used_; }
    size_t Capacity() const { return capacity_; }
    // The first byte, when at least count bytes are held; else EIpBaseException.
    const uint8_t* Peek(size_t count) const;
    // Drops count bytes from the front; EIpBaseException (and nothing dropped) when fewer are held.
    void Remove(size_t count);
    void Clear() { used_ = 0; }

private:
    void Grow(size_t count);
    [[noreturn]] void ThrowShort(size_t requested) const;

    std::vector<uint8_t> storage_;
    size_t used_ = 0;
    size_t capacity_ = 64;
};

// Collects the characters of one character-set run.
class TCharQueue
{
public:
    void Add(char ch) { text_.push_back(ch); }
    void Clear() { text_.clear(); }
    std::string CopyText() const { return text_; }
    const std::string& Text() const { return text_; }
    size_t Length() const { return text_.size(); }

private:
    std::string text_;
};
