#include "tarnlink/app/core/RemoteFormLogic.h"
#include "tarnlink/app/core/CaptureFile.h"
#include "tarnlink/app/core/ScreenSettings.h"
#include "tests/support/TempDirectory.h"

#include <QSettings>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

TEST(PortFromText, NumbersInRangeEmptyAndWordsGiveAPort)
{
    const std::pair<const char*, int> cases[] = {
        {"23", 23},       {"1", 1}, {"65535", 65535}, {"0080", 80},
        {" 2323 ", 2323}, {"", 23}, {"telnet", 23},   {"8o", 23},
    };
    for (const auto& [text, port] : cases)
        EXPECT_EQ(PortFromText(text), port) << text;
}

TEST(PortFromText, NumbersOutsideThePortRangeAreRefusedNotWrapped)
{
    for (const char* text : {"0", "65536", "70000", "-1", "-0023", "4294967319", "99999999999999999999"})
        EXPECT_THROW(PortFromText(text), EInputError) << text;
    try {
        PortFromText("65559");
    } catch (const EInputError& e) {
        EXPECT_STREQ(e.what(), "The port must be a number from 1 to 65535; \"65559\" is not.");
    }
}

TEST(PortKeyAccepted, DigitsAndControlKeysOnly)
{
    for (int key = 0; key < 256; ++key) {
        const bool expected = key < 32 || (key >= '0' && key <= '9') || key >= 127;
        EXPECT_EQ(PortKeyAccepted(static_cast<unsigned char>(key)), expected) << key;
    }
}

TEST(FontFitWindowSize, GrowsToEightyByTwentyFiveButNeverShrinks)
{
    // Window 700 x 500 with a terminal of 600 x 400: 100 and 100 of frame around it.
    EXPECT_EQ(FontFitWindowSize({700, 500}, {600, 400}, 80 * 9, 20).width, 720 + 100 + 4);
    EXPECT_EQ(FontFitWindowSize({700, 500}, {600, 400}, 80 * 9, 20).height, 500 + 100 + 4);
    const TSize small = FontFitWindowSize({700, 500}, {600, 400}, 80 * 5, 10);
    EXPECT_EQ(small.width, 700);
    EXPECT_EQ(small.height, 500);
}

TEST(FontStyle, TextAndParsing)
{
    EXPECT_EQ(FontStyleText({}), "");
    EXPECT_EQ(FontStyleText({true, true, false, false}), "bold,italic,");
    EXPECT_EQ(FontStyleText({true, false, true, true}), "bold,underline,strikeout");
    EXPECT_EQ(ParseFontStyle("Italic Bold"), (TFontStyles{true, true, false, false}));
    EXPECT_EQ(ParseFontStyle("STRIKEOUT;underline"), (TFontStyles{false, false, true, true}));
    EXPECT_EQ(ParseFontStyle(""), TFontStyles{});
    for (const TFontStyles styles :
         {TFontStyles{true, false, false, true}, TFontStyles{false, true, true, false}})
        EXPECT_EQ(ParseFontStyle(FontStyleText(styles)), styles);
}

TEST(HeightToSave, TheFullHeightWhileShrunk)
{
    EXPECT_EQ(HeightToSave(600, false, 500), 600);
    EXPECT_EQ(HeightToSave(80, true, 560), 560);
    EXPECT_EQ(HeightToSave(80, true, -1), 80);
}

class Settings : public ::testing::Test
{
protected:
    QString Path() const { return QString::fromStdString(dir.Path() + "Tarnlink.conf"); }
    TempDirectory dir;
};

