// The terminal window: a Qt scroll area that shows an emulator's screen buffer. Received text goes
// into a thread-safe input queue and is processed on the window's thread; the emulator paints into
// a backing image (on input, on the 100 ms timer, or for damaged parts), and the paint event copies
// that image to the screen and draws the caret. Keys, mouse selection, scroll bars, capture file.
#pragma once

#include "terminal/IpInputQueue.h"
#include "terminal/IpTermEmulator.h"
#include "terminal/IpTermView.h"
#include "terminal/IpUtils.h"
#include "terminal/sock/IpSockLink.h"
#include "terminal/widget/IpQtCanvas.h"
#include "terminal/widget/IpQtKeys.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QImage>
#include <QRegion>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

enum TIpCaptureMode
{
    cmOff,
    cmOn,
    cmAppend,
};

enum TIpCursorType
{
    ctNone,
    ctUnderline,
    ctBlock,
};

enum TIpBorderStyle
{
    bsNone,
    bsSingle,
};

// The private message that makes the window process its queued input.
constexpr int kIpProcessInputMessage = 0x12A1;

class TIpCustomTerminal : public QAbstractScrollArea,
                          public TIpBaseWinControl,
                          public TIpTerminalSite,
                          public TIpSockTerminal
{
    Q_OBJECT

public:
    // The application's key handlers (the window's OnKeyDown and OnKeyPress). OnKeyDown sees every
    // key first, as a virtual-key code with Shift/Alt/Ctrl bits: a key map sends the key's own text
    // with SendText and sets key to 0, which ends the key there. OnKeyPress sees the character the
    // key types before the emulator sends it; setting ch to 0 keeps it back.
    using TKeyDownEvent = std::function<void(TIpCustomTerminal& sender, uint16_t& key, uint8_t shift)>;
    using TKeyPressEvent = std::function<void(TIpCustomTerminal& sender, uint8_t& ch)>;
    using TCursorMovedEvent = std::function<void(TIpCustomTerminal& sender, int32_t row, int32_t col)>;
    // Mouse buttons as Qt gives them; x and y in window pixels.
    using TMouseEvent =
        std::function<void(TIpCustomTerminal& sender, Qt::MouseButton button, uint8_t shift, int x, int y)>;

    explicit TIpCustomTerminal(QWidget* parent = nullptr);
    ~TIpCustomTerminal() override;

    // ---- text from the host; WriteString may be called from any thread ----
    void WriteString(std::string_view bytes);

    // ---- the host: typed bytes and the emulator's answers go to the socket control when one is
    // attached, else to this link (nullptr: nowhere). The link must outlive its use here. ----
    void SetHostLink(TIpHostLink* link) { hostLink_ = link; }
    // Text typed on the user's behalf (a mapped key): to the host as it is.
    void SendText(std::string_view bytes);

    // ---- the emulator; nullptr brings back the built-in teletype ----
    TIpTerminalEmulator* Emulator() const { return attached_; }
    void SetEmulator(TIpTerminalEmulator* emulator);
    TIpTerminalEmulator& CurrentEmulator() const { return *current_; }

    // ---- properties ----
    bool Active() const { return active_; }
    // With a socket control and a terminal id: on attaches the window to that socket, off detaches it.
    void SetActive(bool on);
    int32_t BlinkTime() const { return blinkTime_; }
    void SetBlinkTime(int32_t ms);
    void SetBorderStyle(TIpBorderStyle style);
    TIpCaptureMode Capture() const { return capture_; }
    // Throws EIpBaseException when the file cannot be opened; capture then stays off.
    void SetCapture(TIpCaptureMode mode);
    const std::string& CaptureFile() const { return captureFile_; }
    void SetCaptureFile(const std::string& name);
    int32_t Columns() const { return current_->Buffer().ColCount(); }
    void SetColumns(int32_t columns);
    int32_t Rows() const { return current_->Buffer().RowCount(); }
    void SetRows(int32_t rows);
    void SetScrollbackRows(int32_t rows);
    bool Scrollback() const { return view_.Scrollback(); }
    void SetScrollback(bool on);
    void SetCursorType(TIpCursorType type);
    void SetHalfDuplex(bool on) { halfDuplex_ = on; }
    int32_t LazyByteDelay() const { return lazyByteDelay_; }
    void SetLazyByteDelay(int32_t bytes);
    int32_t LazyTimeDelay() const { return lazyTimeDelay_; }
    void SetLazyTimeDelay(int32_t ms);
    void SetUseLazyDisplay(bool on) { useLazyDisplay_ = on; }
    void SetWantAllKeys(bool on) { wantAllKeys_ = on; }
    void SetFreezeScrollBack(bool on) { freezeScrollBack_ = on; }
    // The window's background and text colours ($00BBGGRR) and its font (the cell size comes from it;
    // a monospace font stands in where the family is not installed).
    TIpColor Color() const { return color_; }
    void SetColor(TIpColor color);
    TIpColor FontColor() const { return fontColor_; }
    void SetFontColor(TIpColor color);
    void SetTerminalFont(const QFont& font);

    TKeyDownEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TCursorMovedEvent OnCursorMoved;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;

    // ---- selection and clipboard ----
    bool HasSelection() const { return view_.HasSelection(); }
    TIpRect SelectionRect() const { return view_.SelectionRect(); }
    // The selected text, each row followed by CR LF, onto the clipboard; nothing without a selection.
    void CopyToClipboard();
    void ClearSelection();
    // Cancels a selection in progress (the window lost the mouse).
    void CancelMode();

    // ---- geometry, for the application and for tests ----
    int32_t CellWidth() const { return view_.CellWidth(); }
    int32_t CellHeight() const { return view_.CellHeight(); }
    const TIpTermView& View() const { return view_; }
    // ---- socket control: none in the connection program, where everything here stays dormant ----
    TIpSockControlLink* SockControl() const { return sockControl_; }
    void SetSockControl(TIpSockControlLink* control);
    // The socket this window shows; -1 for none.
    int32_t TerminalId() const { return terminalId_; }
    void SetTerminalId(int32_t id);
    bool IsMasterTerminal() const;

    // ---- TIpSockTerminal ----
    void AppendWindowSize(std::string& bytes) const override;
    void PostSocketNotice(int32_t socket, int32_t code, int32_t state) override;
    void PostSocketData(std::string bytes) override;
    void SockControlRemoved() override;
    // Lets the emulator draw the cells under the canvas's clip rectangle.
    void PaintTo(TIpTerminalCanvas& canvas);
    // The backing image after pending damage was drawn into it (what the window shows, less the caret).
    QImage Image();
    // The 100 ms tick, callable directly so tests need not wait.
    void TimerTick();

    // ---- TIpTerminalSite ----
    bool HalfDuplex() const override { return halfDuplex_; }
    TIpHostLink* HostLink() override;
    TIpHostLink* ReplyLink() override;
    void SetColumns(TIpTerminalBuffer& buffer, int32_t columns) override;
    void InvalidateRow(int32_t row) override { RepaintRow(row); }
    TIpPaintView PaintView() const override { return view_.PaintView(fontColor_, color_); }
    void CursorMoved(TIpTerminalBuffer& sender, int32_t row, int32_t col) override;
    void EmulatorAttached(TIpTerminalEmulator& emulator) override;
    void EmulatorRemoved(TIpTerminalEmulator& emulator) override;

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Bell : TIpBell
    {
        void Beep() override;
    };
    // Typed bytes and answers to the host, through the socket control.
    struct SocketLink : TIpHostLink
    {
        explicit SocketLink(TIpCustomTerminal& terminal) : owner(terminal) {}
        void Write(std::string_view bytes) override;
        TIpCustomTerminal& owner;
    };
    // Typed bytes: the user wants to see where they go, so the view comes back to the screen first.
    struct TypedLink : TIpHostLink
    {
        explicit TypedLink(TIpCustomTerminal& terminal) : owner(terminal) {}
        void Write(std::string_view bytes) override;
        void WriteChar(uint8_t ch) override;
        TIpCustomTerminal& owner;
    };
    // The one connection the host is reached by; nullptr while there is none.
    TIpHostLink* Output();
    // One key: the application's handler (the key map), the emulator's key table, the character.
    void TypeKey(const TIpKeyStroke& stroke);

    void ProcessInput();
    void ComputeCellSize();
    void UpdateLayout();
    void UpdateScrollBars();
    void ScrollBarAction(Qt::Orientation orientation, int action);
    // Paints what changed since the last paint into the backing image.
    void PaintChanges();
    void PaintBlinkingCells();
    void RepaintAll();
    void RepaintRow(int32_t row);
    // The backing image, made when the window first paints changes or typed text into it: a window
    // that has shown nothing but full paints of its screen draws straight onto itself, one
    // screen-sized image fewer (a megabyte for a program waiting for its first connection).
    void KeepImage();
    // A backing image the size of the viewport, in the window colour.
    QImage BlankImage() const;
    // Draws the damaged parts of the backing image.
    void FlushDamage();
    // Margins in the window colour, cells by the emulator.
    void PaintRegion(QPainter& painter, const QRegion& region);
    QRect CaretRect() const;
    void UpdateCaret();
    void CloseCapture();
    void ViewMoved();
    // The selection ends with the drag when the window can no longer follow the mouse.
    void MouseLost();
    void AttachToSocket();
    void DetachFromSocket();
    void HandleSocketNotice(int32_t socket, int32_t code, int32_t state);
    void NotifySize();

    std::unique_ptr<TIpTTYEmulator> defaultEmulator_;
    TIpTerminalEmulator* current_ = nullptr;
    TIpTerminalEmulator* attached_ = nullptr;
    TIpTermView view_;
    TIpInputQueue input_;
    // The address ThreadSanitizer is told a posted event goes through. Not the queue's: its mutex
    // lives there, and an unlock would overwrite what a writer handed over meanwhile.
    char handOver_ = 0;
    std::string block_;  // the block being processed, kept to reuse its storage
    QTimer timer_{this}; // a child, so that tests can find it and drive ticks themselves
    QImage image_;
    QRegion damage_;
    QRect caretShown_;
    QPoint lastMouse_;
    Bell bell_;
    SocketLink socketLink_{*this};
    TypedLink typedLink_{*this};
    TIpHostLink* hostLink_ = nullptr;
    TIpSockControlLink* sockControl_ = nullptr;
    int32_t terminalId_ = -1;
    int32_t ascent_ = 0;
    TIpTerminalGlyphs glyphs_;

    bool active_ = true;
    int32_t blinkTime_ = 500;
    int32_t blinkClock_ = 0;
    bool blinkPhase_ = true;
    TIpCaptureMode capture_ = cmOff;
    std::string captureFile_ = "TERMINAL.CAP";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> captureStream_{nullptr, &std::fclose};
    TIpCursorType cursorType_ = ctBlock;
    bool halfDuplex_ = false;
    int32_t bytesSincePaint_ = 0;
    int32_t timeSincePaint_ = 0;
    int32_t lazyByteDelay_ = 200;
    int32_t lazyTimeDelay_ = 100;
    bool useLazyDisplay_ = true;
    bool wantAllKeys_ = true;
    bool freezeScrollBack_ = true;
    TIpColor color_ = kIpBlack;
    TIpColor fontColor_ = kIpSilver;
};

// The terminal window the connection program places: the emulator is published, and a click can
// report the run of digits under the pointer.
class TIpTerminalEx : public TIpCustomTerminal
{
    Q_OBJECT

public:
    using TSmartMouseEvent = std::function<void(TIpTerminalEx& sender, Qt::MouseButton button, uint8_t shift,
                                                const std::string& text)>;

    explicit TIpTerminalEx(QWidget* parent = nullptr);
    ~TIpTerminalEx() override;

    void SetSmartMouseClicks(bool on) { smartMouseClicks_ = on; }
    TSmartMouseEvent OnSmartMouseClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool smartMouseClicks_ = false;
};
