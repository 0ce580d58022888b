/*
 * Keyboard and character-set maps held in hash buckets, filled from "AHT3" tables, plus the
 * translation of text into runs of glyphs per font. LoadFromRes looks up the table bytes through a
 * TIpResourceModule and passes them to LoadFromBytes. That call reads them with ReadTable and
 * TableReader and adds entries through Add or AddRange into bucket chains indexed by HashPJW
 * modulo kBucketCount. For painting, TranslateText fills runText_ and the run list from a cached
 * Translation per set, and NextRun or TakeRun then hands the runs out in order. Keys, set names
 * and font names are cut to kIpShortStringMax characters. Any change to the character-set entries
 * drops the cached translations.
 */
#include "terminal/IpCharMaps.h"

#include "terminal/IpUtils.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

// PJW hash: each byte shifts in four bits. When the top nibble fills, it is folded into bits 4-7
// and cleared, which keeps h below 2^28. With seed 0, "AB" gives (65 << 4) + 66 = 1106.
uint32_t HashPJW(std::string_view text, uint32_t seed)
{
    uint32_t h = seed;
    for (unsigned char c : text) {
        h = (h << 4) + c;
        uint32_t g = h & 0xF0000000u;
        if (g != 0)
            h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

namespace {

std::string Short(std::string_view text)
{
    return std::string(text.substr(0, kIpShortStringMax));
}

// Reads the "AHT3" layout: magic, count, entries, magic again.
class TableReader
{
public:
    explicit TableReader(std::string_view bytes) : bytes_(bytes) {}
    bool Magic()
    {
        // at_ never passes bytes_.size(), because every advance is checked first, so the
        // subtraction cannot wrap.
        if (bytes_.size() - at_ < 4 || bytes_.compare(at_, 4, "AHT3") != 0)
            return false;
        at_ += 4;
        return true;
    }
    bool Count(uint32_t& count)
    {
        if (bytes_.size() - at_ < 4)
            return false;
        count = 0;
        // The count is little-endian: bytes 02 01 00 00 read as 2 + 256 = 258.
        for (int i = 3; i >= 0; --i)
            count = count << 8 | static_cast<uint8_t>(bytes_[at_ + i]);
        at_ += 4;
        return true;
    }
    bool String(std::string& text)
    {
        if (at_ >= bytes_.size())
            return false;
        // One length byte comes first, so a stored string holds at most 255 bytes; reading fails
        // if fewer bytes remain than it claims.
        size_t length = static_cast<uint8_t>(bytes_[at_++]);
        if (bytes_.size() - at_ < length)
            return false;
        // Longer strings than the maps keep are cut to their first 63 characters.
        text = Short(bytes_.substr(at_, length));
        at_ += length;
        return true;
    }
    bool Byte(uint8_t& value)
    {
        if (at_ >= bytes_.size())
            return false;
        value = static_cast<uint8_t>(bytes_[at_++]);
        return true;
    }

private:
    std::string_view bytes_;
    size_t at_ = 0;
};

// Reads a whole "AHT3" table, handing each entry's reader to readEntry; false when the magic, an
// entry or the trailer is missing or wrong.
template <typename ReadEntry> bool ReadTable(std::string_view bytes, ReadEntry readEntry)
{
    TableReader reader(bytes);
    uint32_t count = 0;
    if (!reader.Magic() || !reader.Count(count))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!readEntry(reader))
            return false;
    // The magic must appear again right after the last entry, otherwise the whole table is
    // refused.
    return reader.Magic();
}

} // namespace

// ---- TIpKeyboardMapping ----

TIpKeyboardMapping::TIpKeyboardMapping() : buckets_(kBucketCount) {}

bool TIpKeyboardMapping::Find(std::string_view key, size_t& bucket, size_t& index) const
{
    std::string shortKey = Short(key);
    // bucket is set even when the key is missing, so Add can push to that chain without hashing
    // again. Keys that agree in their first kIpShortStringMax characters count as one key.
    bucket = HashPJW(shortKey) % kBucketCount;
    const std::vector<Entry>& chain = buckets_[bucket];
    for (size_t i = chain.size(); i-- > 0;) {
        if (chain[i].key == shortKey) {
            index = i;
            return true;
        }
    }
    return false;
}

bool TIpKeyboardMapping::Add(std::string_view key, std::string_view value)
{
    size_t bucket = 0, index = 0;
    // An existing key is kept and the new value is dropped.
    if (Find(key, bucket, index))
        return false;
    buckets_[bucket].push_back({Short(key), Short(value)});
    ++count_;
    return true;
}

std::string TIpKeyboardMapping::Get(std::string_view key) const
{
    size_t bucket = 0, index = 0;
    // A missing key and a key mapped to an empty value both give the empty string.
    return Find(key, bucket, index) ? buckets_[bucket][index].value : std::string();
}

void TIpKeyboardMapping::Clear()
{
    for (auto& chain : buckets_)
        chain.clear();
    count_ = 0;
}

void TIpKeyboardMapping::LoadFromRes(const TIpResourceModule& module, std::string_view resourceName)
{
    Clear();
    // When the module has no such resource, the map is left empty.
    if (auto bytes = module.FindResource(resourceName))
        LoadFromBytes(*bytes);
}

void TIpKeyboardMapping::LoadFromBytes(std::string_view bytes)
{
    Clear();
    bool whole = ReadTable(bytes, [this](TableReader& reader) {
        std::string key, value;
        if (!reader.String(key) || !reader.String(value))
            return false;
        Add(key, value); // the first occurrence wins
        return true;
    });
    // Loading is all or nothing: a cut-off or malformed table leaves no entries, even though the
    // earlier ones were added.
    if (!whole)
        Clear();
}

// ---- TIpCharSetMapping ----

TIpCharSetMapping::TIpCharSetMapping() : buckets_(kBucketCount) {}

const TIpCharSetMapping::Entry* TIpCharSetMapping::SearchEntry(std::string_view name, uint8_t ch) const
{
    const auto id = nameIds_.find(name);
    // A set name that was never added cannot have entries, so the search ends without hashing.
    if (id == nameIds_.end())
        return nullptr;
    // The character is the hash seed, so every (set, character) pair has its own bucket. AddRange
    // hashes with the same seed.
    const std::vector<Entry>& chain = buckets_[HashPJW(name, ch) % kBucketCount];
    for (size_t i = chain.size(); i-- > 0;)
        if (chain[i].ch == ch && chain[i].charSet == id->second)
            return &chain[i];
    return nullptr;
}

uint32_t TIpCharSetMapping::NameId(const std::string& name)
{
    // Set names and font names share one id space, and entries store ids instead of strings.
    const auto [id, added] = nameIds_.try_emplace(name, static_cast<uint32_t>(names_.size()));
    if (added)
        names_.push_back(name);
    return id->second;
}

std::optional<TIpCharSetMapping::Match> TIpCharSetMapping::Find(std::string_view charSet, uint8_t ch) const
{
    const Entry* entry = SearchEntry(charSet.substr(0, kIpShortStringMax), ch);
    if (entry == nullptr)
        return std::nullopt;
    // entry->font is an id into names_, so the font comes back as its name.
    return Match{names_[entry->font], entry->glyph};
}

bool TIpCharSetMapping::AddRange(std::string_view charSet, uint8_t fromChar, uint8_t toChar,
                                 std::string_view font, uint8_t firstGlyph)
{
    // An empty range adds nothing and counts as a success.
    if (toChar < fromChar)
        return true;
    std::string name = Short(charSet), fontName = Short(font);
    // The whole range is checked before anything is added, so a clash leaves the map unchanged.
    for (int c = fromChar; c <= toChar; ++c)
        if (SearchEntry(name, static_cast<uint8_t>(c)) != nullptr)
            return false;
    // Cached translations were built from the old entries and would hide the new ones.
    ForgetTranslations();
    const uint32_t nameId = NameId(name), fontId = NameId(fontName);
    for (int c = fromChar; c <= toChar; ++c) {
        // Glyphs wrap modulo 256: with firstGlyph 250, the seventh character of the range gets
        // glyph 0.
        uint8_t glyph = static_cast<uint8_t>(firstGlyph + (c - fromChar));
        buckets_[HashPJW(name, static_cast<uint32_t>(c)) % kBucketCount].push_back(
            {nameId, fontId, static_cast<uint8_t>(c), glyph});
        ++count_;
    }
    return true;
}

void TIpCharSetMapping::ForgetTranslations() const
{
    translations_.clear();
    fonts_.clear();
}

uint16_t TIpCharSetMapping::FontIndex(std::string_view font) const
{
    // fonts_ holds the fonts in first-use order; runs refer to them by index.
    auto known = std::find(fonts_.begin(), fonts_.end(), font);
    if (known != fonts_.end())
        return static_cast<uint16_t>(known - fonts_.begin());
    fonts_.emplace_back(font);
    return static_cast<uint16_t>(fonts_.size() - 1);
}

const TIpCharSetMapping::Translation& TIpCharSetMapping::TranslationOf(std::string_view charSet) const
{
    std::string_view name = charSet.substr(0, kIpShortStringMax);
    for (const Translation& translation : translations_)
        if (translation.charSet == name)
            return translation;
    // Painting asks for a handful of sets; any number of others cannot pile up.
    if (translations_.size() == kTranslationsKept)
        ForgetTranslations();
    if (fonts_.empty())
        fonts_.emplace_back(kDefaultFont);
    Translation& translation = translations_.emplace_back();
    translation.charSet = name;
    for (int c = 0; c < 256; ++c) {
        const Entry* entry = SearchEntry(name, static_cast<uint8_t>(c));
        translation.glyphs[c] = entry != nullptr ? entry->glyph : static_cast<uint8_t>(c);
        translation.fonts[c] = entry != nullptr ? FontIndex(names_[entry->font]) : 0;
    }
    translation.identity = true;
    translation.fontByHighBit = true;
    // identity holds when every glyph equals its character. fontByHighBit holds when characters
    // 0-127 all share fonts[0] and 128-255 all share fonts[0x80].
    for (int c = 0; c < 256; ++c) {
        translation.identity = translation.identity && translation.glyphs[c] == c;
        translation.fontByHighBit =
            translation.fontByHighBit && translation.fonts[c] == translation.fonts[c & 0x80];
    }
    return translation;
}

void TIpCharSetMapping::AppendRun(uint16_t font, size_t from, size_t to)
{
    // runs_ only grows, and runCount_ marks how many entries are in use, so later calls reuse
    // earlier Run objects and their strings.
    if (runCount_ == runs_.size())
        runs_.emplace_back();
    Run& run = runs_[runCount_++];
    // The font name is copied because fonts_ can be cleared when a later translation evicts the
    // cache.
    run.font.assign(fonts_[font]);
    run.from = from;
    run.length = to - from;
}

void TIpCharSetMapping::TranslateText(std::string_view charSet, std::string_view text)
{
    // The runs are reset only after this point, so the early return for empty text keeps whatever
    // runs were there.
    text = text.substr(0, text.find('\0')); // the text ends at its first zero
    if (text.empty())
        return;
    const Translation& translation = TranslationOf(charSet);
    runCount_ = nextRun_ = 0;
    // Painting translates every run of cells: a set whose glyphs are its characters is copied whole.
    if (translation.identity) {
        runText_.assign(text);
    } else {
        runText_.resize(text.size());
        for (size_t i = 0; i < text.size(); ++i)
            runText_[i] = static_cast<char>(translation.glyphs[static_cast<uint8_t>(text[i])]);
    }
    if (translation.fontByHighBit) {
        // The runs are found eight characters at a time, where the high bit changes.
        const uint16_t lowFont = translation.fonts[0], highFont = translation.fonts[0x80];
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        const auto count = static_cast<int32_t>(text.size());
        for (int32_t start = 0; start < count;) {
            int32_t end = count;
            const bool high = (bytes[start] & 0x80) != 0;
            // With a single font, the whole text is one run. Otherwise each run ends where the
            // high bit flips: with different fonts, "ab\xC1" gives [0,2) in the low font and [2,3)
            // in the high font.
            if (lowFont != highFont)
                end = start + 1 + FindByteWithBit(bytes + start + 1, count - start - 1, 0x80, !high);
            AppendRun(high ? highFont : lowFont, static_cast<size_t>(start), static_cast<size_t>(end));
            start = end;
        }
        return;
    }
    // General case: a new run starts at each change of font. Fonts 1,1,2 for "aab" give runs [0,2)
    // and [2,3).
    uint16_t runFont = translation.fonts[static_cast<uint8_t>(text[0])];
    size_t runStart = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        const uint16_t font = translation.fonts[static_cast<uint8_t>(text[i])];
        if (font != runFont) {
            AppendRun(runFont, runStart, i);
            runFont = font;
            runStart = i;
        }
    }
    AppendRun(runFont, runStart, text.size());
}

