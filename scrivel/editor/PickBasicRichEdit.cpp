#include "scrivel/editor/PickBasicRichEdit.h"

#include "common/Cp1252.h"
#include "common/OmbryStringManip.h"
#include "scrivel/editor/LineNumbers.h"
#include "scrivel/editor/LocalTextFile.h"
#include "scrivel/editor/PickBasicFormat.h"
#include "scrivel/editor/RtfWriter.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QPen>
#include <QPrinter>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextDocumentWriter>
#include <QTextLayout>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>

using namespace scrivel;

namespace {

// Counts a scope in and out: the control's own colouring, so that it is not reported as a change of
// the text, or its own edits that set the colour store right themselves.
class ScopedCount
{
public:
    explicit ScopedCount(int& count) : count_(count) { ++count_; }
    ~ScopedCount() { --count_; }
    ScopedCount(const ScopedCount&) = delete;
    ScopedCount& operator=(const ScopedCount&) = delete;

private:
    int& count_;
};

constexpr int kTabBlanks = 5;

// Whether the font has a face of its own for bold. The font engine does not embolden a face whose
// glyphs are all one width, so without one bold text would look like any other.
bool HasBoldFace(const QFont& font)
{
    QFont bold = font;
    bold.setBold(true);
    const QFontInfo shown(bold);
    const int weight = QFontDatabase::weight(shown.family(), shown.styleName());
    return weight < 0 || weight >= QFont::DemiBold; // a face the font list does not know: trust it
}

// The document takes every CR for a line break, so a CR inside a line (as a file may hold) is
// shown as this sign and saved as CR again.
constexpr char16_t kCarriageReturnSign = 0x240D;

// One byte per UTF-16 unit, so that positions stay the document's; characters outside the code
// page become SUB, which the lexer reads as a token character.
std::string ToLexerBytes(const QString& text)
{
    std::string bytes(static_cast<std::size_t>(text.size()), '\0');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        if (ch == kCarriageReturnSign) {
            bytes[i] = '\r';
        } else if (ch < 0x80) {
            bytes[i] = static_cast<char>(ch);
        } else {
            const std::optional<unsigned char> byte = cp1252::FromUnicode(ch);
            bytes[i] = static_cast<char>(byte ? *byte : 0x1A);
        }
    }
    return bytes;
}

// How a byte of a line is shown: its code page character, a CR as the sign.
QChar ShownChar(char byte)
{
    return byte == '\r' ? QChar(kCarriageReturnSign)
                        : QChar(cp1252::ToUnicode(static_cast<unsigned char>(byte)));
}

QString FromCp1252(const std::string& bytes)
{
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    std::transform(bytes.begin(), bytes.end(), text.data(), ShownChar);
    return text;
}

// A row range clamped to the document.
int ClampRow(int row, int lineCount)
{
    return std::clamp(row, 0, std::max(lineCount - 1, 0));
}

// The texts of the blocks, with the number prefix dropped when numbers are shown.
QStringList BlockTexts(const QTextDocument& doc, bool dropNumbers)
{
    QStringList lines;
    lines.reserve(doc.blockCount());
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QString text = block.text();
        if (dropNumbers)
            text.remove(0, static_cast<qsizetype>(LineNumberPrefixLength(text.left(16).toStdString())));
        lines.push_back(std::move(text));
    }
    return lines;
}

} // namespace

TPickBasicRichEdit::TPickBasicRichEdit(QWidget* parent)
    : QPlainTextEdit(parent), commentColour_(ToQColor(clGreen)), quotedColour_(ToQColor(clNavy)),
      labelColour_(ToQColor(clPurple)), textColour_(ToQColor(clDefault)), lineNumberColour_(ToQColor(clBlue))
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(false);
    QFont font(QStringLiteral("Courier New"), 10);
    font.setStyleHint(QFont::TypeWriter);
    setFont(font);
    RebuildFormats();
    ResetColours();
    connect(this, &QPlainTextEdit::textChanged, this, &TPickBasicRichEdit::Change);
    connect(document(), &QTextDocument::contentsChange, this, &TPickBasicRichEdit::TextChanged);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &TPickBasicRichEdit::CaretMoved);
}

TPickBasicRichEdit::~TPickBasicRichEdit() = default;

// --- properties --------------------------------------------------------------------------------

QStringList TPickBasicRichEdit::KeyWords() const
{
    QStringList words;
    for (const std::string& word : keyWords_.Words())
        words.push_back(FromCp1252(word));
    return words;
}

void TPickBasicRichEdit::setKeyWords(const QStringList& words)
{
    std::vector<std::string> list;
    for (const QString& word : words)
        list.push_back(ToLexerBytes(word));
    keyWords_ = KeyWordList(std::move(list));
}

