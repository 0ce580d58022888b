/*
 * Runs a terminal window on Qt. Bytes from the host are queued by WriteString or PostSocketData,
 * possibly on another thread, and reach the window thread as a posted event. There they are
 * optionally written to a capture file and given to the current emulator, whose damaged cells are
 * painted into an off-screen image either at once or, in lazy mode, by the 100 ms timer. The
 * widget owns a built-in emulator and can show an attached one instead, and the view reads the
 * buffer of whichever is current. Keys become virtual-key codes for the emulator, and typed text
 * and replies leave through host links that lead to a plain host link or, with a socket control,
 * to the socket named by the terminal id. The same timer drives selection auto-scroll and
 * blinking, while damage_ holds the region still to be painted into the image.
 */
#include "terminal/widget/IpTerminal.h"

#include "terminal/widget/IpQtCanvas.h"

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cerrno>
#include <cstring>

// gcc names a ThreadSanitizer build with a macro, clang with a feature.
#if defined(__SANITIZE_THREAD__)
#define TARN_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
// Either test yields the one macro, so the rest of the file checks a single name.
#define TARN_THREAD_SANITIZER 1
#endif
#endif

#if defined(TARN_THREAD_SANITIZER)
// The sanitizer runtime's annotation entry points, declared only for a ThreadSanitizer build.
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace {

// Messages for a debugger; off unless switched on, e.g. QT_LOGGING_RULES="tarnlink.terminal.debug=true".
Q_LOGGING_CATEGORY(lcTerminal, "tarnlink.terminal", QtWarningMsg)

// Qt hands a posted event to the window thread under a lock of its own, which ThreadSanitizer does
// not see in a Qt built without it; these two tell it that the event was handed over.
void EventHandedOver([[maybe_unused]] void* channel)
{
#if defined(TARN_THREAD_SANITIZER)
    // Paired with the acquire in EventTakenOver on the same address, so writes made before posting
    // are seen as ordered before the window thread reads them.
    __tsan_release(channel);
#endif
}

// Called at the top of event() for every event, not only the posted ones, so the acquire always
// follows the post's release.
void EventTakenOver([[maybe_unused]] void* channel)
{
#if defined(TARN_THREAD_SANITIZER)
    __tsan_acquire(channel);
#endif
}

// Both event types are offsets from QEvent::User, so event() can tell them apart from Qt's own
// events before any other handling.
const QEvent::Type kProcessInputEvent = static_cast<QEvent::Type>(QEvent::User + kIpProcessInputMessage);
// The offset must stay apart from kIpProcessInputMessage, or a socket notice would be dispatched
// as an input event.
const QEvent::Type kSocketNoticeEvent = static_cast<QEvent::Type>(QEvent::User + 0x1292);

// A socket's notice, carried to the window thread.
struct SocketNoticeEvent : QEvent
{
    // The three values are copied in when the event is created, so they survive until the window
    // thread handles the event.
    SocketNoticeEvent(int32_t noticeSocket, int32_t noticeCode, int32_t noticeState)
        : QEvent(kSocketNoticeEvent), socket(noticeSocket), code(noticeCode), state(noticeState)
    {}
    int32_t socket, code, state;
};

QRect ToQRect(const TIpPixelRect& rect)
{
    // Both rectangle types are origin plus size, so conversion is field by field with no
    // off-by-one adjustment.
    return QRect(rect.X, rect.Y, rect.Width, rect.Height);
}

TIpPixelRect ToPixelRect(const QRect& rect)
{
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

TIpScrollRequest RequestOf(int action)
{
    // Actions with no case here, such as SliderToMinimum, SliderToMaximum or SliderNoAction, all
    // become Other.
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        return TIpScrollRequest::LineBack;
    case QAbstractSlider::SliderSingleStepAdd:
        return TIpScrollRequest::LineForward;
    case QAbstractSlider::SliderPageStepSub:
        return TIpScrollRequest::PageBack;
    case QAbstractSlider::SliderPageStepAdd:
        return TIpScrollRequest::PageForward;
    case QAbstractSlider::SliderMove:
        return TIpScrollRequest::Thumb;
    default:
        return TIpScrollRequest::Other;
    }
}

} // namespace

void TIpCustomTerminal::Bell::Beep()
{
    // Passed to every emulator through SetBell, so a bell character from the host sounds through
    // Qt's platform beep.
    QApplication::beep();
}

TIpCustomTerminal::TIpCustomTerminal(QWidget* parent) : QAbstractScrollArea(parent)
{
    // The built-in emulator exists for the widget's whole life and is what current_ falls back to
    // whenever an attached emulator goes.
    defaultEmulator_ = std::make_unique<TIpTTYEmulator>();
    defaultEmulator_->SetIsBuiltIn(true);
    defaultEmulator_->SetTerminal(this);
    defaultEmulator_->SetBell(&bell_);
    current_ = defaultEmulator_.get();
    view_.SetBuffer(&current_->Buffer());
    // The view asks for a row repaint through this callback, which turns it into a pixel band of
    // the viewport.
    view_.SetOnRepaintRow([this](int32_t row) { RepaintRow(row); });

    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::IBeamCursor);
    // The bars start hidden; UpdateLayout turns each on only when the view reports it needed.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { ScrollBarAction(Qt::Horizontal, action); });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { ScrollBarAction(Qt::Vertical, action); });
    SetBorderStyle(bsSingle);

    // One 100 ms tick drives auto-scroll, blink timing and lazy painting; TimerTick's counters
    // assume exactly this interval.
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, &TIpCustomTerminal::TimerTick);
    timer_.start();

    resize(300, 200);
    SetTerminalFont(QFont("Terminal", 9));
    // Measures the cells directly when the font-change notice has not already done so.
    if (view_.CellWidth() <= 0)
        ComputeCellSize();
}

