/*
 * Tests the debug log's ring buffer, its text formatters, its file output and the dated event log.
 * The ring tests use a fixture that sizes and enables a TIpDebugLog and reads away its first
 * entry. They then add text entries, drain them with ReadAll and check FreeSpace against
 * header-plus-data arithmetic. The file tests point the log at a per-test temporary directory,
 * move a hand-set clock and compare the written file byte for byte. The event-log tests inject a
 * fixed clock so the date prefix is known in advance.
 */
#include "terminal/sock/IpSockLogs.h"
#include "terminal/sock/IpSock.h"
#include "tests/support/WholeFile.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Holds its own copy of an entry's type and payload, so results can be compared after the log has
// been read further.
struct ReadBack
{
    int32_t type;
    std::string data;
};

// Calls ReadEntry until it returns false, which leaves the log empty. It copies count bytes from
// each entry's data, and a null data pointer becomes an empty string. Entries come back oldest
// first.
std::vector<ReadBack> ReadAll(TIpDebugLog& log)
{
    std::vector<ReadBack> entries;
    TIpLogEntry entry;
    while (log.ReadEntry(entry))
        entries.push_back(
            {entry.type, entry.data != nullptr
                             ? std::string(reinterpret_cast<const char*>(entry.data), entry.count)
                             : std::string()});
    return entries;
}

// A debug log with a small buffer whose "Logging Enabled" entry has been read away, so tests start
// with both positions at 24.
class DebugLogRing : public ::testing::Test
{
protected:
    // Order matters: the size is set before enabling, and enabling stores a kIpLogEnabled entry.
    // Reading that entry leaves the read and write positions equal. The ASSERTs end only this
    // helper on failure, not the calling test.
    void StartWith(uint32_t size)
    {
        log.SetBufferSize(size);
        log.SetEnabled(true);
        TIpLogEntry enabled;
        ASSERT_TRUE(log.ReadEntry(enabled));
        ASSERT_EQ(enabled.type, kIpLogEnabled);
        ASSERT_TRUE(log.IsEmpty());
    }
    // Each call stores kHeaderSize (24) bytes plus the text, so "next" takes 28 bytes.
    void AddText(const std::string& text) { log.AddEntry(nullptr, 7, text, kIpLogText); }

    // The log reads the time through the lambda below, so a test moves time by assigning this
    // field.
    uint32_t tick = 0;
    TIpDebugLog log{[this] { return tick; }};
};

// One byte always stays unused, so free space is read position minus write position minus one,
// taken round the ring.
TEST_F(DebugLogRing, EntryEndingAtTheBufferEndWrapsBothPositionsToTheStart)
{
    StartWith(100);
    AddText(std::string(52, 'a'));   // 24 + 24 + 52 = 100: ends exactly at the end
    // Here 24 - 0 - 1 = 23.
    EXPECT_EQ(log.FreeSpace(), 23u); // write position 0, read position 24
    auto entries = ReadAll(log);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].data, std::string(52, 'a'));
    EXPECT_TRUE(log.IsEmpty());
    // With both positions at 0, free space is 100 - 1 = 99.
    EXPECT_EQ(log.FreeSpace(), 99u); // both at 0 again
    AddText("next");
    EXPECT_EQ(ReadAll(log)[0].data, "next");
}

// Covers a header split across the end, then a header that fits whole with its data split across
// the end.
TEST_F(DebugLogRing, WrappedHeadersAndDataComeBackWhole)
{
    StartWith(100);
    AddText(std::string(40, 'x')); // 24..88
    ReadAll(log);
    AddText("0123456789ABCDEF");   // header 88..100 and 0..12, data 12..28
    AddText(std::string(18, 'y')); // 28..70
    auto entries = ReadAll(log);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].data, "0123456789ABCDEF");
    AddText("straddles the end"); // header 70..94, data 94..100 and 0..11
    entries = ReadAll(log);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].data, "straddles the end");
}

// The scratch area for a wrapped entry starts at 1,024 bytes; a larger wrapped entry must still
// come back whole.
TEST_F(DebugLogRing, WrappedEntryLargerThanTheFirstScratchAreaComesBackWhole)
{
    // The first entry ends at 24 + 24 + 6000 = 6048. Reading it frees the space, and the 3024-byte
    // second entry then wraps with only 2144 bytes before the end, so its data is split and far
    // larger than 1,024.
    StartWith(8192);
    AddText(std::string(6000, 'p'));
    ReadAll(log);
    std::string big;
    // A repeating alphabet instead of one letter, so a misplaced or reordered piece changes the
    // result.
    for (int i = 0; i < 3000; ++i)
        big += static_cast<char>('a' + i % 26);
    AddText(big);
    auto entries = ReadAll(log);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].data, big);
}

