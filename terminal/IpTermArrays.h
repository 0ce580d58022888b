// The small containers under the terminal's screen model: cell planes, line attributes, bit sets,
// changed rectangles and the byte and character queues.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <utility>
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

// Zeroed bytes that cost no memory until written: a large block is mapped straight from the kernel,
// whose pages stay untouched until used, where a vector, or malloc reusing freed memory, would
// write every byte. So the scroll-back's rows take memory only once they hold something. A small
// block is taken from the heap (cleared) when its bytes are first asked for, so a screen never
// used (a terminal's built-in teletype while another emulator shows) costs nothing at all.
class TZeroedBytes
{
public:
    TZeroedBytes() = default;
    explicit TZeroedBytes(size_t size);
    TZeroedBytes(TZeroedBytes&& other) noexcept { *this = std::move(other); }
    TZeroedBytes& operator=(TZeroedBytes&& other) noexcept;
    ~TZeroedBytes() { Release(); }
    uint8_t* data() const
    {
        if (bytes_ == nullptr && capacity_ != 0)
            TakeHeapBlock();
        return bytes_;
    }
    // The bytes of a block data() has taken, without the test on the way.
    uint8_t* TakenData() const { return bytes_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return capacity_; }
    // A size within the capacity: the block stays, and bytes beyond the old size hold what they held.
    void ResizeInPlace(size_t size) { size_ = std::min(size, capacity_); }

private:
    void Release();
    void TakeHeapBlock() const;

    mutable uint8_t* bytes_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    bool mapped_ = false;
};

// Planes of the screen that share their rows: rows x columns items of 1, 2 or 4 bytes in each plane
// (rows and columns 0-based here). A terminal keeps a plane for each property of a cell (character,
// character set, attributes, colours); the planes scroll, clear and change size together, so a row
// is found and noted once for all of them. Functions with a plane argument work on that plane, the
// others on every plane.
//
// Rows sit in a ring behind a row index, so scrolling the whole array moves the ring's start and
// scrolling part of it permutes row numbers: a scroll costs the rows that enter, not every row.
class TIpTerminalArray
{
public:
    // One plane; a size other than 1, 2 or 4 gives 1.
    explicit TIpTerminalArray(int32_t itemSize);
    // A plane for each size, in order.
    explicit TIpTerminalArray(std::initializer_list<int32_t> itemSizes);
    // As new (no rows, no columns), keeping the storage's memory for the sizes to come.
    void Reset();

    int32_t ItemSize(int32_t plane = 0) const { return planes_[plane].itemSize; }
    int32_t RowCount() const { return rowCount_; }
    int32_t ColCount() const { return colCount_; }
    // Items per row in a plane's storage: columns rounded up to 4 (1-byte items) or 2 (2-byte
    // items), or the width of a wider column count before, which the storage keeps.
    int32_t Stride(int32_t plane = 0) const { return planes_[plane].stride; }

    // The newest (bottom) rows and the leftmost columns survive, and cells that appear take the fill
    // value. More columns than a plane's storage is wide widen that storage; a new row count moves
    // only the kept rows stored beyond the new end.
    void SetColCount(int32_t n);
    void SetRowCount(int32_t n);
    // Takes the low 1, 2 or 4 bytes.
    void SetFillValue(uint32_t item, int32_t plane = 0);

    // Address of an item; nullptr without storage or outside the array. A row's items are contiguous.
    // The writable form counts the row as written.
    uint8_t* GetItemPtr(int32_t row, int32_t col, int32_t plane = 0)
    {
        Plane& p = planes_[plane];
        if (!Holds(p, row, col))
            return nullptr;
        size_t storageRow = StorageRow(row);
        uint8_t* start = RowData(p, storageRow);
        p.notes[storageRow].fill = kWritten;
        return start + static_cast<size_t>(col) * p.itemSize;
    }
    const uint8_t* GetItemPtr(int32_t row, int32_t col, int32_t plane = 0) const
    {
        const Plane& p = planes_[plane];
        if (!Holds(p, row, col))
            return nullptr;
        return RowData(p, StorageRow(row)) + static_cast<size_t>(col) * p.itemSize;
    }
    // The first item of a row in every plane, into items[0 .. planes - 1]: the row is found
    // once for all of them. False (nothing written) where GetItemPtr gives nullptr for column 0.
    bool GetRowItems(int32_t row, const uint8_t** items) const;
    // One item as a number (0 outside the array).
    uint32_t Item(int32_t row, int32_t col, int32_t plane = 0) const;
    // A run of text: count items of the first plane from col on copied from items, and the same items
    // of each later plane set to its value in values (one for each). A row that holds a plane's value
    // throughout (a fresh line of text in the current colours) is left as it is in that plane, without
    // being written out first. The run must lie within the columns.
    void WriteRun(int32_t row, int32_t col, int32_t count, const void* items, const uint32_t* values);
    // Copies count items into row from col on, cut at the row's end.
    void WriteItems(const void* items, int32_t count, int32_t col, int32_t row, int32_t plane = 0);
    // Items fromCol .. toCol (inclusive) take the fill value.
    void ClearItems(int32_t row, int32_t fromCol, int32_t toCol);
    void Clear();
    // k = min(count, end - col) items at col go; the rest up to end moves left; fill enters before
    // end. end is the column count unless a smaller one is given; items from end on stay.
    void DeleteItems(int32_t count, int32_t row, int32_t col, int32_t end = INT32_MAX);
    // k fill items enter at col; the items up to end move right and the last k of them are lost.
    void InsertItems(int32_t count, int32_t row, int32_t col, int32_t end = INT32_MAX);
    void ReplaceItems(uint32_t oldItem, uint32_t newItem, int32_t plane = 0);
    // Positive count scrolls rows top .. bottom up, negative down; rows entering take the fill value.
    void ScrollRows(int32_t count, int32_t top, int32_t bottom)
    {
        if (count == 1 && top == 0 && bottom == rowCount_ - 1 && bottom > 0 && HasStorage()) {
            // The whole array up one row, as a line feed on the last row does: turn the ring.
            TurnRingUp(1);
            return;
        }
        ScrollSomeRows(count, top, bottom);
    }

private:
    // A row's note of fill once its cells were written: it holds no one value throughout.
    static constexpr uint64_t kWritten = ~uint64_t{0};

