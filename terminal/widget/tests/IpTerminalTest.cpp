/*
 * Drives a shown TIpTerminalEx through Qt's event loop and QTest to check the window end to end:
 * text queued from another thread, lazy painting at timer ticks, property ranges, the key path
 * from the application's handler to the emulator and the host, selection and clipboard, scroll
 * bars and scrollback, capture files, the socket control, and painted images compared with full
 * repaints. The fixture stops the window's timer, so every tick comes from a direct TimerTick
 * call. Queued input is processed only when events run on the window's thread, so each WriteString
 * is followed by Process before results are checked. Tests that attach another emulator put the
 * recording one back before their local emulator goes out of scope.
 */
#include "terminal/widget/IpTerminal.h"
#include "terminal/IpVT100EmulatorEx.h"
#include "tests/support/WholeFile.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace {

// A teletype that notes what reaches it.
struct RecordingEmulator : TIpTTYEmulator
{
    // Every byte handed to ProcessBlock, in arrival order.
    std::string processed;
    // Number of ProcessBlock calls; shows whether several writes were processed as one block.
    int blocks = 0;
    // Counts LazyPaint calls, which is how the lazy display test sees when the window painted.
    int lazyPaints = 0;
    std::vector<uint16_t> keys;
    std::string chars;

    void ProcessBlock(const uint8_t* data, size_t count) override
    {
        processed.append(reinterpret_cast<const char*>(data), count);
        ++blocks;
        // Passes on to the teletype so the screen buffer still changes and paints have something
        // to draw.
        TIpTTYEmulator::ProcessBlock(data, count);
    }
    using TIpTTYEmulator::ProcessBlock;
    bool LazyPaint(TIpTerminalCanvas& canvas) override
    {
        ++lazyPaints;
        return TIpTTYEmulator::LazyPaint(canvas);
    }
    // Records the key unchanged; the teletype's own key handling is not called, so nothing is sent
    // from here.
    void KeyDown(uint16_t& key, uint8_t) override { keys.push_back(key); }
    void KeyPress(uint8_t& ch) override { chars += static_cast<char>(ch); }
};

class Terminal : public ::testing::Test
{
protected:
    Terminal()
    {
        terminal.resize(800, 500);
        terminal.SetEmulator(&emulator);
        terminal.show();
        terminal.setFocus();
        terminal.findChild<QTimer*>()->stop(); // ticks come from the tests

        QApplication::processEvents();
    }
    // Detaches while both objects still exist; members are destroyed in reverse order, so the
    // window goes first and the emulator after it.
    ~Terminal() override { terminal.SetEmulator(nullptr); }

    void Process() { QApplication::processEvents(); }
    // Window pixel just inside a cell, relative to the view's current left column and top row so
    // it stays right after scrolling. With the view at column 1 and row 1, Cell(7, 1) is (6 *
    // CellWidth() + 2, 2).
    QPoint Cell(int32_t col, int32_t row) const
    {
        return QPoint((col - terminal.View().LeftCol()) * terminal.CellWidth() + 2,
                      (row - terminal.View().TopRow()) * terminal.CellHeight() + 2);
    }
    void Drag(QPoint from, QPoint to)
    {
        // Mouse events go to the viewport, the widget the scroll area receives them on.
        QTest::mousePress(terminal.viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(terminal.viewport(), to);
        QTest::mouseRelease(terminal.viewport(), Qt::LeftButton, {}, to);
    }

    RecordingEmulator emulator;
    TIpTerminalEx terminal;
};

} // namespace

TEST_F(Terminal, TextWrittenFromAnotherThreadArrivesOnceAndInOrder)
{
    constexpr int kPieces = 5000;
    std::string expected;
    for (int i = 0; i < kPieces; ++i)
        expected += std::to_string(i) + ";";
    // WriteString from a second thread while this thread runs the event loop.
    std::thread writer([this] {
        for (int i = 0; i < kPieces; ++i)
            terminal.WriteString(std::to_string(i) + ";");
    });
    // A queue that loses a piece never reaches the full length: the deadline turns that into a failure.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Pumps events in 10 ms slices until every byte has arrived or the deadline passes.
    while (emulator.processed.size() < expected.size() && std::chrono::steady_clock::now() < deadline)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    writer.join();
    // One more pass, so nothing posted after the last size check is left out.
    Process();
    // Each piece is distinct, so equal strings mean no piece was lost, repeated or reordered.
    EXPECT_EQ(emulator.processed, expected);
}