// An entry as large as the buffer could never fit: it used to make the log discard forever.
TEST_F(DebugLogRing, EntriesThatCannotFitAreDroppedAndTheLogKeepsWhatItHas)
{
    // The two oversized entries are refused without evicting "kept". The buffer holds at most 99
    // bytes, one less than its size.
    StartWith(100);
    AddText("kept");
    AddText(std::string(76, 'z')); // 100 bytes: the whole buffer
    AddText(std::string(200, 'z'));
    auto entries = ReadAll(log);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].data, "kept");

    // The 99-byte entry needs the whole usable space, so the 27-byte "old" entry is evicted to
    // make room.
    AddText("old");
    AddText(std::string(75, 'n')); // 99 bytes: fits once everything older is gone
    entries = ReadAll(log);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].data, std::string(75, 'n'));
}

// Random entry sizes against a simple model: the log holds the newest entries that fit in one
// byte less than its buffer, oldest first, byte for byte.
TEST_F(DebugLogRing, KeepsTheNewestEntriesThatFitAcrossManyWraps)
{
    // The model mirrors the log: entries of 500 bytes or more are dropped, and older entries are
    // evicted until the new one fits in 499 bytes.
    constexpr uint32_t kSize = 500;
    StartWith(kSize);
    std::deque<std::string> model;
    size_t used = 0;
    // A fixed seed makes any failing round reproducible.
    std::mt19937 random(15);
    for (int round = 0; round < 3000; ++round) {
        // Lengths run from 0 to 199, so entries take 24 to 223 bytes and the buffer wraps often.
        std::string data(random() % 200, static_cast<char>('A' + round % 50));
        // Marking the first byte with the round number keeps equal-length entries from matching by
        // chance.
        if (!data.empty())
            data[0] = static_cast<char>(round);
        size_t size = TIpDebugLog::kHeaderSize + data.size();
        AddText(data);
        if (size < kSize) {
            while (used + size > kSize - 1) {
                used -= TIpDebugLog::kHeaderSize + model.front().size();
                model.pop_front();
            }
            model.push_back(data);
            used += size;
        }
        // Checked every round, so each eviction step must match the model exactly.
        ASSERT_EQ(log.FreeSpace(), kSize - 1 - used) << "round " << round;
        // Roughly one round in seven drains the log and compares every entry, then restarts the
        // model empty.
        if (random() % 7 == 0) {
            auto entries = ReadAll(log);
            ASSERT_EQ(entries.size(), model.size()) << "round " << round;
            for (size_t i = 0; i < entries.size(); ++i)
                ASSERT_EQ(entries[i].data, model[i]) << "round " << round << " entry " << i;
            model.clear();
            used = 0;
        }
    }
}

// "b" is lost to the resize and "d" to the zero size. After disabling, only the kIpLogDisabled
// entry is stored, and "c" is not.
TEST_F(DebugLogRing, SizeChangeAndClearEmptyTheLogAndDisabledLogsNothing)
{
    StartWith(100);
    AddText("a");
    log.Clear();
    EXPECT_TRUE(log.IsEmpty());
    AddText("b");
    log.SetBufferSize(200);
    EXPECT_TRUE(log.IsEmpty());
    EXPECT_EQ(log.FreeSpace(), 199u);
    log.SetBufferSize(0); // nothing fits, and a later size brings the buffer back
    AddText("d");
    EXPECT_TRUE(log.IsEmpty());
    log.SetBufferSize(100);
    AddText("e");
    auto entries = ReadAll(log);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].data, "e");
    log.SetEnabled(false);
    AddText("c");
    entries = ReadAll(log);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, kIpLogDisabled);
}

