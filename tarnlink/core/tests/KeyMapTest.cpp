/*
 * Checks the key map: key names and menu texts such as "Ctrl+F1", the three forms of a bound
 * sequence, and the profile lines that hold them. Raw bytes are stored with "#$" and three decimal
 * digits per coded byte, shown as "<NAME>" or "<number>" for editing, and written as
 * "KEYMAP_EX-<key>=<stored>" lines. LoadKeyMap fills a TKeyTable from such text, and SaveKeyMap
 * writes it back. The file tests use a scratch directory to export, import and refuse key maps,
 * and to carry one through a saved profile.
 */
#include "tarnlink/core/KeyMap.h"
#include "tarnlink/core/TarnCommon.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(KeyNames, NamesRoundTripForEveryKeyAndModifier)
{
    // Covers key codes 1 to 255 under each of the 8 modifier indices. ShiftOfModifierIndex turns
    // an index back into the modifier bits the text functions take.
    for (int key = 1; key <= 255; ++key) {
        const std::string name = KeyName(key);
        ASSERT_FALSE(name.empty()) << key;
        // A name containing "=" would split a "KEYMAP_EX-<name>=<stored>" line at the wrong place.
        EXPECT_EQ(name.find('='), std::string::npos) << key;
        for (int index = 0; index < 8; ++index) {
            const uint8_t shift = ShiftOfModifierIndex(index);
            EXPECT_EQ(TextToShortCut(ShortCutToText(key, shift)), (TKeyCombination{key, shift}))
                << ShortCutToText(key, shift);
        }
    }
}

TEST(KeyNames, MenuTextsAndTheirReading)
{
    EXPECT_EQ(ShortCutToText(112, kKeyCtrl), "Ctrl+F1");
    // Modifiers are written as Shift, Ctrl, Alt in that order. Reading accepts any order and case,
    // and a letter reads as its upper-case code, so "x" becomes 'X'.
    EXPECT_EQ(ShortCutToText(33, kKeyShift | kKeyCtrl | kKeyAlt), "Shift+Ctrl+Alt+PgUp");
    EXPECT_EQ(ShortCutToText(8, 0), "BkSp");
    EXPECT_EQ(ShortCutToText(107, kKeyAlt), "Alt+Num +");
    EXPECT_EQ(TextToShortCut("ctrl+f1"), (TKeyCombination{112, kKeyCtrl}));
    EXPECT_EQ(TextToShortCut("Alt+Shift+x"), (TKeyCombination{'X', kKeyShift | kKeyAlt}));
    EXPECT_EQ(TextToShortCut("Ctrl+Num +"), (TKeyCombination{107, kKeyCtrl}));
    // A modifier without a key, empty text and an unknown modifier all give the empty combination.
    EXPECT_EQ(TextToShortCut("Ctrl+"), TKeyCombination{});
    EXPECT_EQ(TextToShortCut(""), TKeyCombination{});
    EXPECT_EQ(TextToShortCut("Hyper+A"), TKeyCombination{});
    EXPECT_EQ(ModifierIndex(kKeyAlt | kKeyCtrl | 0x80), 5);
}