TIpCustomTerminal::~TIpCustomTerminal()
{
    // Stopped first so that no tick touches the view or the emulator during teardown.
    timer_.stop();
    // Detaches from the socket and unregisters this window from its control before anything else
    // goes.
    SetSockControl(nullptr);
    if (TIpTerminalEmulator* emulator = attached_) {
        // Because attached_ is already null, the emulator's call back to EmulatorRemoved returns
        // early instead of switching to the built-in emulator.
        attached_ = nullptr; // the window is going: no new layout for the built-in emulator
        emulator->SetTerminal(nullptr);
    }
    defaultEmulator_->SetTerminal(nullptr);
    CloseCapture();
}

// ---- input ----

void TIpCustomTerminal::WriteString(std::string_view bytes)
{
    // Each call posts its own event, but ProcessInput takes everything queued, so an event that
    // finds the queue already drained simply returns.
    input_.Append(bytes);
    auto* event = new QEvent(kProcessInputEvent);
    EventHandedOver(&handOver_);
    QCoreApplication::postEvent(this, event);
}

bool TIpCustomTerminal::event(QEvent* event)
{
    // Runs before any dispatch so the posted data is ordered after its release in WriteString or
    // PostSocketNotice.
    EventTakenOver(&handOver_);
    if (event->type() == kProcessInputEvent) {
        ProcessInput();
        return true;
    }
    if (event->type() == kSocketNoticeEvent) {
        auto* notice = static_cast<SocketNoticeEvent*>(event);
        HandleSocketNotice(notice->socket, notice->code, notice->state);
        return true;
    }
    switch (event->type()) {
    case QEvent::WindowBlocked:
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
        // Each of these ends an ongoing selection drag, since the window will not see the release
        // that would finish it.
        MouseLost(); // the button release will go elsewhere
        break;
    case QEvent::ActivationChange:
        if (!isActiveWindow())
            MouseLost();
        break;
    default:
        break;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Every key goes to the terminal first, menu short-cuts included.
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override makes Qt deliver the key as a key press instead of firing a
        // shortcut; a lone Shift, Ctrl or Alt is left alone so modifier-driven shortcuts still see
        // it.
        if (!IsModifierKey(TranslateQtKey(key->key(), key->modifiers(), false, {}).Key)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

bool TIpCustomTerminal::viewportEvent(QEvent* event)
{
    // Losing the mouse grab ends a drag just as losing the window does.
    if (event->type() == QEvent::UngrabMouse)
        MouseLost();
    return QAbstractScrollArea::viewportEvent(event);
}

void TIpCustomTerminal::ProcessInput()
{
    // The bytes leave the queue before they are processed, so a failure below cannot bring them back.
    if (!input_.TakeAll(block_))
        return;
    // The raw block is captured before the emulator sees it, and only while capture is on with an
    // open stream.
    if (capture_ == cmOn && captureStream_)
        std::fwrite(block_.data(), 1, block_.size(), captureStream_.get()); // failures are ignored
    KeepImage(); // what the window shows until the changes are painted
    // An exception from the emulator is logged and stops here, so it never leaves Qt's event
    // dispatch.
    try {
        current_->ProcessBlock(block_);
    } catch (const std::exception& error) {
        qWarning("terminal: %s", error.what());
    }
    // Outside lazy mode every block is painted as soon as it is processed; in lazy mode TimerTick
    // decides when.
    if (!useLazyDisplay_ && current_->Damage().Any())
        PaintChanges();
    // Kept from growing past what the comparison with LazyByteDelay needs.
    bytesSincePaint_ = static_cast<int32_t>(
        std::min<size_t>(static_cast<size_t>(bytesSincePaint_) + block_.size(), INT32_MAX / 2));
}

void TIpCustomTerminal::TimerTick()
{
    // While selecting, a mouse held outside the text keeps scrolling on every tick from the last
    // known position.
    if (view_.Selecting() && view_.AutoScroll(lastMouse_.x(), lastMouse_.y()))
        ViewMoved();
    // Blinking is off at 0. With a blink time of 500 the clock reads 100, 200, …, 600, and only
    // 600 exceeds 500, so the phase flips every 600 ms.
    if (blinkTime_ > 0) {
        blinkClock_ += 100;
        if (blinkClock_ > blinkTime_) {
            blinkPhase_ = !blinkPhase_;
            if (current_->HasBlinking())
                PaintBlinkingCells();
            blinkClock_ = 0;
        }
    }
    if (useLazyDisplay_) {
        // Capped at INT32_MAX / 2 so adding 100 each tick cannot overflow during a long idle
        // stretch.
        timeSincePaint_ = std::min(timeSincePaint_ + 100, INT32_MAX / 2);
        // Paints on whichever limit is passed first. With a 250 ms delay the clock reads 100, 200,
        // then 300, so changes wait up to three ticks unless enough bytes arrive first.
        if ((timeSincePaint_ > lazyTimeDelay_ || bytesSincePaint_ > lazyByteDelay_) &&
            current_->Damage().Any()) {
            PaintChanges();
            timeSincePaint_ = 0;
            bytesSincePaint_ = 0;
        }
    }
}

// ---- painting ----

void TIpCustomTerminal::PaintChanges()
{
    // Ensures the image exists before drawing into it; it stays null while the viewport has no
    // area, and nothing is painted then.
    KeepImage();
    if (image_.isNull())
        return;
    QRect drawn;
    {
        QPainter painter(&image_);
        TIpQtCanvas canvas(painter, glyphs_, font(), ascent_, view_.TextRect());
        // Only damaged cells are drawn into the off-screen image, and only the rectangle the
        // canvas reports is scheduled for the screen.
        current_->LazyPaint(canvas);
        drawn = canvas.Drawn();
    }
    // Cleared after painting, so the same changes are not drawn again on the next tick or block.
    current_->ClearDamage();
    if (!drawn.isEmpty())
        viewport()->update(drawn);
    // Scroll-back rows in view move when the screen scrolls, and the changed area names screen rows only.
    if (view_.TopRow() < 1)
        RepaintAll();
    // The cursor may have moved with the new text, so the caret is rescheduled too.
    UpdateCaret();
}

void TIpCustomTerminal::PaintBlinkingCells()
{
    KeepImage();
    if (image_.isNull())
        return;
    QRect drawn;
    {
        QPainter painter(&image_);
        TIpQtCanvas canvas(painter, glyphs_, font(), ascent_, view_.TextRect());
        // The emulator draws only its blinking cells, in the current phase, so the rest of the
        // image is left alone.
        current_->PaintBlinking(canvas, blinkPhase_);
        drawn = canvas.Drawn();
    }
    if (!drawn.isEmpty())
        viewport()->update(drawn);
}

void TIpCustomTerminal::RepaintAll()
{
    // The whole viewport is marked for repainting from the emulator the next time the image is
    // flushed or painted.
    damage_ = QRegion(viewport()->rect());
    viewport()->update();
}

void TIpCustomTerminal::RepaintRow(int32_t row)
{
    int32_t top = view_.TopRow();
    // Rows outside the visible range are ignored.
    if (row < top || row >= top + view_.VisibleRows())
        return;
    // The row below too: the lower half of a double-height line shows the text of the row above it.
    QRect band(0, (row - top) * view_.CellHeight(), viewport()->width(), 2 * view_.CellHeight());
    damage_ += band;
    viewport()->update(band);
}

void TIpCustomTerminal::KeepImage()
{
    // Only the first call after the image was dropped does any work; a viewport without area gets
    // no image.
    if (!image_.isNull() || viewport()->width() <= 0 || viewport()->height() <= 0)
        return;
    image_ = BlankImage();
    // The new image starts blank, so the whole viewport is painted into it at once to match the
    // screen before any incremental drawing.
    damage_ = QRegion(viewport()->rect());
    FlushDamage();
}

QImage TIpCustomTerminal::BlankImage() const
{
    QImage image(viewport()->size(), QImage::Format_RGB32);
    // The background colour is used, so areas never painted show the window colour rather than
    // garbage.
    image.fill(ToQColor(color_));
    return image;
}

void TIpCustomTerminal::FlushDamage()
{
    // Pending damage stays queued while there is no image; paintEvent then draws straight to the
    // screen and clears it.
    if (damage_.isEmpty() || image_.isNull())
        return;
    QPainter painter(&image_);
    PaintRegion(painter, damage_);
    damage_ = QRegion();
}

void TIpCustomTerminal::PaintRegion(QPainter& painter, const QRegion& region)
{
    const QRect text = ToQRect(view_.TextRect());
    for (const QRect& rect : region) {
        // The right and bottom strips left over by whole cells are filled with the background so
        // no stale pixels remain there.
        for (const TIpPixelRect& margin : {view_.RightMargin(), view_.BottomMargin()}) {
            QRect area = ToQRect(margin) & rect;
            if (!area.isEmpty())
                painter.fillRect(area, ToQColor(color_));
        }
        QRect cells = text & rect;
        if (cells.isEmpty())
            continue;
        // The canvas is bounded to the part of this rectangle that lies in the text area, so the
        // emulator draws only the cells there.
        TIpQtCanvas canvas(painter, glyphs_, font(), ascent_, ToPixelRect(cells));
        current_->Paint(canvas);
    }
}

void TIpCustomTerminal::PaintTo(TIpTerminalCanvas& canvas)
{
    // Draws the current emulator's cells onto a caller's canvas, bypassing the image and damage_.
    current_->Paint(canvas);
}

QImage TIpCustomTerminal::Image()
{
    // The pending damage is flushed so the returned image matches what the emulator holds now; it
    // is null while the viewport has no area.
    KeepImage();
    FlushDamage();
    return image_;
}

void TIpCustomTerminal::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    if (image_.isNull()) {
        // Nothing was painted since the last full paint: the cells are drawn as they are now.
        PaintRegion(painter, event->region());
        damage_ = QRegion();
    } else {
        FlushDamage();
        // Copies just the exposed rectangle from the off-screen image, which FlushDamage has just
        // brought up to date.
        painter.drawImage(event->rect(), image_, event->rect());
    }
    QRect caret = CaretRect();
    if (!caret.isEmpty() && caret.intersects(event->rect())) {
        // A difference fill with white inverts the pixels under the caret, so it shows on any
        // colours and a second paint of the image restores them.
        painter.setCompositionMode(QPainter::CompositionMode_Difference);
        painter.fillRect(caret, Qt::white);
    }
    // Remembered so that UpdateCaret and focusOutEvent can repaint where the caret was last drawn.
    caretShown_ = caret;
}

QRect TIpCustomTerminal::CaretRect() const
{
    // There is no caret without focus, with the caret switched off, or before the cells have a
    // width.
    if (cursorType_ == ctNone || !hasFocus() || view_.CellWidth() <= 0)
        return {};
    const TIpTerminalBuffer& buffer = current_->Buffer();
    int32_t x = (buffer.CursorCol() - view_.LeftCol()) * view_.CellWidth();
    int32_t y = (buffer.CursorScreenRow() - view_.TopRow()) * view_.CellHeight();
    int32_t height = view_.CellHeight();
    // An underline caret is the bottom 2 pixels of the cell; with a cell height of 16 it starts 14
    // pixels down.
    if (cursorType_ == ctUnderline) {
        y += view_.CellHeight() - 2;
        height = 2;
    }
    // A cursor scrolled out of view gives an empty rectangle rather than one off the viewport.
    if (x < 0 || x >= viewport()->width() || y < 0 || y >= viewport()->height())
        return {};
    return QRect(x, y, view_.CellWidth(), height);
}

void TIpCustomTerminal::UpdateCaret()
{
    QRect now = CaretRect();
    if (now == caretShown_)
        return;
    // Both the old and the new place are repainted: the old one to erase the inversion, the new
    // one to draw it.
    viewport()->update(caretShown_);
    viewport()->update(now);
}

// ---- layout and scrolling ----

void TIpCustomTerminal::ComputeCellSize()
{
    QFontMetrics metrics(font());
    // For a fixed-pitch font the advance of M is the cell width; otherwise the average character
    // width is used.
    int32_t width = QFontInfo(font()).fixedPitch() ? metrics.horizontalAdvance(QLatin1Char('M'))
                                                   : metrics.averageCharWidth();
    view_.SetCellSize(width, metrics.lineSpacing());
    // The ascent is kept for the canvases, which place each row's text baseline with it.
    ascent_ = metrics.ascent();
    UpdateLayout();
    RepaintAll();
}

void TIpCustomTerminal::UpdateLayout()
{
    // The view must know the viewport size before it lays out, or it would compute rows and bars
    // from the old size.
    view_.SetClientSize(viewport()->width(), viewport()->height());
    view_.Relayout();
    // Showing or hiding a bar resizes the viewport, which lays out again.
    setHorizontalScrollBarPolicy(view_.HorzBarNeeded() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(view_.VertBarShown() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    UpdateScrollBars();
}

void TIpCustomTerminal::UpdateScrollBars()
{
    auto apply = [](QScrollBar* bar, const TIpScrollInfo& info) {
        // Blocking the bar's signals keeps these updates from triggering ScrollBarAction or any
        // other listener.
        QSignalBlocker block(bar);
        int32_t page = std::max(info.Page, 1);
        // The bar's maximum is the last top position that still fills a page. For example, Min 0,
        // Max 99 and a page of 25 give the range 0 to 75; the page is never taken as less than 1.
        bar->setRange(info.Min, std::max(info.Min, info.Max - page + 1));
        bar->setPageStep(page);
        bar->setSingleStep(1);
        bar->setSliderPosition(info.Pos);
        bar->setValue(info.Pos);
    };
    apply(horizontalScrollBar(), view_.HorzScrollInfo());
    apply(verticalScrollBar(), view_.VertScrollInfo());
}

void TIpCustomTerminal::ScrollBarAction(Qt::Orientation orientation, int action)
{
    QScrollBar* bar = orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
    TIpScrollRequest request = RequestOf(action);
    // The slider position matters only for thumb drags; the view computes the other requests from
    // its own position.
    bool moved = orientation == Qt::Horizontal ? view_.HorzScroll(request, bar->sliderPosition())
                                               : view_.VertScroll(request, bar->sliderPosition());
    if (moved)
        ViewMoved();
    else
        UpdateScrollBars(); // scroll-back viewing may have changed the range
}

void TIpCustomTerminal::ViewMoved()
{
    // After the view scrolls, the bars, all cells and the caret position must be recomputed.
    UpdateLayout();
    RepaintAll();
    UpdateCaret();
}

void TIpCustomTerminal::scrollContentsBy(int, int)
{
    // The view's own numbers decide what is shown; the bars only ask.
}

void TIpCustomTerminal::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // An image of the old size is replaced by a blank one, which the following RepaintAll fills.
    if (!image_.isNull() && viewport()->size() != image_.size())
        image_ = BlankImage();
    view_.SetClientSize(viewport()->width(), viewport()->height());
    view_.Resized();
    UpdateLayout();
    RepaintAll();
}

void TIpCustomTerminal::wheelEvent(QWheelEvent* event)
{
    // A standard notch of 120 gives 3 single-row steps; a delta smaller than 40 either way moves
    // nothing.
    int steps = event->angleDelta().y() / 40; // three rows a notch
    bool moved = false;
    for (int i = 0; i < std::abs(steps); ++i)
        moved |= view_.VertScroll(steps > 0 ? TIpScrollRequest::LineBack : TIpScrollRequest::LineForward);
    if (moved)
        ViewMoved();
    else
        UpdateScrollBars();
    event->accept();
}

// ---- keys ----

bool TIpCustomTerminal::focusNextPrevChild(bool next)
{
    // Returning false while wantAllKeys_ is set keeps Tab and Backtab from moving focus, so Qt
    // delivers them as key presses.
    return wantAllKeys_ ? false : QAbstractScrollArea::focusNextPrevChild(next);
}

void TIpCustomTerminal::keyPressEvent(QKeyEvent* event)
{
    TIpKeyStroke stroke =
        TranslateQtKey(event->key(), event->modifiers(), event->isAutoRepeat(), event->text());
    // Keys that neither map to a code nor type a character are left to the base class.
    if (stroke.Key == 0 && !stroke.HasChar) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
    if (view_.Selecting() && stroke.Key == kVkEscape) {
        CancelMode();
        return;
    }
    // Ctrl must be the only modifier: Ctrl+Shift+C has the Shift bit, so ctrlOnly is false and the
    // key goes to the host instead of copying.
    const bool ctrlOnly = (stroke.Shift & (kIpShift | kIpAlt | kIpCtrl)) == kIpCtrl;
    if (HasSelection() && ctrlOnly && (stroke.Key == 'C' || stroke.Key == kVkInsert)) {
        CopyToClipboard();
        return;
    }
    TypeKey(stroke);
}

void TIpCustomTerminal::TypeKey(const TIpKeyStroke& stroke)
{
    // The image is made ready before the emulator can change cells in response to the key.
    KeepImage(); // a half-duplex terminal shows the typed text at its next paint
    if (stroke.Key != 0) {
        uint16_t key = stroke.Key;
        // The key is checked again after OnKeyDown, which may map it away.
        if (OnKeyDown)
            OnKeyDown(*this, key, stroke.Shift);
        if (key == 0)
            return; // mapped: its text alone has gone
        // A key that types no character sends what the emulator's key table gives, as does the
        // keypad while the host has put it in application mode; nothing when the table has nothing.
        const uint16_t code = EmulatorKeyCode(stroke);
        const uint16_t plain = code & static_cast<uint16_t>(~kIpKeyRepeated);
        // Bit 15 marks a held key, so it is masked off before the range test. A held keypad 5
        // arrives as 0x8065, and its plain 0x65 lies within 0x60 to 0x6F.
        const bool keypad = (plain >= kVkNumpad0 && plain <= kVkNumpad0 + 0x0F) || plain == kVkExecute;
        // A modifier key alone never goes to KeyDown; having no character, it then also stops at
        // the check below.
        if (!IsModifierKey(key) && (!stroke.HasChar || (keypad && current_->KeypadApplicationMode()))) {
            uint16_t taken = code;
            current_->KeyDown(taken, stroke.Shift);
            return;
        }
    }
    // Auto-repeated characters are dropped when the emulator's auto-repeat is off.
    if (!stroke.HasChar || (stroke.Repeated && !current_->KeysRepeat()))
        return;
    uint8_t ch = stroke.Char;
    if (OnKeyPress)
        OnKeyPress(*this, ch);
    // A handler may turn the character into 0, and then nothing is sent.
    if (ch != 0)
        current_->KeyPress(ch);
}

void TIpCustomTerminal::SendText(std::string_view bytes)
{
    if (TIpHostLink* link = HostLink(); link != nullptr && !bytes.empty())
        link->Write(bytes);
}

void TIpCustomTerminal::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    // A new font changes the cell size, so the cells are measured again and the layout redone.
    if (event->type() == QEvent::FontChange)
        ComputeCellSize();
    // A disabled window gets no button release, so the drag would go on with every tick.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        MouseLost();
}

void TIpCustomTerminal::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    UpdateCaret();
}

void TIpCustomTerminal::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // No caret is drawn without focus, so repainting its last place erases it.
    viewport()->update(caretShown_);
}