TEST_F(Terminal, QueuedBlocksAreProcessedTogetherAndEmptyWritesChangeNothing)
{
    // All three writes are queued before any event runs, so one ProcessInput sees "abc" and "def"
    // together as a single block, and the empty write adds nothing.
    terminal.WriteString("abc");
    terminal.WriteString("");
    terminal.WriteString("def");
    Process();
    EXPECT_EQ(emulator.processed, "abcdef");
    EXPECT_EQ(emulator.blocks, 1);
}

TEST_F(Terminal, LazyDisplayPaintsAtTheTicks)
{
    struct Case
    {
        size_t bytes;
        int ticksUntilPainted;
    };
    // Counts expected under the default delays of 200 bytes and 100 ms: 50 bytes stay under the
    // byte delay and are painted one tick later than 300 bytes, which exceed it.
    for (Case c : {Case{50, 2}, Case{300, 1}}) {
        SCOPED_TRACE(c.bytes);
        terminal.TimerTick(); // nothing changed: the counters just grow
        terminal.WriteString(std::string(c.bytes, 'x'));
        Process();
        terminal.TimerTick(); // a change after a quiet spell goes at once
        int before = emulator.lazyPaints;
        terminal.WriteString(std::string(c.bytes, 'y'));
        Process();
        int ticks = 0;
        // At most five ticks, so a window that never paints fails the count instead of looping
        // forever.
        while (emulator.lazyPaints == before && ticks < 5) {
            terminal.TimerTick();
            ++ticks;
        }
        EXPECT_EQ(ticks, c.ticksUntilPainted);
    }

    // Without lazy display each processed write paints once, at once.
    terminal.SetUseLazyDisplay(false);
    int before = emulator.lazyPaints;
    terminal.WriteString("z");
    Process();
    EXPECT_EQ(emulator.lazyPaints, before + 1);
}

TEST_F(Terminal, PropertiesKeepTheirRanges)
{
    // A blink time under 250 is raised to 250, but a negative one becomes 0, the value that stops
    // blinking.
    terminal.SetBlinkTime(100);
    EXPECT_EQ(terminal.BlinkTime(), 250);
    terminal.SetBlinkTime(-5);
    EXPECT_EQ(terminal.BlinkTime(), 0);
    // Both out-of-range delays leave the defaults of 200 and 100 in place.
    terminal.SetLazyByteDelay(2000);
    terminal.SetLazyTimeDelay(0);
    EXPECT_EQ(terminal.LazyByteDelay(), 200);
    EXPECT_EQ(terminal.LazyTimeDelay(), 100);
    std::string size;
    terminal.SetColumns(300);
    // Columns then rows as two big-endian bytes each: 300 columns give 0x01 0x2C, 24 rows give
    // 0x00 0x18.
    terminal.AppendWindowSize(size);
    EXPECT_EQ(size, std::string("\x01\x2C\x00\x18", 4));
}