TEST_F(Settings, SavedSettingsLoadBack)
{
    const TScreenSettings saved{false, true, "DejaVu Sans Mono", 11, {true, false, false, true}, 612, 720};
    {
        QSettings store(Path(), QSettings::IniFormat);
        SaveScreenSettings(store, saved);
    }
    QSettings store(Path(), QSettings::IniFormat);
    EXPECT_EQ(store.value("FontStyle").toString(), "bold,strikeout");
    TScreenSettings loaded;
    LoadScreenSettings(store, loaded);
    EXPECT_EQ(loaded.launchOnConnect, false);
    EXPECT_EQ(loaded.shrinkOnSvcConnect, true);
    EXPECT_EQ(loaded.fontName, "DejaVu Sans Mono");
    EXPECT_EQ(loaded.fontSize, 11);
    EXPECT_EQ(loaded.fontStyle, saved.fontStyle);
    EXPECT_EQ(loaded.appHeight, 612);
    EXPECT_EQ(loaded.appWidth, 720);
}

TEST_F(Settings, MissingValuesLeaveTheDesignAndABadOneStopsTheRest)
{
    TScreenSettings design;
    design.fontName = "Courier New";
    design.fontSize = 9;
    design.appHeight = 525;
    {
        QSettings empty(Path(), QSettings::IniFormat);
        TScreenSettings loaded = design;
        LoadScreenSettings(empty, loaded);
        EXPECT_EQ(loaded.fontName, "Courier New");
        EXPECT_TRUE(loaded.launchOnConnect);
    }
    QSettings store(Path(), QSettings::IniFormat);
    store.setValue("LaunchOnConnect", 0);
    store.setValue("FontSize", "large");
    store.setValue("AppHeight", 700);
    TScreenSettings loaded = design;
    EXPECT_THROW(LoadScreenSettings(store, loaded), ESettingsError);
    EXPECT_FALSE(loaded.launchOnConnect); // before the bad value
    EXPECT_EQ(loaded.fontSize, 9);
    EXPECT_EQ(loaded.appHeight, 525); // after it: not applied
}

TEST(CaptureFile, OverwriteAppendAndErrors)
{
    TempDirectory dir;
    const std::string path = dir.Path() + "capture.txt";
    WriteWhole(path, "old ");
    TCaptureFile capture;
    capture.Open(path, TCaptureFile::Mode::Append);
    capture.Write("more");
    EXPECT_EQ(ReadWhole(path), "old more"); // flushed at once
    capture.Open(path, TCaptureFile::Mode::Overwrite);
    capture.Write("new");
    capture.Close();
    capture.Write("after close");
    EXPECT_EQ(ReadWhole(path), "new");
    EXPECT_THROW(capture.Open(dir.Path() + "no/such/dir.txt", TCaptureFile::Mode::Overwrite),
                 std::runtime_error);
    EXPECT_FALSE(capture.IsOpen());
}

// Only a regular or new file is taken, and opening never waits (a FIFO with no reader would).
TEST(CaptureFile, AnythingButARegularFileIsRefusedAtOnce)
{
    TempDirectory dir;
    ASSERT_EQ(::mkfifo((dir.Path() + "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.Path() + "directory");
    std::filesystem::create_symlink("/dev/null", dir.Path() + "null-link");
    TCaptureFile capture;
    for (const std::string name : {"fifo", "directory", "null-link"}) {
        for (const auto mode : {TCaptureFile::Mode::Overwrite, TCaptureFile::Mode::Append}) {
            EXPECT_THROW(capture.Open(dir.Path() + name, mode), std::runtime_error) << name;
            EXPECT_FALSE(capture.IsOpen());
        }
    }
}

// A file size limit stands in for a full disk.
TEST(CaptureFile, AFailedWriteClosesTheFileAndSaysWhy)
{
    TempDirectory dir;
    TCaptureFile capture;
    capture.Open(dir.Path() + "cap.txt", TCaptureFile::Mode::Overwrite);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 8;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const std::optional<std::string> first = capture.Write("0123");
    const std::optional<std::string> failed = capture.Write("456789");
    const std::optional<std::string> after = capture.Write("x");
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(first, std::nullopt);
    ASSERT_TRUE(failed.has_value());
    EXPECT_NE(failed->find("cap.txt"), std::string::npos) << *failed;
    EXPECT_FALSE(capture.IsOpen());
    EXPECT_EQ(after, std::nullopt) << "closed: nothing more is tried";
    EXPECT_EQ(ReadWhole(dir.Path() + "cap.txt"), "01234567");
}