// ---- mouse and selection ----

void TIpCustomTerminal::mousePressEvent(QMouseEvent* event)
{
    QPoint at = event->position().toPoint();
    if (OnMouseDown)
        OnMouseDown(*this, event->button(), ShiftOf(event->modifiers()), at.x(), at.y());
    if (event->button() != Qt::LeftButton)
        return;
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    // Kept for TimerTick, which auto-scrolls from the last mouse position while the button is
    // held.
    lastMouse_ = at;
    view_.MouseDown(at.x(), at.y());
}

void TIpCustomTerminal::mouseMoveEvent(QMouseEvent* event)
{
    // Updated on every move, even when not selecting, so auto-scroll always starts from a current
    // position.
    lastMouse_ = event->position().toPoint();
    if (view_.Selecting())
        view_.MouseMove(lastMouse_.x(), lastMouse_.y());
}

void TIpCustomTerminal::mouseReleaseEvent(QMouseEvent* event)
{
    QPoint at = event->position().toPoint();
    if (OnMouseUp)
        OnMouseUp(*this, event->button(), ShiftOf(event->modifiers()), at.x(), at.y());
    if (event->button() == Qt::LeftButton)
        view_.MouseUp();
}

void TIpCustomTerminal::CopyToClipboard()
{
    if (!HasSelection())
        return;
    std::string bytes = view_.SelectedText();
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    // Each selected byte becomes one character through Cp1252ToUnicode before the text reaches the
    // clipboard.
    for (char byte : bytes)
        text += Cp1252ToUnicode(static_cast<uint8_t>(byte));
    QGuiApplication::clipboard()->setText(text);
}

