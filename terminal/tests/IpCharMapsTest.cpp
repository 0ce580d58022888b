/*
 * Checks the keyboard and character-set mapping tables: the PJW string hash, loading tables from
 * named resources in a length-prefixed binary format, key and glyph lookups, and splitting
 * translated text into runs that share one font. FakeModule serves hand-built tables from memory.
 * Count and Short write the four-byte entry count and the one-byte-length strings that the loader
 * reads. Runs calls TranslateText once and then drains NextRun until it returns false.
 */
#include "terminal/IpCharMaps.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Lets the tests give the loaders both well-formed and broken bytes; a name that is not in the map
// yields nullopt, like a missing resource.
struct FakeModule : TIpResourceModule
{
    std::map<std::string, std::string> tables;
    std::optional<std::string_view> FindResource(std::string_view name) const override
    {
        auto found = tables.find(std::string(name));
        if (found == tables.end())
            return std::nullopt;
        // The view points into the map's own string, so it stays valid only while that entry is
        // neither changed nor removed.
        return std::string_view(found->second);
    }
};

// Writes n as its four raw bytes in host byte order, e.g. Count(3) is 03 00 00 00 on a
// little-endian machine.
std::string Count(uint32_t n)
{
    return std::string(reinterpret_cast<const char*>(&n), 4);
}
// Prefixes a single length byte, so Short("k") is 01 'k'; only strings shorter than 256 bytes fit.
std::string Short(const std::string& s)
{
    return std::string(1, static_cast<char>(s.size())) + s;
}

// Collects every (font, text) pair that the mapping yields for the text in the named set.
std::vector<std::pair<std::string, std::string>> Runs(TIpCharSetMapping& map, std::string_view set,
                                                      std::string_view text)
{
    map.TranslateText(set, text);
    std::vector<std::pair<std::string, std::string>> runs;
    std::string font, run;
    while (map.NextRun(font, run))
        runs.push_back({font, run});
    return runs;
}

} // namespace

TEST(CharMaps, HashPJW)
{
    EXPECT_EQ(HashPJW(""), 0u);
    EXPECT_EQ(HashPJW("A"), 0x41u);
    // Each character shifts the hash four bits left before being added: 0x41 * 16 + 0x42.
    EXPECT_EQ(HashPJW("AB"), 0x41u * 16 + 0x42);
    // The second argument seeds the hash, so an empty key returns the seed.
    EXPECT_EQ(HashPJW("", 7), 7u);
    // High bits fold back, which keeps even long keys below 2^28.
    EXPECT_LT(HashPJW("a much longer key that folds its high bits"), 0x10000000u);
}

TEST(CharMaps, BuiltInTablesHaveTheirSizesAndEntries)
{
    auto keyBytes = BuiltInTables().FindResource("IPVT100KeyMap");
    auto charBytes = BuiltInTables().FindResource("ipvt100charset");
    ASSERT_TRUE(keyBytes && charBytes);
    EXPECT_EQ(keyBytes->size(), 3017u);
    EXPECT_EQ(charBytes->size(), 14422u);
    // A prefix of a resource name finds nothing; only whole names match.
    EXPECT_FALSE(BuiltInTables().FindResource("IPVT100"));

    TIpKeyboardMapping keys;
    keys.LoadFromRes(BuiltInTables(), "IPVT100KeyMap");
    EXPECT_EQ(keys.Count(), 221);
    EXPECT_EQ(keys.Get("DEC_UP1"), "\\e[A");
    // Key lookup is case-sensitive, and a missing key gives an empty string.
    EXPECT_EQ(keys.Get("dec_up1"), "");
    // The table maps virtual-key codes, written as \x escapes, to VK names, and DEC key names to
    // escape sequences.
    EXPECT_EQ(keys.Get("\\x25"), "VK_LEFT");
    EXPECT_EQ(keys.Get("\\x5A"), "VK_Z");
    EXPECT_EQ(keys.Get("\\x87"), "VK_F24");
    EXPECT_EQ(keys.Get("shift+VK_EXECUTE"), "DEC_LF");
    EXPECT_EQ(keys.Get("DEC_KP54"), "\\e?u");
    EXPECT_EQ(keys.Get("DEC_KP76"), "\\eOw");
    EXPECT_EQ(keys.Get("DEC_KPE5"), "\\x0D");
    EXPECT_EQ(keys.Get("DEC_PF13"), "\\eP");
    EXPECT_EQ(keys.Get("DEC_NULL"), "\\x00");
    // Add refuses an existing key and keeps its old value.
    EXPECT_FALSE(keys.Add("VK_UP", "other"));
    EXPECT_EQ(keys.Get("VK_UP"), "DEC_UPc");

    TIpCharSetMapping chars;
    // This name differs in case from the resource found above, yet it still loads 603 entries.
    chars.LoadFromRes(BuiltInTables(), "IPVT100CharSet");
    EXPECT_EQ(chars.Count(), 603);
    std::vector<std::string> fonts;
    chars.GetFontNames(fonts);
    std::sort(fonts.begin(), fonts.end());
    EXPECT_EQ(fonts, (std::vector<std::string>{"<Default>", "Terminal"}));
    auto pound = chars.Find("VT100-linedraw", '}');
    ASSERT_TRUE(pound);
    EXPECT_EQ(pound->glyph, 0x9C);
    EXPECT_EQ(pound->font, "Terminal");
    // A character with no entry in its set gives no result.
    EXPECT_FALSE(chars.Find("VT100-UK", 0x80));
}