    // What blank rows hold in a plane: one value throughout, up to date with one widening (see
    // Plane::epoch).
    struct BlankMark
    {
        uint64_t fill;  // the fill value the rows hold throughout (for a row: or kWritten)
        uint64_t epoch; // the widening they are up to date with
        // The rows hold value throughout, up to date with upTo (then clearing them changes nothing).
        bool Holds(uint64_t value, uint64_t upTo) const { return fill == value && epoch == upTo; }
        bool Holds(const BlankMark& other) const { return Holds(other.fill, other.epoch); }
    };

    // What a plane notes of one storage row. Clearing a whole row only notes its fill value
    // (pending); the cells take it when the row is next read or written, so rows erased again and
    // again before anyone looks cost nothing, and blank rows are skipped. One record a row, so a row
    // is looked up once for all three.
    struct RowNote : BlankMark
    {
        // 0 or 1, in 4 bytes: a store of a byte may alias anything, so the compiler would load every
        // member again after noting a row.
        uint32_t pending;
        // Notes the row as holding what blank holds.
        void NoteBlank(const BlankMark& blank)
        {
            if (!Holds(blank)) // else blank already
                *this = {blank, 1};
        }
    };

    // One widening of the columns, as a plane keeps it.
    struct Shown
    {
        int32_t firstCol;
        uint32_t fill;
        uint64_t epoch;
    };