void TIpCustomTerminal::ClearSelection()
{
    view_.ClearSelection();
}

void TIpCustomTerminal::CancelMode()
{
    view_.CancelMode();
}

void TIpCustomTerminal::MouseLost()
{
    // Outside a selection drag there is nothing to cancel.
    if (view_.Selecting())
        CancelMode();
}

// ---- emulator ----

void TIpCustomTerminal::SetEmulator(TIpTerminalEmulator* emulator)
{
    // Re-attaching the same emulator changes nothing.
    if (emulator == attached_)
        return;
    const bool ticking = timer_.isActive();
    // The timer is paused across the swap and restarted only if it was running before.
    timer_.stop();
    const TIpTerminalBuffer& old = current_->Buffer();
    // The old buffer's sizes are read before the switch so the new buffer can take them over.
    const int32_t svRows = old.SVRowCount(), rows = old.RowCount(), cols = old.ColCount();
    view_.CancelMode();
    // attached_ changes before the emulator hears of it, so its call back here finds the pair made.
    if (TIpTerminalEmulator* detached = attached_) {
        attached_ = nullptr;
        current_ = defaultEmulator_.get();
        detached->SetTerminal(nullptr);
    }
    if (emulator != nullptr) {
        attached_ = emulator;
        current_ = emulator;
        emulator->SetTerminal(this);
        // Any emulator shown here sounds its bell through this widget.
        emulator->SetBell(&bell_);
    }
    // The sizes carry over only when the old buffer had scroll-back rows. For example, 500
    // scroll-back rows, 24 rows and 80 columns are set on the new buffer in that order.
    if (svRows > 0) {
        TIpTerminalBuffer& buffer = current_->Buffer();
        buffer.tbSetSVRowCount(svRows);
        buffer.tbSetRowCount(rows);
        buffer.tbSetColCount(cols);
    }
    view_.SetBuffer(&current_->Buffer());
    // The new buffer is shown from its home position, followed by a full relayout and repaint.
    view_.Home();
    ViewMoved();
    if (ticking)
        timer_.start();
}