TEST(CharMaps, TranslateTextSplitsIntoFontRuns)
{
    TIpCharSetMapping chars;
    chars.LoadFromRes(BuiltInTables(), "IPVT100CharSet");
    using Runs_ = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(Runs(chars, "VT100-linedraw", "lqqk"), (Runs_{{"Terminal", "\xDA\xC4\xC4\xBF"}}));
    EXPECT_EQ(Runs(chars, "VT100-USASCII", "A\xB3"), (Runs_{{"<Default>", "A"}, {"Terminal", "\xB3"}}));
    // '#' maps to \xA3 but stays in <Default>, so it joins the unmapped '1' in one run.
    EXPECT_EQ(Runs(chars, "VT100-UK", "#1"), (Runs_{{"<Default>", "\xA3"
                                                                  "1"}}));
    // Mapped 'a' goes to Terminal; the unmapped \x01 passes through unchanged in <Default>.
    EXPECT_EQ(Runs(chars, "VT100-ROM2", "a\x01"), (Runs_{{"Terminal", "\xB1"}, {"<Default>", "\x01"}}));
    // Empty text produces no runs at all.
    EXPECT_EQ(Runs(chars, "VT100-UK", ""), Runs_{});
    // Rows of text, split where characters of the other font start within and across eight-byte words.
    EXPECT_EQ(Runs(chars, "VT100-USASCII", "plain text 12\xB3\xB3\xB3 more text here\xC4"),
              (Runs_{{"<Default>", "plain text 12"},
                     {"Terminal", "\xB3\xB3\xB3"},
                     {"<Default>", " more text here"},
                     {"Terminal", "\xC4"}}));
    // A 20-byte Terminal run spans several eight-byte words before the split.
    EXPECT_EQ(Runs(chars, "VT100-USASCII", std::string(20, '\xDB') + "x"),
              (Runs_{{"Terminal", std::string(20, '\xDB')}, {"<Default>", "x"}}));
    chars.Clear();
    // After Clear nothing is mapped, so all text is one <Default> run.
    EXPECT_EQ(Runs(chars, "VT100-linedraw", "lq"), (Runs_{{"<Default>", "lq"}}));
}

TEST(CharMaps, TranslationsFollowTheTableAndItsNames)
{
    using Runs_ = std::vector<std::pair<std::string, std::string>>;
    TIpCharSetMapping chars;
    EXPECT_TRUE(chars.AddRange("S", 'a', 'a', "F", 'x'));
    EXPECT_EQ(Runs(chars, "S", "ab"), (Runs_{{"F", "x"}, {"<Default>", "b"}}));
    // Font names compare case-sensitively, so "F" and "f" give separate runs.
    EXPECT_TRUE(chars.AddRange("S", 'b', 'b', "f", 'y')); // another font: names differ by case
    EXPECT_EQ(Runs(chars, "S", "ab"), (Runs_{{"F", "x"}, {"f", "y"}}));
    // Set names keep 63 characters, so a longer name finds the set of its first 63.
    const std::string longSet(70, 'L');
    EXPECT_TRUE(chars.AddRange(longSet, 'a', 'a', "G", 'z'));
    EXPECT_EQ(Runs(chars, longSet.substr(0, 63) + "other", "a"), (Runs_{{"G", "z"}}));
    // More sets than painting uses, then back to the first: each keeps its own characters.
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        EXPECT_TRUE(chars.AddRange(std::string("set ") + letter, 'a', 'a', std::string(1, letter), letter));
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::string font(1, letter);
        EXPECT_EQ(Runs(chars, "set " + font, "a"), (Runs_{{font, font}}));
    }
    EXPECT_EQ(Runs(chars, "S", "ab"), (Runs_{{"F", "x"}, {"f", "y"}}));
    // The copy keeps its entries after the source is cleared.
    TIpCharSetMapping copy = chars;
    chars.Clear();
    EXPECT_EQ(Runs(copy, "S", "ab"), (Runs_{{"F", "x"}, {"f", "y"}}));
    EXPECT_EQ(Runs(chars, "S", "ab"), (Runs_{{"<Default>", "ab"}}));
}