bool TPickBasicRichEdit::IsKeyWord(const QString& token) const
{
    return keyWords_.Contains(ToLexerBytes(token));
}

bool TPickBasicRichEdit::IsCommentStart(const QString& text)
{
    return scrivel::IsCommentStart(ToLexerBytes(text));
}

void TPickBasicRichEdit::setCommentColour(const QColor& c)
{
    commentColour_ = c;
    RebuildFormats();
}

void TPickBasicRichEdit::setQuotedtextColour(const QColor& c)
{
    quotedColour_ = c;
    RebuildFormats();
}

void TPickBasicRichEdit::setLabelColour(const QColor& c)
{
    labelColour_ = c;
    RebuildFormats();
}

void TPickBasicRichEdit::settextColour(const QColor& c)
{
    textColour_ = c;
    RebuildFormats();
}

void TPickBasicRichEdit::setLineNumberColour(const QColor& c)
{
    lineNumberColour_ = c;
    RebuildFormats();
}

QColor TPickBasicRichEdit::ToQColor(TColor colour)
{
    if (colour == clDefault)
        return {};
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

TColor TPickBasicRichEdit::ToTColor(const QColor& colour)
{
    if (!colour.isValid())
        return clDefault;
    return static_cast<TColor>(colour.red()) | static_cast<TColor>(colour.green()) << 8 |
           static_cast<TColor>(colour.blue()) << 16;
}

void TPickBasicRichEdit::RebuildFormats()
{
    // Formats carry no font family or size, so the control's font applies to all of them.
    auto make = [](const QColor& colour, bool bold, bool italic) {
        QTextCharFormat format;
        if (colour.isValid())
            format.setForeground(colour);
        format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(italic);
        return format;
    };
    formats_[static_cast<int>(StyleKind::Text)] = make(textColour_, false, false);
    formats_[static_cast<int>(StyleKind::KeyWord)] = make(QColor(), true, false);
    if (!HasBoldFace(font())) // keywords are drawn thicker by a thin outline of the text colour
        formats_[static_cast<int>(StyleKind::KeyWord)].setTextOutline(
            QPen(palette().color(QPalette::Text), QFontInfo(font()).pixelSize() / 24.0));
    formats_[static_cast<int>(StyleKind::Quoted)] = make(quotedColour_, false, false);
    formats_[static_cast<int>(StyleKind::Label)] = make(labelColour_, false, false);
    formats_[static_cast<int>(StyleKind::Comment)] = make(commentColour_, false, true);
    formats_[static_cast<int>(StyleKind::LineNumber)] = make(lineNumberColour_, false, false);
    for (int row = 0; row < static_cast<int>(colours_.LineCount()); ++row)
        colours_.SetShown(row, false);
    viewport()->update();
}

const QTextCharFormat& TPickBasicRichEdit::FormatOf(StyleKind kind) const
{
    return formats_[static_cast<int>(kind)];
}

bool TPickBasicRichEdit::NeedsFormat(const ShownRun& run) const
{
    // Plain text needs none without a text colour: the document's own format is plain.
    return run.kind != StyleKind::Text || run.mark || textColour_.isValid();
}

QTextCharFormat TPickBasicRichEdit::FormatFor(const ShownRun& run) const
{
    if (!run.mark)
        return FormatOf(run.kind);
    // A mark stands in for the run's format whole, as a format set over the text would.
    QTextCharFormat format;
    if (run.mark->colour != clDefault)
        format.setForeground(ToQColor(run.mark->colour));
    format.setFontWeight(run.mark->bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(run.mark->italic);
    format.setFontUnderline(run.mark->underline);
    return format;
}

void TPickBasicRichEdit::setShowLineNumbers(bool show)
{
    if (show == showLineNumbers_ || (show && LineCount() < 2))
        return;
    ScopedCount guard(colouring_);
    QTextDocument* doc = document();
    // The numbers are no edit of the user's: they never enter the undo history.
    doc->setUndoRedoEnabled(false);
    std::vector<int> prefixes; // added or removed, by row
    prefixes.reserve(static_cast<std::size_t>(doc->blockCount()));
    {
        ScopedCount bulk(bulkEdits_);
        QTextCursor cursor(doc);
        cursor.beginEditBlock();
        unsigned number = 0;
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            cursor.setPosition(block.position());
            std::size_t prefix = 0;
            if (show) {
                const QString text = QString::fromLatin1(LineNumberPrefix(++number));
                cursor.insertText(text);
                prefix = static_cast<std::size_t>(text.size());
            } else if ((prefix = LineNumberPrefixLength(block.text().left(16).toStdString()))) {
                // Only a number prefix is removed; a line without one keeps all its text.
                cursor.setPosition(block.position() + static_cast<int>(prefix), QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
            }
            prefixes.push_back(static_cast<int>(prefix));
        }
        cursor.endEditBlock();
    }
    doc->setUndoRedoEnabled(true);
    if (colours_.LineCount() == prefixes.size()) {
        for (std::size_t row = 0; row < prefixes.size(); ++row) {
            if (show)
                colours_.AddPrefix(static_cast<int>(row), prefixes[row], StyleKind::LineNumber);
            else
                colours_.DropPrefix(static_cast<int>(row), prefixes[row]);
        }
    } else {
        ResetColours();
    }
    showLineNumbers_ = show;
    setReadOnly(show);
}

int TPickBasicRichEdit::Row() const
{
    return document()->findBlock(textCursor().selectionStart()).blockNumber();
}

int TPickBasicRichEdit::Col() const
{
    const int start = textCursor().selectionStart();
    return start - document()->findBlock(start).position();
}

// --- lines -------------------------------------------------------------------------------------

int TPickBasicRichEdit::LineCount() const
{
    return document()->blockCount();
}

QString TPickBasicRichEdit::LineText(int row) const
{
    return document()->findBlockByNumber(row).text();
}

QStringList TPickBasicRichEdit::Lines() const
{
    return BlockTexts(*document(), false);
}

std::vector<std::string> TPickBasicRichEdit::LinesCp1252() const
{
    const QStringList texts = BlockTexts(*document(), showLineNumbers_);
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(texts.size()));
    for (qsizetype row = 0; row < texts.size(); ++row) {
        std::u16string text(reinterpret_cast<const char16_t*>(texts[row].utf16()),
                            static_cast<std::size_t>(texts[row].size()));
        std::replace(text.begin(), text.end(), kCarriageReturnSign, u'\r');
        std::optional<std::string> bytes = Utf16ToCp1252(text);
        if (!bytes)
            throw ETextFileError("Line " + std::to_string(row + 1) +
                                 " holds a character that the Windows-1252 code page cannot hold.");
        lines.push_back(std::move(*bytes));
    }
    return lines;
}

void TPickBasicRichEdit::SetLinesCp1252(const std::vector<std::string>& lines)
{
    // The whole text is built in one string, character for byte, as ShownChar shows each.
    std::size_t length = lines.empty() ? 0 : lines.size() - 1;
    for (const std::string& line : lines)
        length += line.size();
    QString text(static_cast<qsizetype>(length), Qt::Uninitialized);
    QChar* out = text.data();
    for (std::size_t row = 0; row < lines.size(); ++row) {
        if (row > 0)
            *out++ = QLatin1Char('\n');
        for (const char byte : lines[row])
            *out++ = ShownChar(byte);
    }

    ScopedCount guard(colouring_);
    showLineNumbers_ = false; // the new text holds no numbers
    setReadOnly(false);
    {
        // The text goes in plainly; each line is coloured when it is first shown.
        ScopedCount bulk(bulkEdits_);
        setPlainText(text);
    }
    std::vector<int> lengths;
    lengths.reserve(lines.size());
    for (const std::string& line : lines)
        lengths.push_back(static_cast<int>(line.size()));
    if (lengths.empty())
        lengths.push_back(0);
    colours_.Reset(lengths);
    viewport()->update();
    SetCaret(0, 0);
}

// --- colouring ---------------------------------------------------------------------------------

void TPickBasicRichEdit::ResetColours() const
{
    std::vector<int> lengths;
    lengths.reserve(static_cast<std::size_t>(document()->blockCount()));
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lengths.push_back(block.length() - 1);
    colours_.Reset(lengths);
    viewport()->update();
}

void TPickBasicRichEdit::TextChanged(int position, int removed, int added)
{
    const QTextDocument& doc = *document();
    if (bulkEdits_ > 0) {
        // The edit sets the store right itself; only a change of the line count is caught here.
        if (colours_.LineCount() != static_cast<std::size_t>(doc.blockCount()))
            ResetColours();
        return;
    }
    const QTextBlock first = doc.findBlock(position);
    TextEdit edit;
    edit.row = first.blockNumber();
    edit.column = position - first.position();
    edit.removed = removed;
    edit.inserted.clear();
    const int end = position + added;
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        const int from = std::max(position, block.position());
        const int to = std::min(end, block.position() + block.length() - 1);
        edit.inserted.push_back(std::max(to - from, 0));
        edit.insertedText = edit.insertedText || to > from;
        if (end <= block.position() + block.length() - 1)
            break;
    }
    if (position == plainTypingAt_ && removed == 0 && added > 0) {
        edit.typedKind = StyleKind::Text;
        plainTypingAt_ = end;
    } else {
        plainTypingAt_ = -1;
    }
    const bool hadMarks = colours_.HasMarks();
    const int lastRow = edit.row + static_cast<int>(edit.inserted.size()) - 1;
    bool followed =
        colours_.Apply(edit) && colours_.LineCount() == static_cast<std::size_t>(doc.blockCount());
    QTextBlock block = first;
    for (int row = edit.row; followed && row <= lastRow && block.isValid(); ++row, block = block.next())
        followed = colours_.Length(row) == block.length() - 1;
    if (!followed) {
        ResetColours();
        return;
    }
    if (hadMarks)
        viewport()->update();
}