TEST_F(Terminal, KeysGoToTheApplicationThenTheKeyTableThenTheCharacter)
{
    std::vector<uint16_t> keyDowns;
    std::string keyPresses;
    // Notes every non-modifier key the handler sees and takes F6 for itself by setting key to 0.
    terminal.OnKeyDown = [&](TIpCustomTerminal&, uint16_t& key, uint8_t) {
        if (!IsModifierKey(key))
            keyDowns.push_back(key);
        if (key == 0x75) // F6: the application's own
            key = 0;
    };
    terminal.OnKeyPress = [&](TIpCustomTerminal&, uint8_t& ch) { keyPresses += static_cast<char>(ch); };
    // Keypad Home: the handler sees 0x24 while the emulator's key table gets 0x67.
    QTest::keyClick(&terminal, Qt::Key_Home, Qt::KeypadModifier);
    QTest::keyClick(&terminal, Qt::Key_C, Qt::ControlModifier); // no selection: an ordinary key
    QTest::keyClick(&terminal, Qt::Key_Tab); // the terminal wants all keys: Tab does not move the focus
    QTest::keyClick(&terminal, Qt::Key_F5);
    QTest::keyClick(&terminal, Qt::Key_F6);
    // All five keys reach the application's handler first, F6 included.
    EXPECT_EQ(keyDowns, (std::vector<uint16_t>{0x24, 0x43, 0x09, 0x74, 0x75}));
    // Only keys that type no character reach the key table, and those the application took do not.
    EXPECT_EQ(emulator.keys, (std::vector<uint16_t>{0x67, 0x74}));
    // Ctrl+C and Tab type characters, so they go to OnKeyPress and then to the emulator's
    // KeyPress; Home, F5 and F6 type none.
    EXPECT_EQ(keyPresses, "\x03\t");
    EXPECT_EQ(emulator.chars, "\x03\t");
    // Tab went to the terminal instead of moving the focus, since the window wants all keys by
    // default.
    EXPECT_TRUE(terminal.hasFocus());
}

namespace {

// The host as the terminal reaches it: typed characters and whole writes, in order.
struct HostRecorder : TIpHostLink
{
    std::string sent;
    std::vector<std::string> writes;
    void Write(std::string_view bytes) override
    {
        sent += bytes;
        // One entry per call, and WriteChar entries are tagged "char", so a test can tell a whole
        // write from typed characters.
        writes.emplace_back(bytes);
    }
    void WriteChar(uint8_t ch) override
    {
        sent += static_cast<char>(ch);
        writes.emplace_back("char " + std::string(1, static_cast<char>(ch)));
    }
};

} // namespace

TEST_F(Terminal, VT100KeysAndAnswersTakeOnePathToTheHost)
{
    HostRecorder host;
    TIpVT100EmulatorEx vt;
    // The VT100 emulator answers the host through the same link set on the next line.
    terminal.SetEmulator(&vt);
    terminal.SetHostLink(&host);
    // Clears the record, runs the action, processes events and returns the writes that action
    // alone caused.
    auto typed = [&](auto&& type) {
        host.writes.clear();
        type();
        Process();
        return host.writes;
    };
    using Writes = std::vector<std::string>;
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
        return typed([&] { QTest::keyClick(&terminal, k, modifiers); });
    };
    const auto host_sends = [&](const char* bytes) { return typed([&] { terminal.WriteString(bytes); }); };
    EXPECT_EQ(key(Qt::Key_Up), Writes{"\033[A"}); // one write: the sequence arrives whole
    EXPECT_EQ(key(Qt::Key_F1), Writes{"\033OP"});
    EXPECT_EQ(key(Qt::Key_Home), Writes{}); // no VT100 key: nothing
    EXPECT_EQ(key(Qt::Key_A), Writes{"char a"});
    EXPECT_EQ(key(Qt::Key_Backspace), Writes{"char \b"}); // a character: not the table's DEL
    EXPECT_EQ(key(Qt::Key_7, Qt::KeypadModifier), Writes{"char 7"});
    // Cursor-key application mode and application keypad on; the host's sequences themselves cause
    // no writes.
    EXPECT_EQ(host_sends("\033[?1h\033="), Writes{});
    EXPECT_EQ(key(Qt::Key_Up), Writes{"\033OA"});
    EXPECT_EQ(key(Qt::Key_7, Qt::KeypadModifier), Writes{"\033Ow"}); // application keypad
    EXPECT_EQ(key(Qt::Key_Enter, Qt::KeypadModifier), Writes{"\033OM"});
    EXPECT_EQ(key(Qt::Key_Return), Writes{"char \r"});

    // Answers go by the same link, not as typing.
    EXPECT_EQ(host_sends("\033[3;5H\033[6n\033[c\005"), (Writes{"\033[3;5R", "\033[?1;0c", "VT100term"}));

    // A key the application maps sends its text and nothing else.
    terminal.OnKeyDown = [&](TIpCustomTerminal& sender, uint16_t& k, uint8_t) {
        if (k == 0x26) {
            // SendText goes to the host as it is, and k = 0 keeps the key from the emulator.
            sender.SendText("mapped");
            k = 0;
        }
    };
    EXPECT_EQ(key(Qt::Key_Up), Writes{"mapped"});

    // After ESC [ ? 8 l a held key sends once.
    host_sends("\033[?8l");
    // A key event built with autorep true, a repeat of a held key, which is not sent once
    // auto-repeat is off.
    EXPECT_EQ(typed([&] {
                  QKeyEvent held(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b", true);
                  QApplication::sendEvent(&terminal, &held);
              }),
              Writes{});
    terminal.OnKeyDown = nullptr;
    terminal.SetHostLink(nullptr);
    EXPECT_EQ(key(Qt::Key_Up), Writes{}); // no host: nowhere to go
    // Back to the fixture's emulator before vt, a local, is destroyed.
    terminal.SetEmulator(&emulator);
}