void TIpCustomTerminal::EmulatorAttached(TIpTerminalEmulator& emulator)
{
    SetEmulator(&emulator);
}

void TIpCustomTerminal::EmulatorRemoved(TIpTerminalEmulator& emulator)
{
    // Notices about an emulator that is not the attached one, including the destructor's own
    // detachment, are ignored.
    if (&emulator != attached_)
        return;
    view_.SetBuffer(nullptr); // its cells are going: forget the selection without touching them
    view_.CancelMode();
    attached_ = nullptr;
    current_ = defaultEmulator_.get();
    view_.SetBuffer(&current_->Buffer());
    view_.Home();
    ViewMoved();
}

void TIpCustomTerminal::CursorMoved(TIpTerminalBuffer&, int32_t row, int32_t col)
{
    if (OnCursorMoved)
        OnCursorMoved(*this, row, col);
}

// ---- properties ----

void TIpCustomTerminal::SetBlinkTime(int32_t ms)
{
    // Non-positive values switch blinking off, and anything shorter than 250 ms is raised to 250;
    // for example, 100 becomes 250.
    blinkTime_ = ms <= 0 ? 0 : std::max(ms, 250);
}

void TIpCustomTerminal::SetBorderStyle(TIpBorderStyle style)
{
    setFrameStyle(style == bsSingle ? (QFrame::StyledPanel | QFrame::Sunken) : QFrame::NoFrame);
}