    struct Plane
    {
        explicit Plane(int32_t size) : itemSize(size == 2 || size == 4 ? size : 1) {}
        int32_t itemSize;
        int32_t stride = 0;
        uint32_t fill = 0;
        TZeroedBytes storage;               // blank rows are written out when first read
        mutable std::vector<RowNote> notes; // per storage row
        // Columns shown again by a wider column count take the fill value of that moment. Rather
        // than every row at once (the scroll-back too), each row takes them when it is next read or
        // written: epoch counts the widenings, shown keeps the widenings whose columns are on screen,
        // and each storage row notes the epoch it is up to date with.
        uint64_t epoch = 0;
        // Left to right, each widening shows the columns from its first to the next one's first (or
        // the end), with its fill; a widening shows the columns right of all those on screen, so the
        // epochs rise from left to right. The first, from column 0, is epoch 0: the columns as the
        // storage began. A widening is as cheap as one entry, however many columns it shows.
        std::vector<Shown> shown;
        // What the rows of the blank tail hold in this plane; and the rows of the blank head.
        BlankMark tail{0, 0};
        mutable BlankMark head{0, 0};
        // What a row blanked now holds.
        BlankMark Fills() const { return {fill, epoch}; }
    };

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
            if constexpr (sizeof(wchar_t) == sizeof(uint32_t)) {
                // The C library fills wide characters with the widest stores the processor has; a
                // loop here would be compiled for the oldest processor the build supports.
                std::wmemset(reinterpret_cast<wchar_t*>(at), static_cast<wchar_t>(value),
                             static_cast<size_t>(count));
            } else {
                uint32_t* items = reinterpret_cast<uint32_t*>(at);
                std::fill(items, items + count, value);
            }
        }
    }
    bool HasStorage() const { return !planes_[0].storage.empty(); }
    bool Holds(const Plane& p, int32_t row, int32_t col) const
    {
        return !p.storage.empty() && row >= 0 && row < rowCount_ && col >= 0 && col < p.stride;
    }
    bool InArray(int32_t row) const { return HasStorage() && row >= 0 && row < rowCount_; }
    // A row's place in storage; a row of the blank tail or head leaves it first.
    size_t StorageRow(int32_t row) const
    {
        if (row >= blankTail_)
            LeaveBlankTail(row);
        else if (row < blankHead_)
            LeaveBlankHead(row);
        return static_cast<size_t>(rowIndex_[Slot(row)]);
    }
    // A storage row's first item, once what was put off for the row is written into it.
    uint8_t* RowData(const Plane& p, size_t storageRow) const
    {
        const RowNote& note = p.notes[storageRow];
        if (note.pending != 0 || note.epoch != p.epoch)
            Materialize(p, storageRow);
        // A row once written out found its block taken: Materialize takes it for the first row.
        return p.storage.TakenData() + storageRow * static_cast<size_t>(p.stride) * p.itemSize;
    }
    // Writes into a storage row what was put off: a blank row's fill value, and the fill of columns
    // shown again since the row was last brought up to date.
    void Materialize(const Plane& p, size_t storageRow) const;
    // The plane's row at storageRow holds its fill value throughout (then clearing it changes
    // nothing).
    static bool RowIsBlank(const Plane& p, size_t storageRow) { return p.notes[storageRow].Holds(p.Fills()); }
    // The plane's row, once written out, counted as written.
    uint8_t* Touch(const Plane& p, size_t storageRow) const
    {
        uint8_t* start = RowData(p, storageRow);
        p.notes[storageRow].fill = kWritten;
        return start;
    }
    // Items fromCol .. fromCol + count - 1 of the plane's row take its fill value.
    void FillPlaneRow(const Plane& p, size_t storageRow, int32_t fromCol, int32_t count) const;
    void ScrollSomeRows(int32_t count, int32_t top, int32_t bottom);
    void FillRow(int32_t row, int32_t fromCol, int32_t count);
    // Rows top .. bottom whole (0-based, in the array).
    void FillRows(int32_t top, int32_t bottom);
    // Notes rows top .. bottom as blank in every plane: in its fill value, or in what its blank tail
    // or head holds.
    enum class TBlankValues
    {
        Fills,
        Tail,
        Head
    };
    void NoteBlankRows(int32_t top, int32_t bottom, TBlankValues values) const;
    // The blank tail holds every plane's fill value.
    bool TailHoldsFills() const { return blankTail_ < rowCount_ && HoldFills(&Plane::tail); }
    // Rows of the blank tail down to row take its fill into their own notes and leave it.
    void LeaveBlankTail(int32_t row) const;
    // Rows of the blank head from row on take its fill into their own notes and leave it.
    void LeaveBlankHead(int32_t row) const;
    // The blank head holds every plane's fill value.
    bool HeadHoldsFills() const { return HoldFills(&Plane::head); }
    // Each plane's mark (of its tail or head) holds the plane's fill value.
    bool HoldFills(BlankMark Plane::*mark) const;
    // The whole array up count rows (count below the row count); the rows entering take the fill.
    void TurnRingUp(int32_t count);
    // The first storage, for rows and columns both set.
    void StartStorage(int32_t cols);
    // A plane's storage made wider, each row kept in its place.
    void Widen(Plane& p, int32_t newCols, int32_t newStride);
    void ResizeRows(int32_t newRows);
    void DropStorage();
    int32_t Slot(int32_t row) const
    {
        int32_t slot = ringStart_ + row;
        return slot >= rowCount_ ? slot - rowCount_ : slot;
    }

    std::vector<Plane> planes_;
    int32_t rowCount_ = 0;
    int32_t colCount_ = 0;
    std::vector<int32_t> rowIndex_; // ring slot -> storage row
    int32_t ringStart_ = 0;         // ring slot of row 0
    std::vector<int32_t> scratch_;  // reused while permuting part of the ring
    // Rows blankTail_ .. rowCount_ - 1 hold each plane's tailFill, up to date with its tailEpoch,
    // whatever their own notes say (no rows when blankTail_ is rowCount_); a row takes the tail's
    // fills into its notes when it is next used. So erasing to the end of the screen costs the same
    // however many rows it blanks, and a host that does it again and again pays nothing for the
    // rows below.
    mutable int32_t blankTail_ = 0;
    // Rows 0 .. blankHead_ - 1 likewise hold each plane's headFill, up to date with its headEpoch
    // (none when blankHead_ is 0; never past the tail). A row taken out of a wholly blank array
    // leaves the rows above it in the head, so the first line written after a clear costs one row,
    // not one for every row of the scroll-back above the screen.
    mutable int32_t blankHead_ = 0;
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
    const std::string& Text() const { return text_; }
    size_t Length() const { return text_.size(); }

private:
    std::string text_;
};