void TPickBasicRichEdit::CaretMoved()
{
    if (plainTypingAt_ >= 0 && textCursor().position() != plainTypingAt_)
        plainTypingAt_ = -1;
}

std::vector<StyleRun> TPickBasicRichEdit::LexBlock(const QTextBlock& block) const
{
    const QString text = block.text();
    // The number in front of a line is none of the code's.
    const int prefix =
        showLineNumbers_ ? static_cast<int>(LineNumberPrefixLength(text.left(16).toStdString())) : 0;
    std::vector<StyleRun> runs = ToRuns(ColourLineStyles(ToLexerBytes(text.mid(prefix)), keyWords_));
    if (prefix > 0) {
        for (StyleRun& run : runs)
            run.start += prefix;
        runs.insert(runs.begin(), {0, prefix, StyleKind::LineNumber});
    }
    return runs;
}

bool TPickBasicRichEdit::SetRowRuns(const QTextBlock& block, std::vector<StyleRun> runs, bool repaint)
{
    const int row = block.blockNumber();
    if (row < 0 || static_cast<std::size_t>(row) >= colours_.LineCount())
        return false;
    if (colours_.IsColoured(row) && colours_.Runs(row) == runs)
        return false; // no relayout, no repaint
    colours_.SetRuns(row, std::move(runs));
    if (repaint)
        ShowNow(block);
    return true;
}