void TIpCustomTerminal::SetLazyByteDelay(int32_t bytes)
{
    // Values outside 1 to 1024 are ignored and the previous limit stays.
    if (bytes >= 1 && bytes <= 1024)
        lazyByteDelay_ = bytes;
}

void TIpCustomTerminal::SetLazyTimeDelay(int32_t ms)
{
    // Values outside 1 to 1000 ms are ignored.
    if (ms >= 1 && ms <= 1000)
        lazyTimeDelay_ = ms;
}

void TIpCustomTerminal::SetColumns(int32_t columns)
{
    if (columns <= 0 || columns == Columns())
        return;
    // The selection names cells of the old width: drop it before the columns go.
    view_.CancelMode();
    current_->Buffer().tbSetColCount(columns);
    // A new width sends the view home, and the new size is reported to the socket control.
    view_.Home();
    ViewMoved();
    NotifySize();
}

void TIpCustomTerminal::SetColumns(TIpTerminalBuffer& buffer, int32_t columns)
{
    // For a buffer that is not shown, only its column count changes; the view is not touched.
    if (&buffer == &current_->Buffer())
        SetColumns(columns);
    else
        buffer.tbSetColCount(columns);
}

void TIpCustomTerminal::SetRows(int32_t rows)
{
    if (rows <= 0 || rows == Rows())
        return;
    view_.CancelMode();
    // Unlike a change of columns, a change of rows keeps the view's position.
    current_->Buffer().tbSetRowCount(rows);
    ViewMoved();
    NotifySize();
}

