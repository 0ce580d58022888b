#include "scrivel/editor/PickBasicRichEdit.h"

#include "common/OmbryStringManip.h"
#include "scrivel/editor/LineNumbers.h"
#include "scrivel/editor/LocalTextFile.h"
#include "scrivel/editor/PickBasicFormat.h"
#include "scrivel/editor/RtfWriter.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPen>
#include <QPrinter>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace scrivel;

// Marks the control's own edits of selection and attributes, so that they are not reported as changes.
class TPickBasicRichEdit::ColouringGuard
{
public:
    explicit ColouringGuard(TPickBasicRichEdit& edit) : edit_(edit) { ++edit_.colouring_; }
    ~ColouringGuard() { --edit_.colouring_; }
    ColouringGuard(const ColouringGuard&) = delete;
    ColouringGuard& operator=(const ColouringGuard&) = delete;

private:
    TPickBasicRichEdit& edit_;
};

namespace {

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
            const std::optional<unsigned char> byte = UnicodeToCp1252(ch);
            bytes[i] = static_cast<char>(byte ? *byte : 0x1A);
        }
    }
    return bytes;
}

// How a byte of a line is shown: its code page character, a CR as the sign.
QChar ShownChar(char byte)
{
    return byte == '\r' ? QChar(kCarriageReturnSign)
                        : QChar(Cp1252ToUnicode(static_cast<unsigned char>(byte)));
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
    connect(this, &QPlainTextEdit::textChanged, this, &TPickBasicRichEdit::Change);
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
}

const QTextCharFormat& TPickBasicRichEdit::FormatOf(StyleKind kind) const
{
    return formats_[static_cast<int>(kind)];
}