TEST(CharMaps, AddRangeAndDuplicates)
{
    TIpCharSetMapping chars;
    // A range whose start exceeds its end is accepted but adds nothing.
    EXPECT_TRUE(chars.AddRange("X", 0x41, 0x40, "F", 0));
    EXPECT_EQ(chars.Count(), 0);
    // 0xFE maps to 0xFF, and 0xFF maps to 0xFF + 1, which wraps to 0x00.
    EXPECT_TRUE(chars.AddRange("X", 0xFE, 0xFF, "F", 0xFF));
    EXPECT_EQ(chars.Find("X", 0xFF)->glyph, 0x00) << "glyphs wrap at 256";
    // The range overlaps an existing entry and is refused whole: 0xF0 is not added and the count
    // stays 2.
    EXPECT_FALSE(chars.AddRange("X", 0xF0, 0xFE, "G", 0));
    EXPECT_EQ(chars.Count(), 2);
    EXPECT_FALSE(chars.Find("X", 0xF0));
    std::string longName(80, 'n');
    TIpKeyboardMapping keys;
    EXPECT_TRUE(keys.Add(longName, "v"));
    EXPECT_EQ(keys.Get(longName.substr(0, 63)), "v") << "keys keep 63 characters";
}

TEST(CharMaps, LoaderRefusesMalformedTables)
{
    // A keyboard entry is a length-prefixed key followed by a length-prefixed value.
    const std::string entry = Short("k") + Short("v");
    FakeModule module;
    module.tables["good"] =
        "AHT3" + Count(3) + entry + Short("k") + Short("second") + Short("j") + Short("w") + "AHT3";
    module.tables["bad trailer"] = "AHT3" + Count(1) + entry + "AHT4";
    module.tables["no trailer"] = "AHT3" + Count(1) + entry;
    // The count claims far more entries than the bytes hold.
    module.tables["cut short"] = "AHT3" + Count(1000000) + entry + "AHT3";
    module.tables["bad magic"] = "AHT2" + Count(1) + entry + "AHT3";
    module.tables["tiny"] = "AH";
    // The length byte 0x40 claims 64 bytes, but only one follows.
    module.tables["string past end"] = "AHT3" + Count(1) + std::string(1, '\x40') + "k";

    TIpKeyboardMapping keys;
    keys.LoadFromRes(module, "good");
    EXPECT_EQ(keys.Count(), 2) << "the first occurrence wins";
    EXPECT_EQ(keys.Get("k"), "v");
    for (const char* name :
         {"bad trailer", "no trailer", "cut short", "bad magic", "tiny", "string past end", "missing"}) {
        // Refilling before each load shows that a failed load still empties the mapping.
        keys.Add("old", "entry");
        keys.LoadFromRes(module, name);
        EXPECT_EQ(keys.Count(), 0) << name;
        EXPECT_EQ(keys.Get("k"), "") << name;
    }

    module.tables["chars"] =
        "AHT3" + Count(2) + Short("S") + Short("F") + "a\x01" + Short("S") + Short("G") + "a\x02" + "AHT3";
    // The glyph byte and trailer are missing.
    module.tables["chars cut"] = "AHT3" + Count(1) + Short("S") + Short("F") + "a";
    TIpCharSetMapping chars;
    chars.LoadFromRes(module, "chars");
    EXPECT_EQ(chars.Count(), 1);
    EXPECT_EQ(chars.Find("S", 'a')->font, "F");
    chars.LoadFromRes(module, "chars cut");
    EXPECT_EQ(chars.Count(), 0);
}