bool TPickBasicRichEdit::ColourBlock(const QTextBlock& block, bool repaint)
{
    return SetRowRuns(block, LexBlock(block), repaint);
}

void TPickBasicRichEdit::ColourRow(int row)
{
    const QTextBlock block = document()->findBlockByNumber(row);
    if (block.isValid())
        ColourBlock(block);
}

void TPickBasicRichEdit::EnsureColoured(const QTextBlock& block) const
{
    const int row = block.blockNumber();
    if (colours_.LineCount() != static_cast<std::size_t>(document()->blockCount()))
        ResetColours();
    if (!colours_.IsColoured(row))
        colours_.SetRuns(row, LexBlock(block));
}

bool TPickBasicRichEdit::ShowColours(const QTextBlock& block)
{
    EnsureColoured(block);
    const int row = block.blockNumber();
    if (colours_.IsShown(row))
        return false;
    colours_.SetShown(row);
    QList<QTextLayout::FormatRange> formats;
    for (const ShownRun& run : colours_.Shown(row)) {
        if (!NeedsFormat(run))
            continue;
        formats.push_back({run.start, run.length, FormatFor(run)});
    }
    QTextLayout& layout = *block.layout();
    if (formats.isEmpty() && layout.formats().isEmpty())
        return false;
    // The layout drops its lines, and the document counts the block as changed until FlushFormats.
    layout.setFormats(formats);
    return true;
}

void TPickBasicRichEdit::FlushFormats(int from, int length)
{
    // Left pending, the change would be handed to the next edit of the text, which would then seem
    // to span these lines. The document's layout counts such a change twice over, clears the lines
    // after it too and repaints the whole view: its signals are held, and the caller repaints.
    const QSignalBlocker quiet(document()->documentLayout());
    document()->markContentsDirty(from, length);
}

void TPickBasicRichEdit::ShowNow(const QTextBlock& block)
{
    // A block not laid out is not in view: it gets its formats when it comes into view.
    if (block.layout()->lineCount() == 0 || !ShowColours(block))
        return;
    FlushFormats(block.position(), block.length());
    if (const QRect shown = ShownRect(block); !shown.isEmpty())
        viewport()->update(shown);
}

QRect TPickBasicRichEdit::ShownRect(const QTextBlock& block) const
{
    QTextBlock shown = firstVisibleBlock();
    if (!block.isValid() || !shown.isValid() || block.blockNumber() < shown.blockNumber())
        return {};
    qreal top = contentOffset().y();
    const int bottom = viewport()->height();
    for (; shown.isValid() && top <= bottom; shown = shown.next()) {
        const qreal height = blockBoundingRect(shown).height();
        if (shown == block)
            return QRectF(0, top, viewport()->width(), height).toAlignedRect();
        top += height;
    }
    return {};
}

