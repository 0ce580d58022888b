// The key map and the character-set map, both chained hash tables of short strings, and the
// "AHT3" table format they are loaded from.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The ELF/PJW hash, starting from seed.
uint32_t HashPJW(std::string_view text, uint32_t seed = 0);

// Keys, values and names keep at most 63 characters.
constexpr size_t kIpShortStringMax = 63;

// Where tables are found by name; names match without regard to case.
class TIpResourceModule
{
public:
    virtual ~TIpResourceModule() = default;
    virtual std::optional<std::string_view> FindResource(std::string_view name) const = 0;
};

// The program's own tables: IPVT100KEYMAP and IPVT100CHARSET.
const TIpResourceModule& BuiltInTables();

class TIpKeyboardMapping
{
public:
    static constexpr size_t kBucketCount = 57;
    TIpKeyboardMapping();

    // False, and nothing changed, when the key is already there (case-sensitive).
    bool Add(std::string_view key, std::string_view value);
    // The value, or empty.
    std::string Get(std::string_view key) const;
    bool Find(std::string_view key, size_t& bucket, size_t& index) const;
    void Clear();
    int32_t Count() const { return count_; }
    // Replaces the table by the "AHT3" table of that name; missing or malformed leaves it empty.
    void LoadFromRes(const TIpResourceModule& module, std::string_view resourceName);
    void LoadFromBytes(std::string_view bytes);

private:
    struct Entry
    {
        std::string key;
        std::string value;
    };
    std::vector<std::vector<Entry>> buckets_; // each chain's head is its last element
    int32_t count_ = 0;
};

class TIpCharSetMapping
{
public:
    static constexpr size_t kBucketCount = 199;
    static constexpr const char* kDefaultFont = "<Default>";
    TIpCharSetMapping();

    // One entry per character fromChar .. toChar, glyphs counting up from firstGlyph. True and
    // nothing added for an empty range; false and nothing added when any character is there already.
    bool AddRange(std::string_view charSet, uint8_t fromChar, uint8_t toChar, std::string_view font,
                  uint8_t firstGlyph);
    struct Match
    {
        std::string font;
        uint8_t glyph = 0;
    };
    std::optional<Match> Find(std::string_view charSet, uint8_t ch) const;
    // Splits text into runs of one font; take them with NextRun, or with TakeRun, which hands out the
    // map's own copies until the next TranslateText.
    void TranslateText(std::string_view charSet, std::string_view text);
    bool NextRun(std::string& font, std::string& text);
    bool TakeRun(std::string_view& font, std::string_view& text);
    // The distinct font names of the table, in bucket order.
    void GetFontNames(std::vector<std::string>& list) const;
    void Clear();
    int32_t Count() const { return count_; }
    void LoadFromRes(const TIpResourceModule& module, std::string_view resourceName);
    void LoadFromBytes(std::string_view bytes);

private:
    // The character set and font are numbers in names_: a table names a handful of each for its
    // hundreds of entries.
    struct Entry
    {
        uint32_t charSet = 0;
        uint32_t font = 0;
        uint8_t ch = 0;
        uint8_t glyph = 0;
    };
    // Every character of one character set translated: its glyph and its font as an index into
    // fonts_. Painting translates every cell, so a set's translation is made whole at its first use
    // and kept until the table changes.
    struct Translation
    {
        std::string charSet;
        std::array<uint8_t, 256> glyphs{};
        std::array<uint16_t, 256> fonts{};
        bool identity = false;      // every glyph is its own character
        bool fontByHighBit = false; // the font of c is that of c & 0x80
    };
    // A run of one font: its characters in runText_.
    struct Run
    {
        std::string font;
        size_t from = 0;
        size_t length = 0;
    };
    static constexpr size_t kTranslationsKept = 8;
    const Entry* SearchEntry(std::string_view name, uint8_t ch) const;
    // The number of a name in names_, added when new.
    uint32_t NameId(const std::string& name);
    const Translation& TranslationOf(std::string_view charSet) const;
    uint16_t FontIndex(std::string_view font) const;
    void ForgetTranslations() const;
    void AppendRun(uint16_t font, size_t from, size_t to);

    std::vector<std::vector<Entry>> buckets_;
    int32_t count_ = 0;
    std::vector<std::string> names_; // the character sets and fonts of the entries
    struct NameHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
    };
    std::unordered_map<std::string, uint32_t, NameHash, std::equal_to<>> nameIds_;
    mutable std::vector<Translation> translations_;
    mutable std::vector<std::string> fonts_; // the fonts the translations name; kDefaultFont first
    std::vector<Run> runs_; // runs_[nextRun_ .. runCount_) are still to be taken; records are reused
    size_t runCount_ = 0;
    size_t nextRun_ = 0;
    std::string runText_;
};