// Seconds are padded to at least four digits and grow past that instead of being cut. Milliseconds
// always show three digits: 1234 gives 0001.234.
TEST(DebugLogTexts, TimePrefixKeepsThreeDigitsAfterThePoint)
{
    struct Case
    {
        uint32_t milliseconds;
        const char* text;
    } cases[] = {
        {0, "0000.000 : "},
        {1234, "0001.234 : "},
        {9999999, "9999.999 : "},
        {10000000, "10000.000 : "}, // 2 h 46 min 40 s
        {4294967295u, "4294967.295 : "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogTimePrefix(c.milliseconds), c.text) << c.milliseconds;
}

// The second argument packs the command into the byte above the option: 253 << 8 | 24 is 64792. A
// command outside the known set falls back to bracketed numbers, with the direction as eight hex
// digits.
TEST(DebugLogTexts, TelnetEntries)
{
    struct Case
    {
        uint32_t command, option, direction;
        const char* text;
    } cases[] = {
        {253, 24, 1, "[5] Telnet DO terminal type received."},
        {251, 0, 2, "[5] Telnet WILL transmit binary sent."},
        {252, 31, 2, "[5] Telnet WON'T negotiate about window size sent."},
        {254, 49, 1, "[5] Telnet DON'T FORWARD_X received."},
        {250, 50, 3, "[5] Telnet [250] [50] [00000003]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TelnetEntryText(5, c.command << 8 | c.option, c.direction), c.text);
}

// Sixteen bytes per line, with a six-digit hex offset and an extra gap after the eighth byte. In
// the character column 0x7F and 0x1F print as dots, the short last line is padded to full width,
// and each line ends in CRLF. No bytes give an empty string.
TEST(DebugLogTexts, HexDumpLines)
{
    EXPECT_EQ(HexDump(nullptr, 0), "");
    std::string bytes = "ABCDEFGHIJKLMNO\x7F\x1F";
    EXPECT_EQ(HexDump(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
              "  000000: 41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 7F : ABCDEFGHIJKLMNO.\r\n"
              "  000010: 1F                                               : .               \r\n");
}

// The first field picks the prefix, and any unlisted value gives "Unknown" with no space after it.
// Major and minor follow unpadded (4.10), then a space and the extra text, so empty text leaves a
// trailing space.
TEST(DebugLogTexts, PlatformText)
{
    EXPECT_EQ(PlatformText({2, 5, 1, "Service Pack 3"}), "Windows NT 5.1 Service Pack 3");
    EXPECT_EQ(PlatformText({1, 4, 10, ""}), "Win32 on Windows 4.10 ");
    EXPECT_EQ(PlatformText({0, 3, 11, "x"}), "Win32s on Windows 3.11 x");
    EXPECT_EQ(PlatformText({-1, 6, 1, "Linux"}), "Unknown6.1 Linux");
}

class DebugLogFile : public ::testing::Test
{
protected:
    // The directory name holds the process id and test name, so concurrent runs and tests never
    // share a file. The platform version set here feeds the banner's Operating System line.
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("debuglog-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        log.SetFileName((dir / "debug.log").string());
        log.SetPlatformVersion({2, 5, 1, "Service Pack 3"});
    }
    void TearDown() override { fs::remove_all(dir); }

    // The header written when a file is started; its Operating System line is PlatformText of the
    // version set in SetUp.
    static constexpr const char* kBanner =
        "IpTerminal v1.15 compiled with Unknown Compiler\r\n"
        "Operating System : Windows NT 5.1 Service Pack 3\r\n"
        "Description : WinSock 2.0\r\n"
        "Negotiated Version : $0202\r\n"
        "System Status : Running\r\n"
        "=============================================================================\r\n"
        "\r\n";

    // Declared before log, so the socket library is set up before the log is built and shut down
    // after it is destroyed.
    TIpSockUnit socketLibrary;
    fs::path dir;
    // Starts at 5000, yet the enable entry prints 0000.000, so printed times count from when
    // logging was enabled: 5000 + 1234 prints 0001.234.
    uint32_t tick = 5000;
    TIpDebugLog log{[this] { return tick; }};
};

// An owner's entries are described by the owner; the rest by the log itself.
class Describer : public TIpBaseComponent
{
public:
    // The expected file line shows the numeric type the log hands the owner for a kIpLogSocketRead
    // entry.
    std::string DescribeLogEntry(int32_t socket, int32_t type, const uint8_t* data, int32_t count) override
    {
        return "owner [" + std::to_string(socket) + "] " + std::to_string(type) + " " +
               std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(count));
    }
};

// The unknown type 77 prints the socket, then the type as 0000004d, then the last two numbers as
// 00000abc and 00000010, in reverse order. Enable, disable and unknown lines are followed by a
// blank line. The 10,000,000 ms jump widens the disable prefix to five digits.
TEST_F(DebugLogFile, BannerThenOneLinePerEntryAndTheLogIsEmptied)
{
    Describer owner;
    log.SetEnabled(true);
    tick += 1234;
    log.AddEntry(nullptr, 5, 253 << 8 | 24, 1, kIpLogTelnet);
    log.AddEntry(nullptr, 0, "raw text", kIpLogText);
    log.AddEntry(&owner, 3, "hi", kIpLogSocketRead);
    log.AddEntry(nullptr, 9, 0x10, 0xABC, 77);
    tick += 10000000;
    log.SetEnabled(false);
    log.WriteToFile();
    EXPECT_TRUE(log.IsEmpty());
    EXPECT_EQ(ReadWhole(dir / "debug.log"), std::string(kBanner) +
                                                "0000.000 : **** Logging Enabled\r\n\r\n"
                                                "0001.234 : [5] Telnet DO terminal type received.\r\n"
                                                "0001.234 : raw text\r\n"
                                                "0001.234 : owner [3] -2147483647 hi\r\n"
                                                "0001.234 : !!!! Unknown log entry : "
                                                "[9][0000004d][00000abc][00000010]\r\n\r\n"
                                                "10001.234 : **** Logging Disabled\r\n\r\n");
}

// Append mode adds to a non-empty file without a banner. Once the file is truncated to empty, the
// next write starts it with the banner again.
TEST_F(DebugLogFile, AppendModeAddsToANonEmptyFileWithoutASecondBanner)
{
    std::ofstream(dir / "debug.log", std::ios::binary) << "earlier\r\n";
    log.SetWriteMode(TIpWriteMode::wmAppend);
    log.SetEnabled(true);
    log.WriteToFile();
    EXPECT_EQ(ReadWhole(dir / "debug.log"), "earlier\r\n0000.000 : **** Logging Enabled\r\n\r\n");

    std::ofstream(dir / "debug.log", std::ios::binary | std::ios::trunc).flush();
    log.AddEntry(nullptr, 0, "x", kIpLogText);
    log.WriteToFile();
    EXPECT_EQ(ReadWhole(dir / "debug.log"), std::string(kBanner) + "0000.000 : x\r\n");
}

// With no write mode set, earlier content is replaced, and the directory still holds only the one
// file.
TEST_F(DebugLogFile, OverwriteModeReplacesTheFile)
{
    std::ofstream(dir / "debug.log", std::ios::binary) << "earlier\r\n";
    log.SetEnabled(true);
    log.WriteToFile();
    EXPECT_EQ(ReadWhole(dir / "debug.log"), std::string(kBanner) + "0000.000 : **** Logging Enabled\r\n\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// The directory in the path does not exist, so the write throws and the unwritten entries stay
// readable.
TEST_F(DebugLogFile, AFailedWriteKeepsTheEntries)
{
    log.SetFileName((dir / "missing" / "debug.log").string());
    log.SetEnabled(true);
    EXPECT_THROW(log.WriteToFile(), EIpBaseException);
    auto entries = ReadAll(log);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, kIpLogEnabled);
}

// The fields are year, month, day, hour, minute, second and milliseconds. Doubled letters pad to
// two digits and single letters do not, zzz gives three millisecond digits, and text in single or
// double quotes is copied as is.
TEST(EventLog, FormatsDateAndTime)
{
    TIpDateTime when{2026, 3, 7, 9, 5, 4, 42};
    struct Case
    {
        const char* format;
        const char* text;
    } cases[] = {
        {"yyyy.mm.dd hh:nn:ss", "2026.03.07 09:05:04"},
        {"d/m/yy h:n:s.zzz", "7/3/26 9:5:4.042"},
        {"hh:mm", "09:05"}, // m after an hour is the minute
        {"'at' hh\"h\"", "at 09h"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTime(c.format, when), c.text) << c.format;
}

// While disabled, lines are discarded and the file is not created. Each enabled line is appended
// with the formatted time, a space and CRLF, and a file that cannot be opened makes AddLine throw.
TEST(EventLog, AppendsDatedLinesOnlyWhileEnabled)
{
    fs::path file = fs::temp_directory_path() / ("eventlog-" + std::to_string(::getpid()) + ".log");
    fs::remove(file);
    TIpEventLog log([] { return TIpDateTime{2026, 12, 12, 16, 45, 1, 0}; });
    log.SetFileName(file.string());
    log.SetDateTimeFormat("yyyy.mm.dd hh:nn:ss");
    log.AddLine("ignored");
    EXPECT_FALSE(fs::exists(file));
    log.SetEnabled(true);
    log.AddLine("first");
    log.AddLine("second");
    EXPECT_EQ(ReadWhole(file), "2026.12.12 16:45:01 first\r\n2026.12.12 16:45:01 second\r\n");
    fs::remove(file);

    log.SetFileName((fs::temp_directory_path() / "no-such-dir" / "event.log").string());
    EXPECT_THROW(log.AddLine("lost"), EIpBaseException);
}

} // namespace