void TPickBasicRichEdit::ColourLine()
{
    if (showLineNumbers_)
        return;
    ScopedCount guard(colouring_);
    lastColouredRow_ = Row();
    ColourRow(lastColouredRow_);
    // What is typed next starts plain, not in the kind of the keyword or comment before it.
    if (!textCursor().hasSelection())
        plainTypingAt_ = textCursor().position();
}

void TPickBasicRichEdit::ColourCommentLine()
{
    if (showLineNumbers_ || lastColouredRow_ < 0 || lastColouredRow_ >= LineCount())
        return;
    ScopedCount guard(colouring_);
    const QTextBlock block = document()->findBlockByNumber(lastColouredRow_);
    if (block.length() > 1)
        SetRowRuns(block, {{0, block.length() - 1, StyleKind::Comment}});
    else
        SetRowRuns(block, {});
}

void TPickBasicRichEdit::ColourLines(int rowA, int rowB)
{
    if (showLineNumbers_)
        return;
    ScopedCount guard(colouring_);
    const int start = std::min(rowA, rowB);
    const int count = std::abs(rowA - rowB);
    const int last = std::min(std::max(start, start + count - 1), LineCount() - 1);
    QTextBlock block = document()->findBlockByNumber(std::max(start, 0));
    bool changed = false;
    for (int row = std::max(start, 0); row <= last && block.isValid(); ++row, block = block.next())
        changed = ColourBlock(block, false) || changed;
    if (changed)
        viewport()->update();
}

void TPickBasicRichEdit::ColourRange(int first, int last)
{
    const int count = LineCount();
    if (first >= 0 && first < count && last >= 0 && last < count)
        ColourLines(first, last);
}

// --- caret, selection, search ------------------------------------------------------------------

void TPickBasicRichEdit::GotoLine(int row)
{
    setFocus();
    SetCaret(0, row);
    ScrollCaretIntoView();
}

void TPickBasicRichEdit::ScrollCaretIntoView()
{
    ensureCursorVisible();
}

void TPickBasicRichEdit::SetCaret(int column, int row)
{
    const QTextBlock block = document()->findBlockByNumber(ClampRow(row, LineCount()));
    QTextCursor cursor = textCursor();
    cursor.setPosition(block.position() + std::clamp(column, 0, block.length() - 1));
    setTextCursor(cursor);
}

void TPickBasicRichEdit::SetTextFont(const QFont& chosen)
{
    QFont shown(chosen.family());
    shown.setStyleHint(QFont::TypeWriter);
    if (chosen.pointSizeF() > 0)
        shown.setPointSizeF(chosen.pointSizeF());
    else if (chosen.pixelSize() > 0)
        shown.setPixelSize(chosen.pixelSize());
    setFont(shown);
    document()->setDefaultFont(shown);
    RebuildFormats();
    ColourLines(0, LineCount());
}

void TPickBasicRichEdit::RefreshText()
{
    viewport()->update();
}

int TPickBasicRichEdit::SelStart() const
{
    return textCursor().selectionStart();
}

int TPickBasicRichEdit::SelLength() const
{
    const QTextCursor cursor = textCursor();
    return cursor.selectionEnd() - cursor.selectionStart();
}

