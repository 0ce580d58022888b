/*
 * Tests the safe-file layer against hostile directory states: planted symbolic links, targets that
 * already exist, failed writes and syncs, non-regular files, and user files whose owner, links,
 * mode or attributes must outlast a save. Failures are produced with a file size limit and with an
 * injected sync function. With SIGXFSZ ignored, the size limit makes a write fail with EFBIG.
 * SaveAs runs a save in a forked child, optionally as the nobody user, and passes the error text
 * back through a pipe. Most tests check, through Entries, that no temporary or copy was left
 * behind.
 */
#include "common/SafeFile.h"
#include "common/TextLines.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

// A scratch directory with a "victim" file outside it that planted links point at.
class SafeFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps concurrent runs apart; remove_all clears leftovers from an aborted
        // run.
        root = fs::temp_directory_path() / ("safefile-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "dir");
        // victim lies outside "dir", so its content changes only if a planted link is followed.
        victim = (root / "victim.txt").string();
        Put(victim, "precious");
    }
    void TearDown() override
    {
        // A test may have narrowed the directory's permissions; owner rights are added back so
        // that remove_all can enter and empty it.
        fs::permissions(root / "dir", fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root);
    }

    static void Put(const std::string& path, const std::string& text)
    {
        // The stream truncates, and binary mode writes the bytes unchanged.
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string Get(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        // A missing file gives an empty string, because the failed stream yields no characters.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string In(const std::string& name) const { return (root / "dir" / name).string(); }
    // The names in the directory, sorted: shows any temporary left behind.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root / "dir"))
            names.push_back(entry.path().filename().string());
        // Sorting makes the comparison with Names lists independent of directory order.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path root;
    std::string victim;
};

TEST_F(SafeFileTest, WritesAndReplacesKeepingThePermissionBits)
{
    WriteFileSafely(In("a.txt"), "one");
    ::chmod(In("a.txt").c_str(), 0640);
    // The second write creates a new file and renames it onto a.txt, yet the test expects 0640
    // rather than the default mode of 0666 reduced by the umask.
    WriteFileSafely(In("a.txt"), "two");
    EXPECT_EQ(Get(In("a.txt")), "two");
    EXPECT_EQ(fs::status(In("a.txt")).permissions(), fs::perms(0640));
    EXPECT_EQ(Entries(), (Names{"a.txt"}));
}

TEST_F(SafeFileTest, PlantedLinksAreReplacedNeverFollowed)
{
    // A link as the target, and a link under the temporary name the writer uses.
    fs::create_symlink(victim, In("T.cmd"));
    fs::create_symlink(victim, In("T.tmp"));
    // The target and the temporary name are both links to victim. The temporary link is unlinked
    // and created again, and the rename replaces the target link itself, so victim stays
    // "precious".
    WriteFileSafely(In("T.cmd"), "packet", {.temporaryName = "T.tmp"});
    EXPECT_EQ(Get(victim), "precious");
    EXPECT_FALSE(fs::is_symlink(In("T.cmd")));
    EXPECT_EQ(Get(In("T.cmd")), "packet");
    // Only T.cmd remains, because the temporary was renamed into place.
    EXPECT_EQ(Entries(), (Names{"T.cmd"}));

    fs::create_symlink(victim, In("new"));
    try {
        // A link counts as an existing name, so exclusive creation fails with EEXIST instead of
        // writing through it.
        CreateFileExclusively(In("new"), "x");
        FAIL() << "created through a link";
    } catch (const SafeFileError& e) {
        EXPECT_EQ(e.error(), EEXIST);
    }
    EXPECT_EQ(Get(victim), "precious");
}

TEST_F(SafeFileTest, NoReplaceKeepsTheExistingFileAndLeavesNoTemporary)
{
    Put(In("R.resp"), "first");
    try {
        // With replace false, the rename refuses the existing R.resp with EEXIST and the written
        // temporary is removed.
        WriteFileSafely(In("R.resp"), "second", {.temporaryName = "R.____", .replace = false});
        FAIL() << "replaced";
    } catch (const SafeFileError& e) {
        EXPECT_EQ(e.error(), EEXIST);
    }
    EXPECT_EQ(Get(In("R.resp")), "first");
    EXPECT_EQ(Entries(), (Names{"R.resp"}));

    // Where a reader looks for the temporary, it can be kept.
    EXPECT_THROW(
        WriteFileSafely(In("R.resp"), "second",
                        {.temporaryName = "R.____", .replace = false, .keepTemporaryIfTargetExists = true}),
        SafeFileError);
    // The kept temporary holds the full new text.
    EXPECT_EQ(Get(In("R.____")), "second");
    std::filesystem::remove(In("R.____"));

    Put(In("S.____"), "answer");
    // RenameNoReplace returns false and leaves S.____ in place, as Entries shows.
    EXPECT_FALSE(RenameNoReplace(In("S.____"), In("R.resp")));
    EXPECT_EQ(Entries(), (Names{"R.resp", "S.____"}));
    EXPECT_TRUE(RenameNoReplace(In("S.____"), In("S.resp")));
    EXPECT_EQ(Get(In("S.resp")), "answer");
}

TEST_F(SafeFileTest, AFailedWriteRemovesItsTemporary)
{
    // A file size limit stands in for a full disk: the write fails part-way with EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // 4096 bytes is well below the 20000 written, so the write fails part-way rather than at the
    // start.
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    int error = 0;
    try {
        WriteFileSafely(In("big"), std::string(20000, 'x'));
    } catch (const SafeFileError& e) {
        error = e.error();
        EXPECT_NE(std::string(e.what()).find(In("big")), std::string::npos) << e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(Entries(), Names{});
    // A missing directory fails when the temporary is created, and this failure also throws.
    EXPECT_THROW(WriteFileSafely((root / "missing" / "a").string(), "x"), SafeFileError);
}

// The new text reaches the disk before it takes the file's name: synced once, whole, while the old
// file is still in place; a failed sync fails the write and leaves the old file and no temporary.
TEST_F(SafeFileTest, TheFileIsSyncedWholeBeforeItTakesItsName)
{
    Put(In("item"), "old");
    Names syncs; // at each sync: the size synced, and the text under the file's name then
    SafeWriteOptions options;
    // The injected sync records the temporary's size and what "item" holds at that moment. "8 old"
    // shows all 8 bytes of "new text" were written while the old file still had the name.
    options.syncFile = [&](int fd) {
        struct stat status
        {
        };
        ::fstat(fd, &status);
        syncs.push_back(std::to_string(status.st_size) + " " + Get(In("item")));
        return ::fsync(fd);
    };
    WriteFileSafely(In("item"), "new text", options);
    EXPECT_EQ(syncs, Names{"8 old"});
    EXPECT_EQ(Get(In("item")), "new text");

    syncs.clear();
    // With sync off, the function in syncFile is never called.
    options.sync = false;
    WriteFileSafely(In("item"), "unsynced", options);
    EXPECT_EQ(syncs, Names{}) << "a file the reader takes at once is not synced";

    options.sync = true;
    // A failing sync sets EIO. That value must reach SafeFileError, "item" must keep "unsynced",
    // and the temporary must be removed.
    options.syncFile = [](int) {
        errno = EIO;
        return -1;
    };
    try {
        WriteFileSafely(In("item"), "lost", options);
        ADD_FAILURE() << "a failed sync went unnoticed";
    } catch (const SafeFileError& e) {
        EXPECT_EQ(e.error(), EIO);
    }
    EXPECT_EQ(Get(In("item")), "unsynced");
    EXPECT_EQ(Entries(), Names{"item"});
}

TEST_F(SafeFileTest, ReadsOnlyRegularFilesWithinTheCap)
{
    Put(In("plain"), "text");
    Put(In("big"), std::string(101, 'x'));
    fs::create_symlink(victim, In("link"));
    // Followed, this link reaches a device. The read must refuse it with error 0 (a refusal of the
    // reader's own) rather than read without end.
    fs::create_symlink("/dev/zero", In("zero"));
    ::mkfifo(In("fifo").c_str(), 0600);
    fs::create_directory(In("sub"));

    struct Case
    {
        const char* name;
        bool followLinks;
        bool headOnly;
        const char* expected; // content, or a part of the error message
        // error 0 is the reader's own refusal, and -1 means the read must succeed.
        int error;            // -1: read
    };
    const Case cases[] = {
        {"plain", false, false, "text", -1},
        {"link", false, false, "symbolic link", ELOOP},
        {"link", true, false, "precious", -1},
        {"zero", true, false, "not a regular file", 0},
        {"fifo", false, false, "not a regular file", 0},
        {"sub", false, false, "not a regular file", 0},
        {"big", false, false, "larger than 100 bytes", 0},
        {"big", false, true, "", -1}, // the first 100 bytes
        {"missing", false, false, "No such file", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const std::string content = ReadRegularFile(
                In(c.name), {.maxBytes = 100, .followLinks = c.followLinks, .headOnly = c.headOnly});
            EXPECT_EQ(c.error, -1);
            // For headOnly the table gives "", so the expected 100 bytes are built here.
            EXPECT_EQ(content, c.headOnly ? std::string(100, 'x') : c.expected);
        } catch (const SafeFileError& e) {
            EXPECT_EQ(e.error(), c.error);
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

TEST(TextLinesTest, SplitsByEachRuleIntoViews)
{
    struct Case
    {
        LineRule rule;
        std::string_view text;
        std::vector<std::string_view> lines;
    };
    // Under TextReader, "\r\n\r\n" gives two empty lines because CR LF is one line end. Under
    // SplitAtCrLf, only a CR directly before LF is dropped, so "\rx" keeps its CR.
    const Case cases[] = {
        {LineRule::TextReader, "", {""}},
        {LineRule::TextReader, "a\r\nb\n", {"a", "b"}},
        {LineRule::TextReader, "a\rb\n\nc", {"a", "b", "", "c"}},
        {LineRule::TextReader, "\r\n\r\n", {"", ""}},
        {LineRule::SplitAtLf, "", {""}},
        {LineRule::SplitAtLf, "a\r\nb\n", {"a\r", "b", ""}},
        {LineRule::SplitAtCrLf, "a\r\nb\n", {"a", "b", ""}},
        {LineRule::SplitAtCrLf, "\r\n\rx", {"", "\rx"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string_view> lines;
        ForEachLine(c.text, c.rule, [&lines](std::string_view line) { lines.push_back(line); });
        EXPECT_EQ(lines, c.lines) << static_cast<int>(c.rule) << " " << c.text;
        // CountLines must agree with the number of lines ForEachLine hands out.
        EXPECT_EQ(CountLines(c.text, c.rule), c.lines.size());
    }
}

// Saves as another user (nobody) in a child process, so that permissions apply as to an ordinary
// user; returns the error message, empty on success.
std::string SaveAs(bool asNobody, const std::string& path, const std::string& bytes, rlim_t sizeLimit)
{
    // The pipe carries the message from child to parent, since an exception cannot cross the fork.
    int channel[2];
    if (::pipe(channel) != 0)
        return "no pipe";
    // Forking keeps the user switch and the size limit in the child; the test process keeps its
    // own identity and limits.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        constexpr uid_t kNobody = 65534;
        // Supplementary groups are dropped first and the group is set before the user, because
        // after setuid the process could no longer change them. Exit status 3 marks a failed
        // switch, which the parent reports as "child failed".
        if (asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(3);
        // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of killing the
        // child.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = sizeLimit;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string message;
        try {
            SaveUserFile(path, bytes);
        } catch (const SafeFileError& e) {
            message = e.what();
        }
        // An empty message tells the parent the save succeeded.
        [[maybe_unused]] const ssize_t written = ::write(channel[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string message;
    char buffer[512];
    // The read loop ends at end of file, which comes when the child exits. That works only because
    // the parent's own copy of the write end was closed above.
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<std::size_t>(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Any exit other than status 0 is reported as "child failed", including death by a signal or a
    // failed user switch.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? message : "child failed";
}

// Saves a table of user files, each in the state that makes it that file, and checks what each holds after.
class UserFileSaveTest : public SafeFileTest
{
protected:
    struct Case
    {
        const char* label;
        std::string saved;  // the name given to the save
        bool asNobody;      // saved by an ordinary user
        // RLIM_INFINITY saves "new" with no limit; any other value saves 20000 bytes under that
        // limit, so the write fails part-way.
        rlim_t sizeLimit;   // a full disk
        const char* error;  // part of the message; empty: saved
        std::string holder; // the file that must now hold the expected text
        const char* text;
        // When set, the save must keep the file's inode and owner, as lstat shows before and
        // after.
        bool sameFile; // same inode and owner as before
    };

    void SetUp() override
    {
        SafeFileTest::SetUp();
        readOnlyDir = (root / "dir" / "ro").string();
        // "dir" is opened to everyone so that nobody can create files there. readOnlyDir is made
        // read-only only by the test that needs it.
        fs::permissions(root / "dir", fs::perms::all);
        fs::create_directory(readOnlyDir);
    }
    void TearDown() override
    {
        // Permissions are restored so that the base TearDown can remove the tree.
        fs::permissions(readOnlyDir, fs::perms::all);
        SafeFileTest::TearDown();
    }

    static std::string File(const std::string& name, const std::string& text, fs::perms mode)
    {
        Put(name, text);
        fs::permissions(name, mode);
        return name;
    }
    // lstat gives the link's own inode for a link, so a link that is replaced by a file would show
    // up as a change.
    static std::pair<ino_t, uid_t> Inode(const std::string& name)
    {
        struct stat status
        {
        };
        ::lstat(name.c_str(), &status);
        return {status.st_ino, status.st_uid};
    }
    static void Save(const std::vector<Case>& cases)
    {
        const std::string big(20000, 'n');
        for (const Case& c : cases) {
            SCOPED_TRACE(c.label);
            const auto before = Inode(c.saved);
            const std::string bytes = c.sizeLimit == RLIM_INFINITY ? "new" : big;
            const std::string message = SaveAs(c.asNobody, c.saved, bytes, c.sizeLimit);
            // An empty error string requires an empty message, that is, a successful save.
            EXPECT_TRUE(*c.error == '\0' ? message.empty() : message.find(c.error) != std::string::npos)
                << message;
            EXPECT_EQ(Get(c.holder), c.text);
            if (c.sameFile) {
                EXPECT_EQ(Inode(c.saved), before);
            }
        }
    }

    std::string readOnlyDir;
};

TEST_F(UserFileSaveTest, AUserFileKeepsWhatMakesItThatFile)
{
    // The read-only file is refused and keeps its text. The hard-linked file is rewritten in
    // place, so d2.txt shows "new". The dangling link is followed to create e-new.txt, and the
    // link itself stays.
    const std::vector<Case> cases = {
        {"read-only file", File(In("a.txt"), "old", fs::perms(0444)), false, RLIM_INFINITY, "read-only",
         In("a.txt"), "old", true},
        {"hard link", File(In("d.txt"), "old", fs::perms(0644)), false, RLIM_INFINITY, "", In("d2.txt"),
         "new", true},
        {"dangling link", In("e.lnk"), false, RLIM_INFINITY, "", In("e-new.txt"), "new", false},
    };
    // The links are created after the table is built, because building the table already creates
    // d.txt.
    fs::create_hard_link(In("d.txt"), In("d2.txt"));
    fs::create_symlink("e-new.txt", In("e.lnk"));
    Save(cases);
    EXPECT_TRUE(fs::is_symlink(In("e.lnk")));
}

TEST_F(UserFileSaveTest, AFileWithAnAccessListOrOtherAttributeKeepsIt)
{
    const std::string name = File(In("x.txt"), "old", fs::perms(0644));
    // The test is skipped where the file system rejects user extended attributes.
    if (::setxattr(name.c_str(), "user.note", "1", 1, 0) != 0)
        GTEST_SKIP() << "the file system under " << root << " holds no extended attributes";
    // The file may be replaced here: only the new text and the surviving attribute are checked.
    Save({{"file with an access list or other attribute", name, false, RLIM_INFINITY, "", name, "new",
           false}});
    EXPECT_EQ(::getxattr(name.c_str(), "user.note", nullptr, 0), 1) << "the attribute stays";
}

TEST_F(UserFileSaveTest, OwnersAndPermissionsOfOtherUsersAreKept)
{
    // chown and switching to nobody need root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: gives files to another user and saves as that user";
    const std::string other = File(In("g.txt"), "old", fs::perms(0600));
    ::chown(other.c_str(), 65534, 65534);
    // Root saves nobody's file, and the owner must stay 65534. Nobody saves in the read-only
    // directory, where no temporary can be created, so the file is written in place. Nobody saves
    // root's writable file in place so its owner stays. Under a 4096-byte limit the in-place write
    // fails and the old text is written back.
    const std::vector<Case> cases = {
        {"another user's file, saved by root", other, false, RLIM_INFINITY, "", other, "new", false},
        {"writable file in a read-only directory", File(readOnlyDir + "/b.txt", "old", fs::perms(0666)), true,
         RLIM_INFINITY, "", readOnlyDir + "/b.txt", "new", true},
        {"another user's writable file", File(In("c.txt"), "old", fs::perms(0666)), true, RLIM_INFINITY, "",
         In("c.txt"), "new", true},
        {"in-place write on a full disk", File(readOnlyDir + "/f.txt", "old", fs::perms(0666)), true, 4096,
         "written back", readOnlyDir + "/f.txt", "old", true},
    };
    // The directory is made read-only only after its files were created in it.
    fs::permissions(readOnlyDir, fs::perms(0555));
    Save(cases);
    EXPECT_EQ(Inode(other).second, 65534u) << "the owner stays";
}

} // namespace

namespace {

TEST_F(SafeFileTest, AnInPlaceSaveKeepsTheOldTextBesideUntilItIsDone)
{
    // A hard-linked file is rewritten in place; a file size limit cuts the write short.
    const auto linked = [this] {
        // Each scenario starts from a fresh directory where d.txt and d2.txt share one inode,
        // which forces an in-place save.
        fs::remove_all(root / "dir");
        fs::create_directories(root / "dir");
        Put(In("d.txt"), "old text");
        fs::create_hard_link(In("d.txt"), In("d2.txt"));
    };
    const std::string big(20000, 'n');

    linked();
    EXPECT_EQ(SaveAs(false, In("d.txt"), "new", RLIM_INFINITY), "");
    EXPECT_EQ(Get(In("d2.txt")), "new");
    // After a successful save, the "d.txt.old-" copy has been removed.
    EXPECT_EQ(Entries(), (Names{"d.txt", "d2.txt"})) << "the copy is gone after a save";

    linked();
    // The limit stops the in-place write, the 8 old bytes fit under it again, and the message
    // reports the restore.
    const std::string message = SaveAs(false, In("d.txt"), big, 4096);
    EXPECT_NE(message.find("written back"), std::string::npos) << message;
    EXPECT_EQ(Get(In("d2.txt")), "old text");
    EXPECT_EQ(Entries(), (Names{"d.txt", "d2.txt"})) << "a failed save leaves no file behind";

    // The program killed in the middle of the write (the limit's signal is not ignored here).
    linked();
    // This child keeps SIGXFSZ at its default, so it dies at the limit in the middle of the write
    // with no chance to restore or clean up.
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            SaveUserFile(In("d.txt"), big);
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child must have been killed by SIGXFSZ, not have returned from the save.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    // The file holds exactly the 4096 bytes the limit let through.
    EXPECT_EQ(Get(In("d2.txt")).size(), 4096u) << "cut short";
    Names copies = Entries();
    // Only names starting with "d.txt.old-" are kept; exactly one such copy must hold the old
    // text.
    std::erase_if(copies, [](const std::string& name) { return name.rfind("d.txt.old-", 0) != 0; });
    ASSERT_EQ(copies.size(), 1u) << ::testing::PrintToString(Entries());
    EXPECT_EQ(Get(In(copies[0])), "old text");
}

} // namespace
