/*
 * Checks ListDirectory against a scratch tree in which several entries match "*.cmd": names that
 * differ in case, an empty file, a name holding a line break, a subdirectory and a FIFO. The
 * expected strings pin the listing format. It starts with a count followed by CR. Each listed
 * entry then has its selected fields, each ending in LF, and the entry ends in CR. The fixture
 * rebuilds the tree before each test and removes it after.
 */
#include "common/OmbryFileManip.h"
#include "common/OmbryStringManip.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class ListDirectoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps concurrent test runs apart; remove_all first clears whatever an
        // aborted earlier run left.
        dir = fs::temp_directory_path() / ("listdir-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "sub.cmd");
        Write("b.CMD", "hello");
        Write("a.cmd", "");
        Write("c.resp", "x");
        // A name containing LF would break the LF-separated fields; the expected count of 3 shows
        // it is not listed.
        Write(std::string("bad\nname.cmd"), "x");
        ::mkfifo((dir / "pipe.cmd").c_str(), 0600);
    }
    void TearDown() override { fs::remove_all(dir); }
    void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    std::string Mask(const std::string& m) const { return (dir / m).string(); }

    fs::path dir;
};

TEST_F(ListDirectoryTest, ListsMatchingFilesInNameOrderWithoutRegardToCase)
{
    // Directories are left out with attribute 0; the fifo is listed but never opened.
    EXPECT_EQ(ListDirectory(Mask("*.cmd"), 0, loName), "3\ra.cmd\n\rb.CMD\n\rpipe.cmd\n\r");
    // With no fields selected, each entry is only its closing CR, so the count and the entries can
    // still be counted.
    EXPECT_EQ(ListDirectory(Mask("*.cmd"), 0, 0), "3\r\r\r\r");
    // Sizes come out as 0, 5 and 0: the FIFO shows size 0.
    EXPECT_EQ(ListDirectory(Mask("*.cmd"), 0, loName | loSize), "3\ra.cmd\n0\n\rb.CMD\n5\n\rpipe.cmd\n0\n\r");
}

TEST_F(ListDirectoryTest, AttributesSelectEntries)
{
    EXPECT_EQ(ListDirectory(Mask("*.cmd"), faDirectory, loName), "1\rsub.cmd\n\r");
    // find is used rather than equality because the listing holds every entry of the tree.
    std::string all = ListDirectory(Mask("*"), faAnyFile, loName | loAttributes);
    EXPECT_NE(all.find("sub.cmd\n16\n\r"), std::string::npos);
    EXPECT_NE(all.find("c.resp\n32\n\r"), std::string::npos);
}

TEST_F(ListDirectoryTest, TimesAndEmptyResults)
{
    // A mask without wildcards selects the one file it names.
    std::string listing = ListDirectory(Mask("c.resp"), 0, loWriteTime | loCreationTime | loAccessTime);
    // One entry with three date-times: a four-digit year and " hh:nn" each.
    EXPECT_EQ(CountOccurrences(listing, "\n"), 3);
    EXPECT_NE(listing.find(":"), std::string::npos);
    EXPECT_NE(listing.find("20"), std::string::npos);
    EXPECT_EQ(ListDirectory(Mask("*.none"), 0, loName), "0\r");
    // A mask in a directory that does not exist gives the same "0\r" as a mask that matches
    // nothing; it does not throw.
    EXPECT_EQ(ListDirectory((dir / "missing" / "*").string(), 0, loName), "0\r");
    // loShortName yields an empty field for each entry.
    EXPECT_EQ(ListDirectory(Mask("*.cmd"), 0, loShortName), "3\r\n\r\n\r\n\r");
}

} // namespace