TEST_F(Terminal, CopyTakesTheSelectedTextWithoutTheScreensBlanks)
{
    terminal.SetUseLazyDisplay(false);
    terminal.WriteString("first line\r\nsecond line\r\nthird");
    Process();
    std::vector<uint16_t> keyDowns;
    terminal.OnKeyDown = [&](TIpCustomTerminal&, uint16_t& key, uint8_t) {
        if (!IsModifierKey(key))
            keyDowns.push_back(key);
    };

    // From column 7 of row 1 to column 6 of row 2, covering "line" and "second".
    Drag(Cell(7, 1), Cell(6, 2));
    ASSERT_TRUE(terminal.HasSelection());
    QApplication::clipboard()->clear();
    QTest::keyClick(&terminal, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier); // not a copy
    EXPECT_EQ(QApplication::clipboard()->text(), "");
    // Plain Ctrl+C with a selection copies and is not passed to OnKeyDown.
    QTest::keyClick(&terminal, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "line\r\nsecond");
    EXPECT_EQ(keyDowns.size(), 1u); // only the Ctrl+Shift+C went on
    // Copying leaves the selection in place.
    EXPECT_TRUE(terminal.HasSelection());

    // Pasted back, neither a word nor the last of three rows comes with blanks or a line end.
    const struct
    {
        QPoint from, to;
        QString copied;
    } copies[] = {
        {Cell(1, 2), Cell(6, 2), "second"},
        {Cell(7, 1), Cell(20, 3), "line\r\nsecond line\r\nthird"},
        {Cell(7, 1), Cell(20, 4), "line\r\nsecond line\r\nthird\r\n"}, // the last row is blank
    };
    // Trailing blanks of each row are cut, and the last row gets no CR LF unless the selection
    // reaches a blank row below it, as in the third case.
    for (const auto& copy : copies) {
        Drag(copy.from, copy.to);
        QTest::keyClick(&terminal, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), copy.copied);
    }

    // Esc while dragging cancels the selection and goes nowhere.
    QTest::mousePress(terminal.viewport(), Qt::LeftButton, {}, Cell(1, 1));
    QTest::mouseMove(terminal.viewport(), Cell(4, 1));
    // Esc during a drag is not passed to OnKeyDown either: keyDowns stays at one.
    QTest::keyClick(&terminal, Qt::Key_Escape);
    QTest::mouseRelease(terminal.viewport(), Qt::LeftButton, {}, Cell(4, 1));
    EXPECT_FALSE(terminal.HasSelection());
    EXPECT_EQ(keyDowns.size(), 1u);
}