void TPickBasicRichEdit::SetSelection(int start, int length)
{
    const int end = document()->characterCount() - 1;
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::clamp(start, 0, end));
    cursor.setPosition(std::clamp(start + std::max(length, 0), 0, end), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

QString TPickBasicRichEdit::SelText() const
{
    return textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

TTextAttributes TPickBasicRichEdit::SelAttributes() const
{
    const QTextCursor cursor = textCursor();
    const int at = cursor.hasSelection() ? cursor.selectionStart() : std::max(cursor.position() - 1, 0);
    const QTextBlock block = document()->findBlock(at);
    return StyleAt(block.blockNumber(), at - block.position());
}

QTextCharFormat TPickBasicRichEdit::CharFormatAt(int row, int column) const
{
    const QTextBlock block = document()->findBlockByNumber(row);
    if (!block.isValid())
        return FormatOf(StyleKind::Text);
    EnsureColoured(block);
    for (const ShownRun& run : colours_.Shown(row))
        if (column >= run.start && column < run.start + run.length)
            return FormatFor(run);
    return FormatOf(StyleKind::Text);
}

TTextAttributes TPickBasicRichEdit::StyleAt(int row, int column) const
{
    const QTextCharFormat format = CharFormatAt(row, column);
    TTextAttributes attributes;
    if (format.hasProperty(QTextFormat::ForegroundBrush))
        attributes.colour = format.foreground().color();
    attributes.bold = format.fontWeight() >= QFont::Bold;
    attributes.italic = format.fontItalic();
    attributes.underline = format.fontUnderline();
    return attributes;
}

void TPickBasicRichEdit::MarkText(int start, int length, const TTextAttributes& attributes)
{
    TextMark mark;
    mark.colour = ToTColor(attributes.colour);
    mark.bold = attributes.bold;
    mark.italic = attributes.italic;
    mark.underline = attributes.underline;
    const int end = start + std::max(length, 0);
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        mark.start = std::max(start - block.position(), 0);
        mark.length = std::min(end - block.position(), block.length() - 1) - mark.start;
        if (mark.length <= 0)
            continue;
        EnsureColoured(block);
        colours_.AddMark(block.blockNumber(), mark);
        ShowNow(block);
    }
}

void TPickBasicRichEdit::ClearMarks()
{
    for (const int row : colours_.ClearMarks())
        ShowNow(document()->findBlockByNumber(row));
}

bool TPickBasicRichEdit::ReplaceSelection(const QString& text)
{
    if (showLineNumbers_)
        return false;
    const int row = Row();
    QTextCursor cursor = textCursor();
    cursor.insertText(text);
    setTextCursor(cursor);
    ColourLines(row, Row());
    return true;
}

int TPickBasicRichEdit::FindText(const QString& text, int start, int length, SearchTypes types) const
{
    // The document separates its lines with U+2029; the search sees the line feeds of the lines.
    QString all = document()->toRawText();
    all.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return scrivel::FindText(std::u16string_view(reinterpret_cast<const char16_t*>(all.utf16()),
                                                 static_cast<std::size_t>(all.size())),
                             std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                 static_cast<std::size_t>(text.size())),
                             start, length, types);
}

// --- files and formatting ----------------------------------------------------------------------

QString TPickBasicRichEdit::DetectLineBreak(const QString& fileName)
{
    return QString::fromLatin1(scrivel::DetectLineBreak(QFile::encodeName(fileName).toStdString()));
}

void TPickBasicRichEdit::LoadTextFile(const QString& fileName)
{
    LoadText(ReadTextFile(QFile::encodeName(fileName).toStdString()));
    localFileName_ = fileName;
}

void TPickBasicRichEdit::LoadText(const LocalText& text)
{
    SetLinesCp1252(text.lines);
    lineBreak_ = QString::fromLatin1(text.lineBreak);
    lastLineEnded_ = text.lastLineEnded;
    saved_ = true;
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::min(1, document()->characterCount() - 1));
    setTextCursor(cursor);
}

void TPickBasicRichEdit::SaveTextFile(const QString& fileName)
{
    SaveTextFile(fileName, lineBreak_);
}

void TPickBasicRichEdit::SaveTextFile(const QString& fileName, const QString& lineBreak)
{
    // The numbers are left out of the file; they stay on screen.
    const LocalText text{LinesCp1252(), lineBreak.toStdString(), lastLineEnded_};
    // A line would be written only up to a NUL in it: refuse rather than drop the rest.
    for (std::size_t row = 0; row < text.lines.size(); ++row)
        if (text.lines[row].find('\0') != std::string::npos)
            throw ETextFileError("Line " + std::to_string(row + 1) +
                                 " holds a NUL character, which a text file cannot keep.");
    WriteTextFile(QFile::encodeName(fileName).toStdString(), text);
    saved_ = true;
}

void TPickBasicRichEdit::ReformatCode()
{
    const QStringList before = BlockTexts(*document(), showLineNumbers_);
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(before.size()));
    // UTF-8 keeps every character outside the code page intact; the rules look only at ASCII.
    for (const QString& line : before)
        lines.push_back(line.toStdString());
    const std::vector<std::string> after = ReformatLines(lines, {formatSpaceBoundary_, formatSpaceIndent_});
    if (after == lines)
        return;

    const bool numbers = showLineNumbers_;
    setShowLineNumbers(false);
    {
        ScopedCount guard(colouring_);
        {
            // The lines keep their number, so the store needs only the new lines' colours.
            ScopedCount bulk(bulkEdits_);
            QTextCursor cursor(document());
            cursor.beginEditBlock();
            for (std::size_t row = 0; row < after.size(); ++row) {
                if (after[row] == lines[row])
                    continue;
                const QTextBlock block = document()->findBlockByNumber(static_cast<int>(row));
                cursor.setPosition(block.position());
                cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
                cursor.insertText(QString::fromStdString(after[row]));
            }
            cursor.endEditBlock();
        }
        for (std::size_t row = 0; row < after.size(); ++row)
            if (after[row] != lines[row])
                ColourRow(static_cast<int>(row));
    }
    setShowLineNumbers(numbers);
    saved_ = false;
    emit onChange();
}