void TIpCustomTerminal::SetScrollbackRows(int32_t rows)
{
    if (rows <= 0)
        return;
    view_.CancelMode();
    current_->Buffer().tbSetSVRowCount(rows);
    // Scrolling again to the same top row lets the view apply the new scroll-back count to its
    // position.
    view_.ScrollToTopRow(view_.TopRow());
    ViewMoved();
}

void TIpCustomTerminal::SetScrollback(bool on)
{
    if (on == view_.Scrollback())
        return;
    view_.SetScrollback(on);
    // Only the bars change; the view itself decides what scroll-back allows.
    UpdateScrollBars();
}

void TIpCustomTerminal::SetCursorType(TIpCursorType type)
{
    if (type == cursorType_)
        return;
    cursorType_ = type;
    UpdateCaret();
}

void TIpCustomTerminal::SetColor(TIpColor color)
{
    color_ = color;
    RepaintAll();
}

void TIpCustomTerminal::SetFontColor(TIpColor color)
{
    fontColor_ = color;
    RepaintAll();
}

void TIpCustomTerminal::SetTerminalFont(const QFont& font)
{
    QFont terminalFont = font;
    // Cells are drawn in a monospace font; the named family is used where it is installed.
    terminalFont.setFamilies({font.family(), "DejaVu Sans Mono", "Liberation Mono"});
    terminalFont.setStyleHint(QFont::TypeWriter);
    setFont(terminalFont); // the font-change notice measures the cells
}

void TIpCustomTerminal::AppendWindowSize(std::string& bytes) const
{
    for (int32_t value : {Columns(), Rows()}) {
        // Each value is two bytes, high byte first. For example, 80 columns and 24 rows give 0,
        // 80, 0, 24, and 300 gives 1, 44.
        bytes += static_cast<char>((value / 256) & 0xFF);
        bytes += static_cast<char>(value % 256);
    }
}

// ---- socket control ----

void TIpCustomTerminal::SetActive(bool on)
{
    // The flag is kept even without a socket control or id, so attaching happens later when both
    // arrive.
    active_ = on;
    if (sockControl_ == nullptr || terminalId_ < 0)
        return;
    if (on)
        AttachToSocket();
    else
        DetachFromSocket();
}

void TIpCustomTerminal::SetSockControl(TIpSockControlLink* control)
{
    if (control == sockControl_)
        return;
    // The old control is detached and unregistered before the pointer changes, so it is never left
    // holding this window.
    if (sockControl_ != nullptr) {
        DetachFromSocket();
        sockControl_->UnregisterTerminal(this);
    }
    sockControl_ = control;
    if (sockControl_ != nullptr) {
        sockControl_->RegisterTerminal(this);
        // A window with a valid id attaches at once only when it is active.
        if (active_ && terminalId_ >= 0)
            AttachToSocket();
    }
}

void TIpCustomTerminal::SetTerminalId(int32_t id)
{
    if (id == terminalId_)
        return;
    // Detaches under the old id first; with no old id this does nothing.
    DetachFromSocket();
    terminalId_ = id;
    if (active_)
        AttachToSocket();
}

void TIpCustomTerminal::AttachToSocket()
{
    if (sockControl_ == nullptr || terminalId_ < 0)
        return;
    if (!sockControl_->AttachTerminalWindow(terminalId_, this)) {
        // A failed attachment leaves the window without an id, so Output and ReplyLink then give
        // no link.
        terminalId_ = -1;
        return;
    }
    // The first window attached to a socket with no master becomes its master.
    if (sockControl_->GetMasterTerminal(terminalId_) == nullptr)
        sockControl_->SetMasterTerminal(terminalId_, this);
}

void TIpCustomTerminal::DetachFromSocket()
{
    if (sockControl_ == nullptr || terminalId_ < 0)
        return;
    // A master gives up its role before detaching, so the socket is not left naming a detached
    // window.
    if (IsMasterTerminal())
        sockControl_->SetMasterTerminal(terminalId_, nullptr);
    sockControl_->DetachTerminalWindow(terminalId_, this);
}

bool TIpCustomTerminal::IsMasterTerminal() const
{
    return sockControl_ != nullptr && terminalId_ >= 0 &&
           sockControl_->GetMasterTerminal(terminalId_) == this;
}

void TIpCustomTerminal::PostSocketNotice(int32_t socket, int32_t code, int32_t state)
{
    auto* event = new SocketNoticeEvent(socket, code, state);
    // Socket notices use the same hand-over as input, so they arrive on the window thread in order
    // with the data.
    EventHandedOver(&handOver_);
    QCoreApplication::postEvent(this, event);
}