bool TIpCharSetMapping::NextRun(std::string& font, std::string& text)
{
    std::string_view fontView, textView;
    if (!TakeRun(fontView, textView))
        return false;
    font.assign(fontView);
    text.assign(textView);
    return true;
}

bool TIpCharSetMapping::TakeRun(std::string_view& font, std::string_view& text)
{
    if (nextRun_ == runCount_)
        return false;
    const Run& run = runs_[nextRun_++];
    font = run.font;
    // The views point into runs_ and runText_, so they hold only until the next TranslateText or
    // Clear; NextRun copies them instead.
    text = std::string_view(runText_).substr(run.from, run.length);
    return true;
}

void TIpCharSetMapping::GetFontNames(std::vector<std::string>& list) const
{
    list.clear();
    const std::string* previous = nullptr;
    // Lists each font used by an entry once, compared without case, in the order the buckets are
    // walked. Skipping a repeat of the previous font avoids scanning the list again for runs of
    // the same font.
    for (const auto& chain : buckets_) {
        for (size_t i = chain.size(); i-- > 0;) {
            const std::string& font = names_[chain[i].font];
            bool sameAsPrevious = previous != nullptr && strcasecmp(previous->c_str(), font.c_str()) == 0;
            previous = &font;
            if (sameAsPrevious)
                continue;
            bool listed = std::any_of(list.begin(), list.end(), [&](const std::string& name) {
                return strcasecmp(name.c_str(), font.c_str()) == 0;
            });
            if (!listed)
                list.push_back(font);
        }
    }
}

void TIpCharSetMapping::Clear()
{
    runCount_ = nextRun_ = 0;
    for (auto& chain : buckets_)
        chain.clear();
    count_ = 0;
    // Names and ids are dropped along with the entries, so ids start again from 0 on the next
    // load.
    names_.clear();
    nameIds_.clear();
    ForgetTranslations();
}

void TIpCharSetMapping::LoadFromRes(const TIpResourceModule& module, std::string_view resourceName)
{
    Clear();
    if (auto bytes = module.FindResource(resourceName))
        LoadFromBytes(*bytes);
}

void TIpCharSetMapping::LoadFromBytes(std::string_view bytes)
{
    Clear();
    bool whole = ReadTable(bytes, [this](TableReader& reader) {
        std::string charSet, font;
        uint8_t ch = 0, glyph = 0;
        if (!reader.String(charSet) || !reader.String(font) || !reader.Byte(ch) || !reader.Byte(glyph))
            return false;
        // Each table entry maps one character. A repeat of a set and character is refused by
        // AddRange, and that result is ignored, so the entry read first is the one kept.
        AddRange(charSet, ch, ch, font, glyph); // the first occurrence wins
        return true;
    });
    if (!whole)
        Clear();
}