TEST_F(Terminal, ADragEndsWhenTheWindowLosesTheMouse)
{
    terminal.SetUseLazyDisplay(false);
    for (int i = 0; i < 40; ++i)
        terminal.WriteString("line " + std::to_string(i) + "\r\n");
    Process();
    const struct
    {
        const char* how;
        std::function<void()> lose, restore;
    } losses[] = {
        {"disabled", [&] { terminal.setEnabled(false); }, [&] { terminal.setEnabled(true); }},
        {"hidden", [&] { terminal.hide(); }, [&] { terminal.show(); }},
        {"grab lost",
         [&] {
             QEvent ungrab(QEvent::UngrabMouse);
             QApplication::sendEvent(terminal.viewport(), &ungrab);
         },
         [] {}},
    };
    for (const auto& loss : losses) {
        SCOPED_TRACE(loss.how);
        QTest::mousePress(terminal.viewport(), Qt::LeftButton, {}, Cell(3, 5));
        // With the pointer above the window, the tick extends the drag, making a selection.
        QTest::mouseMove(terminal.viewport(), QPoint(Cell(3, 5).x(), -20)); // above the window
        terminal.TimerTick();
        ASSERT_TRUE(terminal.HasSelection());
        const int32_t top = terminal.View().TopRow();
        // Each way of losing the mouse must end the drag as Esc does.
        loss.lose();
        // As after Esc: no selection, and the ticks neither scroll nor select any more.
        EXPECT_FALSE(terminal.HasSelection());
        for (int i = 0; i < 5; ++i)
            terminal.TimerTick();
        EXPECT_EQ(terminal.View().TopRow(), top);
        EXPECT_FALSE(terminal.HasSelection());
        EXPECT_FALSE(terminal.View().Selecting());
        loss.restore();
        // Releases the button so the next case starts with no drag pending.
        QTest::mouseRelease(terminal.viewport(), Qt::LeftButton, {}, Cell(3, 5));
    }
}

TEST_F(Terminal, AnEmulatorTakingTheTerminalPairsThemBothWays)
{
    TIpVT100EmulatorEx vt;
    // Pairing from the emulator's side: the terminal takes vt as its emulator and lets the
    // recording one go.
    vt.SetTerminal(&terminal);
    EXPECT_EQ(terminal.Emulator(), &vt);
    EXPECT_EQ(emulator.Terminal(), nullptr); // the one before let go
    terminal.WriteString("\033[2;3Hx");
    Process();
    // Column 4 after ESC [ 2 ; 3 H and one character shows vt processed the terminal's text.
    EXPECT_EQ(vt.Buffer().CursorCol(), 4); // the terminal's text goes to it

    TIpTerminalEx other;
    vt.SetTerminal(&other); // moved: the first terminal is back on its own teletype
    EXPECT_EQ(other.Emulator(), &vt);
    EXPECT_EQ(terminal.Emulator(), nullptr);
    vt.SetTerminal(nullptr);
    EXPECT_EQ(other.Emulator(), nullptr);

    terminal.SetEmulator(&vt); // and from the terminal's side, as before
    EXPECT_EQ(vt.Terminal(), &terminal);
    terminal.SetEmulator(&emulator);
    EXPECT_EQ(vt.Terminal(), nullptr);
}

TEST_F(Terminal, SelectionIsDroppedWhenTheHostNarrowsTheScreen)
{
    TIpVT100EmulatorEx vt;
    terminal.SetEmulator(&vt);
    terminal.resize(1400, 500);
    // ESC [ ? 3 h switches to 132 columns, then text is written from column 100, in view in the
    // wide window.
    terminal.WriteString("\033[?3h\033[1;100Habcdefgh");
    Process();
    Drag(Cell(100, 1), Cell(107, 1));
    ASSERT_TRUE(terminal.HasSelection());
    // Back to 80 columns: the selected cells are gone, and the selection with them.
    terminal.WriteString("\033[?3l");
    Process();
    EXPECT_FALSE(terminal.HasSelection());
    terminal.ClearSelection(); // nothing left to touch
    terminal.SetEmulator(&emulator);
}

TEST_F(Terminal, SmartClickReportsTheDigitsUnderTheClick)
{
    std::vector<std::string> reported;
    terminal.SetSmartMouseClicks(true);
    terminal.OnSmartMouseClick = [&](TIpTerminalEx&, Qt::MouseButton, uint8_t, const std::string& text) {
        reported.push_back(text);
    };
    terminal.WriteString("go 4711 now");
    Process();
    // Column 5 falls on "4711"; column 8 is the blank after it and reports an empty string.
    QTest::mouseClick(terminal.viewport(), Qt::LeftButton, {}, Cell(5, 1));
    QTest::mouseClick(terminal.viewport(), Qt::LeftButton, {}, Cell(8, 1));
    EXPECT_EQ(reported, (std::vector<std::string>{"4711", ""}));
}