void TIpCustomTerminal::HandleSocketNotice(int32_t socket, int32_t code, int32_t state)
{
    if (sockControl_ == nullptr)
        return;
    // A window without an id takes the socket of a code-1, state-1 notice; a code-2 notice for its
    // own socket clears the id.
    if (code == 1 && state == 1 && terminalId_ == -1)
        SetTerminalId(socket);
    else if (code == 2 && socket == terminalId_)
        terminalId_ = -1;
}

void TIpCustomTerminal::PostSocketData(std::string bytes)
{
    // Socket data takes the same queued path as any other host input.
    WriteString(bytes);
}

void TIpCustomTerminal::SockControlRemoved()
{
    // Cleared first so the window does not attach again until it is made active once more.
    active_ = false;
    SetSockControl(nullptr);
    terminalId_ = -1;
}

void TIpCustomTerminal::NotifySize()
{
    // Only a window attached under a valid id reports its size.
    if (sockControl_ != nullptr && terminalId_ >= 0)
        sockControl_->NotifyWindowSize(terminalId_);
}

TIpHostLink* TIpCustomTerminal::Output()
{
    // With a socket control, output needs an id; the plain host link is used only without a
    // control.
    if (sockControl_ != nullptr)
        return terminalId_ >= 0 ? &socketLink_ : nullptr;
    return hostLink_;
}

TIpHostLink* TIpCustomTerminal::HostLink()
{
    // Typed data always goes through typedLink_, and only when some output exists.
    return Output() != nullptr ? &typedLink_ : nullptr;
}

TIpHostLink* TIpCustomTerminal::ReplyLink()
{
    // Of the windows that show one socket, its master terminal alone answers.
    if (sockControl_ != nullptr)
        return IsMasterTerminal() ? &socketLink_ : nullptr;
    return hostLink_;
}

void TIpCustomTerminal::SocketLink::Write(std::string_view bytes)
{
    try {
        // Writes to the socket of this window's current id, through the owning terminal's control.
        owner.sockControl_->WriteText(owner.terminalId_, bytes, 0);
    } catch (const std::exception& error) {
        // A key event cannot carry the failure further; the socket control logs its own errors.
        qWarning("terminal: %s", error.what());
    }
}

void TIpCustomTerminal::TypedLink::Write(std::string_view bytes)
{
    // Typing scrolls the view back to the screen bottom, so the user sees what the host echoes.
    if (owner.view_.ScrollToScreenBottom())
        owner.ViewMoved();
    if (TIpHostLink* output = owner.Output())
        output->Write(bytes);
}

void TIpCustomTerminal::TypedLink::WriteChar(uint8_t ch)
{
    if (owner.view_.ScrollToScreenBottom())
        owner.ViewMoved();
    if (TIpHostLink* output = owner.Output())
        output->WriteChar(ch);
}

// ---- capture ----

void TIpCustomTerminal::CloseCapture()
{
    // Releasing the stream ends the capture; capture_ itself is left to the caller.
    captureStream_.reset();
}

void TIpCustomTerminal::SetCapture(TIpCaptureMode mode)
{
    // Append mode while capture is on changes nothing, because an open capture always reads as
    // cmOn.
    if (mode == capture_ || (mode == cmAppend && capture_ == cmOn))
        return;
    if (capture_ == cmOn)
        CloseCapture();
    // Capture is marked off before the file opens, so a failure to open leaves it off.
    capture_ = cmOff;
    if (mode == cmOff)
        return;
    if (captureFile_.empty())
        captureFile_ = "TERMINAL.CAP";
    // On truncates or creates the file; append opens an existing file for update and writes from
    // its end.
    std::FILE* file = std::fopen(captureFile_.c_str(), mode == cmOn ? "wb" : "r+b");
    if (file != nullptr && mode == cmAppend)
        std::fseek(file, 0, SEEK_END);
    if (file == nullptr)
        throw EIpBaseException("Cannot open capture file \"" + captureFile_ + "\": " + std::strerror(errno));
    // Capture is on only with a file to write to.
    captureStream_.reset(file);
    capture_ = cmOn;
}

void TIpCustomTerminal::SetCaptureFile(const std::string& name)
{
    if (name == captureFile_)
        return;
    // A running capture is reopened under the new name with cmOn, so the new file starts empty.
    if (capture_ != cmOff) {
        SetCapture(cmOff);
        captureFile_ = name;
        SetCapture(cmOn);
    } else {
        captureFile_ = name;
    }
}

// ---- TIpTerminalEx ----

TIpTerminalEx::TIpTerminalEx(QWidget* parent) : TIpCustomTerminal(parent) {}

TIpTerminalEx::~TIpTerminalEx()
{
    qCDebug(lcTerminal, "TIpTermainalEx.Destroy");
}

void TIpTerminalEx::mouseReleaseEvent(QMouseEvent* event)
{
    TIpCustomTerminal::mouseReleaseEvent(event);
    TIpRect selection = SelectionRect();
    // Smart clicks fire only when the feature is on and the selection's left and right columns
    // match.
    if (!smartMouseClicks_ || selection.Left != selection.Right)
        return;
    std::string text = View().SmartClickText();
    // The handler receives the button, the modifier bits and the text the view picks out at the
    // click.
    if (OnSmartMouseClick)
        OnSmartMouseClick(*this, event->button(), ShiftOf(event->modifiers()), text);
}