TEST(KeySequence, StoredFormRoundTripsEveryByte)
{
    struct Case
    {
        std::string raw;
        std::string stored;
    };
    // "~" (126) and 0xC8 (200) are stored as codes while "}" stays raw. A typed "#" is coded as
    // "#$035", so text that looks like a code comes back unchanged.
    const Case cases[] = {
        {"\x1B[A", "#$027[A"},
        {"~", "#$126"},
        {"\r\n", "#$013#$010"},
        {std::string("\0A", 2), "#$000A"},
        {std::string(1, '\0'), "#$000"}, // a bound NUL stays a NUL
        {"#$065", "#$035$065"},          // typed text that looks like a code
        {"x#$", "x#$035$"},
        {"\xC8}", "#$200}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeKeySequence(c.raw), c.stored);
        EXPECT_EQ(DecodeKeySequence(c.stored), c.raw) << c.stored;
    }
    std::string every;
    for (int c = 0; c < 256; ++c)
        every += static_cast<char>(c);
    // All 256 byte values in one string survive encoding and then decoding.
    EXPECT_EQ(DecodeKeySequence(EncodeKeySequence(every)), every);
}

TEST(KeySequence, DecodingReadsEachCodeOnce)
{
    // An incomplete code keeps its characters, and saving writes them back so they load again.
    for (const std::string incomplete : {"#$1x2", "x#$", "#$12", "#$9", "#$#$065", "#$12#$010"}) {
        const std::string raw = DecodeKeySequence(incomplete);
        TKeyTable table;
        LoadKeyMap(table, "KEYMAP_EX-F2=" + incomplete + "\r\n");
        EXPECT_EQ(table.Entry(113, 0), raw) << incomplete;
        TKeyTable again;
        LoadKeyMap(again, SaveKeyMap(table));
        EXPECT_EQ(again.Entry(113, 0), raw) << incomplete;
    }
    EXPECT_EQ(DecodeKeySequence("#$12"), "#$12");
    EXPECT_EQ(DecodeKeySequence("x#$"), "x#$");
    EXPECT_EQ(DecodeKeySequence("#$#$065"), "#$A");
    EXPECT_EQ(DecodeKeySequence("#$12#$010"), "#$12\n");
    EXPECT_EQ(DecodeKeySequence("#$999"), "\xE7"); // 999 mod 256
    // "#$035" decodes to "#", which must not start a code with the "$065" after it.
    EXPECT_EQ(DecodeKeySequence("#$035$065"), "#$065");
    EXPECT_EQ(DecodeKeySequence("plain"), "plain");
}

TEST(KeySequence, DisplayFormAndBack)
{
    struct Case
    {
        std::string raw;
        std::string display;
    };
    // Control bytes show as names and bytes without a name as "<number>". "<" and ">" show as
    // "<60>" and "<62>" so they cannot be read as a name, and "C+", "S+" and "A+" show as modifier
    // words.
    const Case cases[] = {
        {"\r\n", "<CR><LF>"},
        {"\xC8", "<200>"},
        {"\x1B[A", "<ESC>[A"},
        {std::string(1, '\0'), "<NULL>"},
        {"\b\t~\x7F", "<DEL><TAB>~<127>"},
        {"a<b>", "a<60>b<62>"},
        {"C+x", "Ctrl+x"},
        {"S+A+C+", "Shift+Alt+Ctrl+"},
        {"#$065", "#$065"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeySequenceToDisplay(EncodeKeySequence(c.raw)), c.display);
        EXPECT_EQ(DecodeKeySequence(DisplayToKeySequence(c.display)), c.raw) << c.display;
    }
}

TEST(KeySequence, TypedDisplayText)
{
    struct Case
    {
        std::string typed;
        std::string stored;
    };
    // Unknown names such as "<foo>" and an unclosed "<CR" are dropped, and a tab is stored as
    // "#$009". A "<" inside an open name starts over, so "<1<65>" keeps only 65.
    const Case cases[] = {
        {"<ESC>[A", "#$027[A"},     {"<esc>", ""},      {"<ctrl>", "C"},     {"Ctrl+x", "C+x"},
        {"<13><10>", "#$013#$010"}, {"<255>", "#$255"}, {"<0>", "#$000"},    {"ab<CR", "ab"},
        {"<1<65>", "#$065"},        {"<Alt>>", "AA"},   {"a\tb", "a#$009b"}, {"<foo>x", "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplayToKeySequence(c.typed), c.stored) << c.typed;
}

TEST(KeySequence, CodesOutsideAByteAreRefused)
{
    // Unlike SendCodedText, which keeps the low byte, a typed number outside 0 to 255 throws
    // EKeySequenceError.
    for (const char* typed : {"<1000>", "<256>", "<-1>", "<4294967296>"}) {
        try {
            DisplayToKeySequence(typed);
            ADD_FAILURE() << typed << " accepted";
        } catch (const EKeySequenceError& error) {
            EXPECT_NE(std::string(error.what()).find("not between 0 and 255"), std::string::npos);
        }
    }
}

TEST(KeyMapLines, LoadAndSave)
{
    TKeyTable table;
    table.SetEntry(120, 0, "left over");
    // Loading clears the table first, drops spaces around a key name, and lets a later line for
    // the same key win. It skips lines with an unknown modifier, no key name or no "=". In
    // "Ctrl+==" the first "=" is the key name.
    LoadKeyMap(table, "KEYMAP_EX-Ctrl+F1=#$027OP\r\n"
                      "KEYMAP_EX- F2 =first\r\n"
                      "KEYMAP_EX-F2=second\r\n"
                      "KEYMAP_EX-Hyper+Q=skipped\r\n"
                      "KEYMAP_EX-=nothing\r\n"
                      "KEYMAP_EX-Ctrl+==#$027=\r\n" // the "=" key under its menu name
                      "KEYMAP_EX-Shift+A\r\n");
    EXPECT_EQ(table.Entry(112, ModifierIndex(kKeyCtrl)), "\x1BOP");
    EXPECT_EQ(table.Entry(113, 0), "second");
    EXPECT_EQ(table.Entry(187, ModifierIndex(kKeyCtrl)), "\x1B=");
    EXPECT_EQ(table.Entry(120, 0), "") << "loading clears first";
    // Saving writes only bound entries, here in key-code order 112, 113, 187, and names the "="
    // key "Equal".
    EXPECT_EQ(SaveKeyMap(table), "KEYMAP_EX-Ctrl+F1=#$027OP\r\n"
                                 "KEYMAP_EX-F2=second\r\n"
                                 "KEYMAP_EX-Ctrl+Equal=#$027=\r\n");
}

TEST(KeyMapLines, EveryBindingSurvivesSaveAndLoad)
{
    TKeyTable table;
    for (int key = 1; key <= 255; ++key)
        table.SetEntry(key, key % 8, "k" + std::to_string(key) + "#$\x1B<=>" + std::string(1, '\0'));
    TKeyTable again;
    LoadKeyMap(again, SaveKeyMap(table));
    for (int key = 1; key <= 255; ++key)
        for (int index = 0; index < 8; ++index)
            ASSERT_EQ(again.Entry(key, index), table.Entry(key, index)) << key << " " << index;
}

TEST(KeyMapLines, MappedTextDecidesWhatAKeySends)
{
    TKeyTable live;
    live.SetEntry(112, ModifierIndex(kKeyShift), "\x1BOP");
    EXPECT_EQ(MappedKeyText(live, 112, kKeyShift), "\x1BOP");
    EXPECT_EQ(MappedKeyText(live, 112, 0), "");
    // Key code 0, the out-of-range 300 and a modifier with no binding all give empty text.
    EXPECT_EQ(MappedKeyText(live, 0, kKeyShift), "");
    EXPECT_EQ(MappedKeyText(live, 300, 0), "");
}

class KeyMapFileTest : public ::testing::Test
{
protected:
    void SetUp() override { directory = scratch.Path(); }

    TempDirectory scratch;
    std::filesystem::path directory;
};

TEST_F(KeyMapFileTest, ExportThenImport)
{
    TKeyTable table;
    table.SetEntry(113, ModifierIndex(kKeyShift | kKeyCtrl), "cd /tmp\r");
    const std::string path = (directory / "keys.txt").string();
    WriteKeyMapFile(path, table);
    // After writing, only the target file is left in the directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory), {}), 1) << "no temporary left";
    TKeyTable again;
    LoadKeyMap(again, ReadKeyMapFile(path));
    // The CR typed into the binding comes back stored as "#$013".
    EXPECT_EQ(SaveKeyMap(again), "KEYMAP_EX-Shift+Ctrl+F2=cd /tmp#$013\r\n");
}

TEST_F(KeyMapFileTest, ImportKeepsOnlyKeyMapLines)
{
    const std::string path = (directory / "mixed.txt").string();
    // Lines may end in CR LF, LF, CR or nothing. The prefix is matched regardless of case, and the
    // kept lines are returned joined with CR LF.
    std::ofstream(path, std::ios::binary) << "HOST=d3\r\nkeymap_ex-F2=x\nLogin=dev\rKEYMAP_EX-F3=y";
    EXPECT_EQ(ReadKeyMapFile(path), "keymap_ex-F2=x\r\nKEYMAP_EX-F3=y\r\n");
}

// Raw characters of an import file are stored five times as long ("~" as "#$126"): a file the
// reader takes can still give a key map no profile can hold.
TEST_F(KeyMapFileTest, AKeyMapTooLargeForAProfileIsRefused)
{
    const std::string path = (directory / "keys.txt").string();
    // 7 MiB of "~" would be stored as 35 MiB and is refused with EInputError. 6 MiB, stored as 30
    // MiB, is accepted.
    std::ofstream(path, std::ios::binary) << "KEYMAP_EX-F2=" << std::string(7u << 20, '~') << "\r\n";
    EXPECT_THROW(ReadKeyMapFile(path), EInputError);
    std::ofstream(path, std::ios::binary) << "KEYMAP_EX-F2=" << std::string(6u << 20, '~') << "\r\n";
    EXPECT_NO_THROW(ReadKeyMapFile(path));
}

TEST_F(KeyMapFileTest, FileErrorsAreReportedAndLoseNothing)
{
    EXPECT_THROW(ReadKeyMapFile((directory / "missing.txt").string()), std::runtime_error);
    const std::string path = (directory / "keys.txt").string();
    std::ofstream(path) << "KEYMAP_EX-F2=old\r\n";
    TKeyTable table;
    table.SetEntry(113, 0, "new");
    // Writing into a directory that does not exist throws, and the existing file keeps its old
    // content.
    EXPECT_THROW(WriteKeyMapFile((directory / "no" / "such" / "dir.txt").string(), table),
                 std::runtime_error);
    EXPECT_EQ(ReadKeyMapFile(path), "KEYMAP_EX-F2=old\r\n");
}

} // namespace

namespace {

TEST_F(KeyMapFileTest, KeyMapSurvivesAProfileSavedAndLoaded)
{
    TKeyTable table;
    table.SetEntry(112, ModifierIndex(kKeyCtrl), "\x1BOP");
    table.SetEntry(187, ModifierIndex(kKeyShift), "a=b#$065\r\n");
    {
        TTarnSetting profile("Keys", directory.string());
        profile.SetHost("d3");
        profile.SetActionsText("Login:=dev<13>\r\n");
        profile.SetKeyMapText(SaveKeyMap(table));
        profile.SaveFile();
    }
    TTarnSetting again("Keys", directory.string());
    TKeyTable loaded;
    LoadKeyMap(loaded, again.GetKeyMapText());
    EXPECT_EQ(SaveKeyMap(loaded), SaveKeyMap(table));
    EXPECT_EQ(loaded.Entry(187, ModifierIndex(kKeyShift)), "a=b#$065\r\n");
    EXPECT_EQ(again.GetActionsText(), "Login:=dev<13>\r\n") << "the key-map line's \"=\" is no action";
}

} // namespace