TEST_F(Terminal, ScrollBarsReachTheScrollbackRows)
{
    terminal.SetRows(25);
    terminal.SetScrollbackRows(1000);
    Process();
    QScrollBar* bar = terminal.verticalScrollBar();
    EXPECT_EQ(terminal.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The bar's minimum is 25 minus the 1000 scrollback rows; a page is the 25 screen rows.
    EXPECT_EQ(bar->minimum(), -975);
    EXPECT_EQ(bar->pageStep(), 25);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    // One step up gives value -1 and top row 0: the top row is the bar value plus one.
    EXPECT_EQ(terminal.View().TopRow(), 0);
    EXPECT_EQ(bar->value(), -1);

    terminal.resize(300, 200); // now the screen does not fit: the bar covers the screen rows
    Process();
    terminal.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    // The narrow window cannot show all columns, so the horizontal bar is forced on.
    EXPECT_EQ(terminal.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(Terminal, CaptureWritesWhatArrivesAndFailsCleanly)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "terminal-capture-test";
    std::filesystem::create_directories(dir);
    const std::string first = (dir / "first.cap").string(), second = (dir / "second.cap").string();
    terminal.SetCaptureFile(first);
    terminal.SetCapture(cmOn);
    terminal.WriteString("\033[1mone");
    Process();
    terminal.SetCapture(cmAppend); // already on: the same file goes on
    // A new name while capture is on moves the capture there: "two" ends up only in the second
    // file.
    terminal.SetCaptureFile(second);
    terminal.WriteString("two");
    Process();
    terminal.SetCapture(cmOff);
    // Capture keeps the raw bytes, escape sequences included.
    EXPECT_EQ(ReadWhole(first), "\033[1mone");
    EXPECT_EQ(ReadWhole(second), "two");
    // Append mode opens the existing file without emptying it.
    terminal.SetCapture(cmAppend);
    terminal.WriteString("three");
    Process();
    terminal.SetCapture(cmOff);
    EXPECT_EQ(ReadWhole(second), "twothree");

    terminal.SetCaptureFile((dir / "missing" / "x.cap").string());
    // A path that cannot be opened throws, and Capture() stays off.
    EXPECT_THROW(terminal.SetCapture(cmOn), EIpBaseException);
    EXPECT_EQ(terminal.Capture(), cmOff);
    std::filesystem::remove_all(dir);
}

TEST_F(Terminal, LazyPaintingLeavesTheSameImageAsAFullRepaint)
{
    TIpVT100EmulatorEx vt;
    terminal.SetEmulator(&vt);
    terminal.SetUseLazyDisplay(false);
    const char* pieces[] = {
        "\033[2J\033[H\033[1;31mred \033[0;44mblue back\033[0m plain\r\n",
        "\033#6wide line\r\n\033#3tall\r\n\033#4tall\r\n",
        "\033(0lqqk\033(B box \033[7mreverse\033[0m\r\n",
        "\033[3;3Hxy\033[1;8H\033[4mover\033[0m",
        "\033[10;1H\033[5mblink\033[0m\033[2;1H\033#5",
    };
    for (const char* piece : pieces) {
        SCOPED_TRACE(piece);
        terminal.WriteString(piece);
        Process();
        QImage lazy = terminal.Image();
        terminal.viewport()->update();
        terminal.resize(terminal.size() + QSize(1, 0)); // forces a full repaint
        terminal.resize(terminal.size() - QSize(1, 0));
        Process();
        // The image built from changes alone must equal what a full repaint draws.
        EXPECT_TRUE(lazy == terminal.Image());
    }
    terminal.SetEmulator(&emulator);
}

namespace {

// A socket control with one socket, 7, that notes what the window asks of it.
struct FakeSockControl : TIpSockControlLink
{
    std::vector<std::string> calls;
    TIpSockTerminal* master = nullptr;
    std::string written;

    // Notes the call and returns 0 through a comma expression.
    int32_t RegisterTerminal(TIpSockTerminal*) override { return calls.push_back("register"), 0; }
    void UnregisterTerminal(TIpSockTerminal*) override { calls.push_back("unregister"); }
    bool AttachTerminalWindow(int32_t socket, TIpSockTerminal*) override
    {
        calls.push_back("attach " + std::to_string(socket));
        // Only socket 7 accepts a window.
        return socket == 7;
    }
    void DetachTerminalWindow(int32_t socket, TIpSockTerminal*) override
    {
        calls.push_back("detach " + std::to_string(socket));
    }
    TIpSockTerminal* GetMasterTerminal(int32_t socket) override { return socket == 7 ? master : nullptr; }
    // One field holds the master for every socket; GetMasterTerminal reports it only for 7.
    void SetMasterTerminal(int32_t, TIpSockTerminal* terminal) override { master = terminal; }
    void WriteBuffer(int32_t, const void* data, size_t count, uint8_t) override
    {
        written.append(static_cast<const char*>(data), count);
    }
    void WriteText(int32_t, std::string_view text, uint8_t) override { written += text; }
    void NotifyWindowSize(int32_t socket) override { calls.push_back("size " + std::to_string(socket)); }
};

} // namespace

TEST_F(Terminal, SocketControlGetsTypedKeysAndAnswersWhileThisIsTheMasterTerminal)
{
    FakeSockControl control;
    TIpVT100EmulatorEx vt;
    terminal.SetEmulator(&vt);
    terminal.SetSockControl(&control);
    // The window tries to attach to socket 9, which fails, so it keeps no id.
    terminal.PostSocketNotice(9, 1, 1); // a socket the control does not know
    Process();
    EXPECT_EQ(terminal.TerminalId(), -1);
    terminal.PostSocketNotice(7, 1, 1);
    Process();
    EXPECT_EQ(terminal.TerminalId(), 7);
    // Attached to 7, the window is also its master terminal.
    EXPECT_TRUE(terminal.IsMasterTerminal());

    QTest::keyClick(&terminal, Qt::Key_Up);
    terminal.PostSocketData("\033[6n"); // a cursor position request
    Process();
    // The typed Up and the cursor report both reach the control, in the order they happened.
    EXPECT_EQ(control.written, "\033[A\033[1;1R");

    // Resizing while attached notifies the control: the "size 7" in the call log.
    terminal.SetRows(30);
    // Going inactive gives up the master role and detaches from 7.
    terminal.SetActive(false);
    EXPECT_EQ(control.master, nullptr);
    terminal.PostSocketNotice(7, 2, 0);
    Process();
    EXPECT_EQ(terminal.TerminalId(), -1);
    terminal.SetSockControl(nullptr);
    // The whole exchange in order: registered when the control was set, unregistered when it was
    // removed.
    EXPECT_EQ(control.calls, (std::vector<std::string>{"register", "attach 9", "attach 7", "size 7",
                                                       "detach 7", "unregister"}));
    terminal.SetEmulator(&emulator);
}

TEST_F(Terminal, TypingBringsAScrolledBackViewToTheScreen)
{
    FakeSockControl control;
    TIpVT100EmulatorEx vt;
    terminal.SetEmulator(&vt);
    terminal.SetSockControl(&control);
    // The id set directly instead of through a notice.
    terminal.SetTerminalId(7);
    terminal.SetRows(25);
    terminal.SetScrollbackRows(1000);
    for (int i = 0; i < 60; ++i)
        terminal.WriteString("line " + std::to_string(i) + "\r\n");
    Process();
    QScrollBar* bar = terminal.verticalScrollBar();
    // One page back into scrollback.
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    const int32_t back = terminal.View().TopRow();
    ASSERT_LT(back, 1);

    QTest::keyClick(&terminal, Qt::Key_Home); // the VT100 has no such key: nothing is sent
    EXPECT_EQ(control.written, "");
    EXPECT_EQ(terminal.View().TopRow(), back);
    terminal.PostSocketData("\033[6n"); // answering the host is no typing
    Process();
    EXPECT_EQ(terminal.View().TopRow(), back);

    QTest::keyClick(&terminal, Qt::Key_Up);
    // The answer first, then Up; typing brings the view back to the screen: top row 1, bar value
    // 0.
    EXPECT_EQ(control.written, "\033[25;1R\033[A");
    EXPECT_EQ(terminal.View().TopRow(), 1);
    EXPECT_EQ(bar->value(), 0);
    terminal.SetSockControl(nullptr);
    terminal.SetEmulator(&emulator);
}

TEST_F(Terminal, BytesThatFailedAreNotProcessedAgain)
{
    struct FailingOnce : RecordingEmulator
    {
        bool failed = false;
        // The first block throws; the window must drop those bytes, so the next block holds only
        // "second".
        void ProcessBlock(const uint8_t* data, size_t count) override
        {
            if (!failed) {
                failed = true;
                throw EIpBaseException("broken block");
            }
            RecordingEmulator::ProcessBlock(data, count);
        }
        using RecordingEmulator::ProcessBlock;
    };
    FailingOnce failing;
    terminal.SetEmulator(&failing);
    terminal.WriteString("first");
    Process();
    terminal.WriteString("second");
    Process();
    EXPECT_EQ(failing.processed, "second");
    terminal.SetEmulator(&emulator);
}

TEST_F(Terminal, BlinkingCellsGoAndComeBackWithTheTimer)
{
    TIpVT100EmulatorEx vt;
    terminal.SetEmulator(&vt);
    terminal.SetUseLazyDisplay(false);
    terminal.WriteString("\033[5mblink\033[0m still");
    Process();
    const QImage shown = terminal.Image();
    auto ticks = [&](int count) {
        for (int i = 0; i < count; ++i)
            terminal.TimerTick();
        return terminal.Image();
    };
    EXPECT_FALSE(ticks(6) == shown); // 600 ms: past the 500 ms blink time
    // Twelve ticks in all: the blinking cells are shown again.
    EXPECT_TRUE(ticks(6) == shown);
    // Blink time 0 stops blinking, so the image stays as it was.
    terminal.SetBlinkTime(0);
    EXPECT_TRUE(ticks(12) == shown);
    terminal.SetEmulator(&emulator);
}

TEST_F(Terminal, ScrollbackInViewFollowsNewLines)
{
    TIpVT100EmulatorEx vt;
    terminal.SetEmulator(&vt);
    terminal.SetUseLazyDisplay(false);
    for (int i = 0; i < 40; ++i)
        terminal.WriteString("line " + std::to_string(i) + "\r\n");
    Process();
    terminal.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    ASSERT_LT(terminal.View().TopRow(), 1);
    terminal.Image(); // the scrolled view drawn
    terminal.WriteString("one more\r\ntwo more\r\n");
    Process();
    QImage followed = terminal.Image();
    terminal.resize(terminal.size() + QSize(1, 0)); // a full repaint to compare with
    terminal.resize(terminal.size() - QSize(1, 0));
    Process();
    // New lines while scrolled back: the incrementally painted view must match a full repaint of
    // the same view.
    EXPECT_TRUE(followed == terminal.Image());
    terminal.SetEmulator(&emulator);
}

TEST_F(Terminal, AWindowThatHasPaintedNoChangesDrawsItsCellsAsTheBackImageHoldsThem)
{
    // Output the window has not painted as changes: a paint draws the cells straight onto the window.
    TIpVT100EmulatorEx vt;
    terminal.SetEmulator(&vt);
    // No caret, which Image() leaves out and a grab would otherwise draw.
    terminal.SetCursorType(ctNone);
    // Called on the emulator directly, not through WriteString, so the window has painted none of
    // it as changes.
    vt.ProcessBlock("\033[1;31mred \033[0;44mblue back\033[0m plain\r\n\033#6wide line\r\n\033#3tall\r\n"
                    "\033#4tall\r\n\033(0lqqk\033(B box \033[7mreverse\033[0m \033[4mover\033[0m");
    // The viewport painted as the window shows it; it must equal the backing image.
    const QImage drawn = terminal.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(drawn == terminal.Image());
    terminal.SetEmulator(&emulator);
}