void TPickBasicRichEdit::RemoveBlankLines()
{
    const QStringList lines = BlockTexts(*document(), showLineNumbers_);
    auto isBlank = [](const QString& line) { return Trim(ToLexerBytes(line)).empty(); };
    if (std::none_of(lines.begin(), lines.end(), isBlank))
        return;

    const bool numbers = showLineNumbers_;
    setShowLineNumbers(false);
    {
        ScopedCount guard(colouring_);
        ScopedCount bulk(bulkEdits_); // the lines are all coloured afresh below
        QTextCursor cursor(document());
        cursor.beginEditBlock();
        // From the last line up, so that the rows still to visit keep their numbers.
        for (int row = static_cast<int>(lines.size()) - 1; row >= 0; --row) {
            if (!isBlank(lines[row]))
                continue;
            const QTextBlock block = document()->findBlockByNumber(row);
            if (block.next().isValid()) {
                cursor.setPosition(block.position());
                cursor.setPosition(block.next().position(), QTextCursor::KeepAnchor);
            } else {
                cursor.setPosition(std::max(block.position() - 1, 0));
                cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
            }
            cursor.removeSelectedText();
        }
        cursor.endEditBlock();
        ColourRange(0, LineCount() - 1);
    }
    setShowLineNumbers(numbers);
    saved_ = false;
    emit onChange();
}

std::string TPickBasicRichEdit::ToRtf() const
{
    std::vector<RtfLine> lines;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        RtfLine& line = lines.emplace_back();
        EnsureColoured(block);
        const QString text = block.text();
        for (const ShownRun& shown : colours_.Shown(block.blockNumber())) {
            const QTextCharFormat format = FormatFor(shown);
            RtfRun run;
            run.text.assign(reinterpret_cast<const char16_t*>(text.utf16()) + shown.start,
                            static_cast<std::size_t>(shown.length));
            if (format.hasProperty(QTextFormat::ForegroundBrush))
                run.colour = ToTColor(format.foreground().color());
            run.bold = format.fontWeight() >= QFont::Bold;
            run.italic = format.fontItalic();
            run.underline = format.fontUnderline();
            line.push_back(std::move(run));
        }
    }
    // The document's font is the one the text is shown in (the widget's, unless set on the document).
    const QFont shown = document()->defaultFont();
    RtfFont rtfFont;
    rtfFont.name = ToLexerBytes(shown.family());
    const double points = shown.pointSizeF() > 0 ? shown.pointSizeF() : shown.pixelSize() * 72.0 / 96.0;
    rtfFont.pointSize = std::max(static_cast<int>(points + 0.5), 1);
    return WriteRtf(lines, rtfFont);
}

QString TPickBasicRichEdit::ExportRTF(const QString& fileName)
{
    try {
        SaveLocalFile(QFile::encodeName(fileName).toStdString(), ToRtf());
    } catch (const std::exception& error) {
        throw std::runtime_error(std::string("Could not save RTF file : ") + error.what());
    }
    return QStringLiteral("OK");
}

std::unique_ptr<QTextDocument> TPickBasicRichEdit::ColouredCopy(int firstRow, int lastRow) const
{
    std::unique_ptr<QTextDocument> copy(document()->clone());
    QTextCursor cursor(copy.get());
    cursor.beginEditBlock();
    for (QTextBlock block = document()->findBlockByNumber(firstRow),
                    target = copy->findBlockByNumber(firstRow);
         block.isValid() && target.isValid() && block.blockNumber() <= lastRow;
         block = block.next(), target = target.next()) {
        EnsureColoured(block);
        for (const ShownRun& run : colours_.Shown(block.blockNumber())) {
            if (!NeedsFormat(run))
                continue;
            cursor.setPosition(target.position() + run.start);
            cursor.setPosition(target.position() + run.start + run.length, QTextCursor::KeepAnchor);
            cursor.setCharFormat(FormatFor(run));
        }
    }
    cursor.endEditBlock();
    return copy;
}

void TPickBasicRichEdit::Print(QPrinter* printer, const QString& jobTitle)
{
    printer->setDocName(jobTitle);
    // The printed page finds the colours as character formats of a copy of the text.
    const std::unique_ptr<QTextDocument> paper = ColouredCopy(0, LineCount() - 1);
    // On screen a long line scrolls sideways; on paper it wraps inside the margins, so that no
    // character is lost past the page's edge.
    QTextOption option = paper->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    paper->setDefaultTextOption(option);
    paper->print(printer);
}