void TPickBasicRichEdit::setShowLineNumbers(bool show)
{
    if (show == showLineNumbers_ || (show && LineCount() < 2))
        return;
    ColouringGuard guard(*this);
    QTextDocument* doc = document();
    // The numbers are no edit of the user's: they never enter the undo history.
    doc->setUndoRedoEnabled(false);
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    unsigned number = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        cursor.setPosition(block.position());
        if (show) {
            cursor.insertText(QString::fromLatin1(LineNumberPrefix(++number)),
                              FormatOf(StyleKind::LineNumber));
        } else if (const std::size_t prefix = LineNumberPrefixLength(block.text().left(16).toStdString())) {
            // Only a number prefix is removed; a line without one keeps all its text.
            cursor.setPosition(block.position() + static_cast<int>(prefix), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
    }
    cursor.endEditBlock();
    doc->setUndoRedoEnabled(true);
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

    ColouringGuard guard(*this);
    showLineNumbers_ = false; // the new text holds no numbers
    setReadOnly(false);
    QTextDocument* doc = document();
    doc->setUndoRedoEnabled(false);
    clear();
    // The text goes in in the plain text format, so colouring only touches what stands out; one
    // edit block, so the view lays the text out once. It goes in a few lines at a time, each piece
    // coloured straight after: the document's fragments split for the colours are then the ones
    // just made, still in the processor's cache, which makes a long load about a tenth faster than
    // colouring after the whole text is in.
    constexpr int kPieceCharacters = 384;
    // The lexer reads the lines on a thread of its own, well ahead of the document work, which waits
    // for a line's runs only if it ever catches up. Every byte of the code page comes back from
    // ToLexerBytes as the byte it was shown from, so the lexer reads the loaded bytes themselves.
    std::vector<std::vector<StyleRun>> lineRuns(lines.size());
    std::atomic<std::size_t> lexed = 0;
    const std::jthread lexer([&] {
        for (std::size_t row = 0; row < lines.size(); ++row) {
            lineRuns[row] = ToRuns(ColourLineStyles(lines[row], keyWords_));
            lexed.store(row + 1, std::memory_order_release);
        }
    });
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    int lineStart = 0;
    for (std::size_t first = 0, last = 0; first < lines.size(); first = last) {
        // A piece runs from the line break before its first line (the first piece has none) to the
        // end of its last line.
        const int pieceStart = first == 0 ? 0 : lineStart - 1;
        int pieceEnd = lineStart;
        for (last = first; last < lines.size() && pieceEnd - pieceStart < kPieceCharacters; ++last)
            pieceEnd += (last > first ? 1 : 0) + static_cast<int>(lines[last].size());
        cursor.setPosition(pieceStart);
        cursor.insertText(QString::fromRawData(text.constData() + pieceStart, pieceEnd - pieceStart),
                          FormatOf(StyleKind::Text));
        for (std::size_t row = first; row < last; ++row) {
            while (lexed.load(std::memory_order_acquire) <= row)
                std::this_thread::yield();
            for (const StyleRun& run : lineRuns[row]) {
                if (run.kind == StyleKind::Text)
                    continue;
                cursor.setPosition(lineStart + run.start);
                cursor.setPosition(lineStart + run.start + run.length, QTextCursor::KeepAnchor);
                cursor.setCharFormat(FormatOf(run.kind));
            }
            lineStart += static_cast<int>(lines[row].size()) + 1;
        }
    }
    cursor.endEditBlock();
    doc->setUndoRedoEnabled(true);
    SetCaret(0, 0);
}

// --- colouring ---------------------------------------------------------------------------------

void TPickBasicRichEdit::ApplyStyles(const QTextBlock& block, const std::vector<StyleRun>& runs)
{
    struct Piece
    {
        int start, end;
        QTextCharFormat format;
    };
    std::vector<Piece> pieces;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int start = fragment.position() - block.position();
        pieces.push_back({start, start + fragment.length(), fragment.charFormat()});
    }
    // Only runs not already in their format are touched: no change, no undo step, no relayout for them.
    QTextCursor cursor(document());
    auto piece = pieces.begin();
    for (const StyleRun& run : runs) {
        const int runEnd = run.start + run.length;
        const QTextCharFormat& format = FormatOf(run.kind);
        while (piece != pieces.end() && piece->end <= run.start)
            ++piece;
        bool same = true;
        for (auto p = piece; same && p != pieces.end() && p->start < runEnd; ++p)
            same = p->format == format;
        if (same)
            continue;
        cursor.setPosition(block.position() + run.start);
        cursor.setPosition(block.position() + runEnd, QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
}

void TPickBasicRichEdit::ColourBlock(const QTextBlock& block)
{
    ApplyStyles(block, ToRuns(ColourLineStyles(ToLexerBytes(block.text()), keyWords_)));
}

void TPickBasicRichEdit::ColourRow(int row)
{
    const QTextBlock block = document()->findBlockByNumber(row);
    if (block.isValid())
        ColourBlock(block);
}

void TPickBasicRichEdit::ColourLine()
{
    if (showLineNumbers_)
        return;
    ColouringGuard guard(*this);
    lastColouredRow_ = Row();
    // Joined to the edit that made the line, so one undo takes back both. Caret and selection stay.
    QTextCursor cursor(document());
    cursor.joinPreviousEditBlock();
    ColourRow(lastColouredRow_);
    cursor.endEditBlock();
    // What is typed next starts plain, not in the format of the keyword or comment before it.
    if (!textCursor().hasSelection())
        setCurrentCharFormat(FormatOf(StyleKind::Text));
}

void TPickBasicRichEdit::ColourCommentLine()
{
    if (showLineNumbers_ || lastColouredRow_ < 0 || lastColouredRow_ >= LineCount())
        return;
    ColouringGuard guard(*this);
    const QTextBlock block = document()->findBlockByNumber(lastColouredRow_);
    ApplyStyles(block, {{0, block.length() - 1, StyleKind::Comment}});
}

void TPickBasicRichEdit::ColourLines(int rowA, int rowB)
{
    if (showLineNumbers_)
        return;
    ColouringGuard guard(*this);
    const int start = std::min(rowA, rowB);
    const int count = std::abs(rowA - rowB);
    const int last = std::min(std::max(start, start + count - 1), LineCount() - 1);
    QTextCursor cursor(document());
    cursor.joinPreviousEditBlock();
    QTextBlock block = document()->findBlockByNumber(std::max(start, 0));
    for (int row = std::max(start, 0); row <= last && block.isValid(); ++row, block = block.next())
        ColourBlock(block);
    cursor.endEditBlock();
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
    // The attributes of the selection's first character (of the one before the caret without one).
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        cursor.setPosition(cursor.selectionStart() + 1);
    const QTextCharFormat format = cursor.charFormat();
    TTextAttributes attributes;
    if (format.hasProperty(QTextFormat::ForegroundBrush))
        attributes.colour = format.foreground().color();
    attributes.bold = format.fontWeight() >= QFont::Bold;
    attributes.italic = format.fontItalic();
    attributes.underline = format.fontUnderline();
    return attributes;
}

void TPickBasicRichEdit::SetSelAttributes(const TTextAttributes& attributes)
{
    ColouringGuard guard(*this);
    QTextCharFormat format;
    if (attributes.colour.isValid())
        format.setForeground(attributes.colour);
    format.setFontWeight(attributes.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(attributes.italic);
    format.setFontUnderline(attributes.underline);
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        cursor.setCharFormat(format);
    else
        setCurrentCharFormat(format);
}

bool TPickBasicRichEdit::ReplaceSelection(const QString& text)
{
    if (showLineNumbers_)
        return false;
    const int row = Row();
    QTextCursor cursor = textCursor();
    cursor.insertText(text, FormatOf(StyleKind::Text));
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
        ColouringGuard guard(*this);
        QTextCursor cursor(document());
        cursor.beginEditBlock();
        for (std::size_t row = 0; row < after.size(); ++row) {
            if (after[row] == lines[row])
                continue;
            const QTextBlock block = document()->findBlockByNumber(static_cast<int>(row));
            cursor.setPosition(block.position());
            cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
            cursor.insertText(QString::fromStdString(after[row]), FormatOf(StyleKind::Text));
            ColourRow(static_cast<int>(row));
        }
        cursor.endEditBlock();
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
        ColouringGuard guard(*this);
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
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            RtfRun run;
            const QString text = fragment.text();
            run.text.assign(reinterpret_cast<const char16_t*>(text.utf16()),
                            static_cast<std::size_t>(text.size()));
            if (format.hasProperty(QTextFormat::ForegroundBrush)) {
                const QColor c = format.foreground().color();
                run.colour = static_cast<TColor>(c.red()) | static_cast<TColor>(c.green()) << 8 |
                             static_cast<TColor>(c.blue()) << 16;
            }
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

void TPickBasicRichEdit::Print(QPrinter* printer, const QString& jobTitle)
{
    printer->setDocName(jobTitle);
    // On screen a long line scrolls sideways; on paper it wraps inside the margins, so that no
    // character is lost past the page's edge.
    const std::unique_ptr<QTextDocument> paper(document()->clone());
    QTextOption option = paper->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    paper->setDefaultTextOption(option);
    paper->print(printer);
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
        ColouringGuard guard(*this);
        lastColouredRow_ = left.blockNumber();
        QTextCursor cursor(document());
        cursor.joinPreviousEditBlock();
        ColourRow(lastColouredRow_);
        cursor.endEditBlock();
    }
    if (upLineCount > downLineCount_)
        ColourLines(document()->findBlock(downSelStart_).blockNumber(), Row());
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