QMimeData* TPickBasicRichEdit::createMimeDataFromSelection() const
{
    // The copied text carries its colours as rich text, Markdown and an ODF text, as a copy out of
    // a document holding them as formats would.
    const QTextCursor selection = textCursor();
    const int first = document()->findBlock(selection.selectionStart()).blockNumber();
    const int last = document()->findBlock(selection.selectionEnd()).blockNumber();
    const std::unique_ptr<QTextDocument> copy = ColouredCopy(first, last);
    QTextCursor within(copy.get());
    within.setPosition(selection.selectionStart());
    within.setPosition(selection.selectionEnd(), QTextCursor::KeepAnchor);
    const QTextDocumentFragment fragment(within);
    auto mime = std::make_unique<QMimeData>();
    mime->setText(fragment.toPlainText());
    if (!fragment.isEmpty()) {
        mime->setHtml(fragment.toHtml());
        mime->setData(QStringLiteral("text/markdown"), fragment.toMarkdown().toUtf8());
        QBuffer odf;
        QTextDocumentWriter(&odf, "ODF").write(fragment);
        mime->setData(QStringLiteral("application/vnd.oasis.opendocument.text"), odf.data());
    }
    return mime.release(); // the caller owns it
}

// --- events ------------------------------------------------------------------------------------

void TPickBasicRichEdit::Change()
{
    if (ColouringInProgress())
        return;
    saved_ = false;
    emit onChange();
}

void TPickBasicRichEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    downSelStart_ = SelStart();
    downLineCount_ = LineCount();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (!shift)
            ColourLine(); // before the caret leaves the line
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        lastColouredRow_ = Row();
        break;
    default:
        break;
    }

    // Shift+Tab types a tab as well (it arrives as Backtab).
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        event->accept();
        if (!isReadOnly()) {
            QTextCursor cursor = textCursor();
            cursor.insertText(QString(kTabBlanks, QLatin1Char(' ')));
            setTextCursor(cursor);
        }
        return;
    }
    const QString text = event->text();
    if (text.size() == 1 && QStringLiteral("\r ().:=").contains(text[0]))
        ColourLine(); // the line is complete up to here
    QPlainTextEdit::keyPressEvent(event);
}

void TPickBasicRichEdit::keyReleaseEvent(QKeyEvent* event)
{
    const int upLineCount = LineCount();
    QPlainTextEdit::keyReleaseEvent(event);
    emit onKeyUp(event->key(), event->modifiers());

    const int key = event->key();
    if ((key == Qt::Key_Left || key == Qt::Key_Right) && Row() != lastColouredRow_ && !showLineNumbers_) {
        // The caret left its line sideways: colour the line it left.
        const QTextBlock left = document()->findBlock(downSelStart_);
        ScopedCount guard(colouring_);
        lastColouredRow_ = left.blockNumber();
        ColourRow(lastColouredRow_);
    }
    if (upLineCount > downLineCount_)
        ColourLines(document()->findBlock(downSelStart_).blockNumber(), Row());
}

void TPickBasicRichEdit::paintEvent(QPaintEvent* event)
{
    // The lines coming into view are coloured once, and get their runs as layout formats before
    // they are laid out. A block not laid out yet is taken for one line no higher than the font,
    // so that no line in view is missed; one more line than fits is done as well.
    const QFontMetricsF metrics(document()->defaultFont());
    const qreal lineHeight = std::min(metrics.height(), metrics.lineSpacing());
    const qreal bottom = viewport()->height() + lineHeight;
    qreal top = contentOffset().y();
    int from = -1, to = -1;
    QRectF formatted;
    for (QTextBlock block = firstVisibleBlock(); block.isValid() && top <= bottom; block = block.next()) {
        const qreal height = block.layout()->lineCount() > 0 ? blockBoundingRect(block).height() : lineHeight;
        if (ShowColours(block)) {
            from = from < 0 ? block.position() : from;
            to = block.position() + block.length();
            formatted |= QRectF(0, top, viewport()->width(), height);
        }
        top += height;
    }
    if (from >= 0) {
        FlushFormats(from, to - from);
        // Lines given formats outside what this paint covers are painted next.
        if (!event->rect().contains(formatted.toAlignedRect()))
            viewport()->update(formatted.toAlignedRect());
    }
    QPlainTextEdit::paintEvent(event);
}

void TPickBasicRichEdit::mouseReleaseEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseReleaseEvent(event);
    emit onClick();
}

bool TPickBasicRichEdit::canInsertFromMimeData(const QMimeData* source) const
{
    return !showLineNumbers_ && QPlainTextEdit::canInsertFromMimeData(source);
}

void TPickBasicRichEdit::insertFromMimeData(const QMimeData* source)
{
    if (!showLineNumbers_) // the numbered text is read-only
        QPlainTextEdit::insertFromMimeData(source);
}
