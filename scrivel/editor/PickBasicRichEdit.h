// TPickBasicRichEdit: the Pick BASIC text control of the editor. Colours each line when the caret
// leaves or completes it, shows line numbers (read-only meanwhile), re-indents, drops blank lines,
// loads and saves local files with their own line break, exports RTF and prints.
// The text holds no colours: they live in a colour store beside it, one entry a line, and reach the
// screen as layout formats of the lines about to be painted, so they cost the document nothing and
// never enter undo. A loaded line is coloured when it is first shown; printing, the RTF export and
// StyleAt read the store.
#pragma once

#include "scrivel/editor/ColourStore.h"
#include "scrivel/editor/LocalTextFile.h"
#include "scrivel/editor/PickBasicSyntax.h"
#include "scrivel/editor/TextSearch.h"

#include <QColor>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>

#include <memory>
#include <string>
#include <vector>

class QPrinter;
class QTextBlock;

// Colour and style of a stretch of text (an invalid colour is the control's default text colour).
struct TTextAttributes
{
    QColor colour;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

class TPickBasicRichEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit TPickBasicRichEdit(QWidget* parent = nullptr);
    ~TPickBasicRichEdit() override;

    // --- properties -------------------------------------------------------------------------
    QStringList KeyWords() const;
    void setKeyWords(const QStringList& words);
    bool IsKeyWord(const QString& token) const;
    static bool IsCommentStart(const QString& text);

    // An invalid QColor stands for the default text colour.
    QColor CommentColour() const { return commentColour_; }
    void setCommentColour(const QColor& c);
    QColor QuotedtextColour() const { return quotedColour_; }
    void setQuotedtextColour(const QColor& c);
    QColor LabelColour() const { return labelColour_; }
    void setLabelColour(const QColor& c);
    QColor textColour() const { return textColour_; }
    void settextColour(const QColor& c);
    QColor LineNumberColour() const { return lineNumberColour_; }
    void setLineNumberColour(const QColor& c);
    static QColor ToQColor(scrivel::TColor colour);
    static scrivel::TColor ToTColor(const QColor& colour);

    int FormatSpaceBoundary() const { return formatSpaceBoundary_; }
    void setFormatSpaceBoundary(int blanks) { formatSpaceBoundary_ = blanks; }
    int FormatSpaceIndent() const { return formatSpaceIndent_; }
    void setFormatSpaceIndent(int blanks) { formatSpaceIndent_ = blanks; }

    bool ShowLineNumbers() const { return showLineNumbers_; }
    // Adds or removes the numbers; nothing for texts of fewer than two lines. Clears undo history.
    void setShowLineNumbers(bool show);

    // The text equals what was last loaded or saved.
    bool Saved() const { return saved_; }
    void setSaved(bool saved) { saved_ = saved; }
    bool ColouringInProgress() const { return colouring_ > 0; }
    QString LocalFileName() const { return localFileName_; }
    void setLocalFileName(const QString& name) { localFileName_ = name; }
    // LF or CR LF: the break of the text last loaded, used when saving.
    QString LineBreak() const { return lineBreak_; }
    // Whether a save ends the last line with the break too: as the text last loaded did.
    bool LastLineEnded() const { return lastLineEnded_; }

    // 0-based caret line and column (of the selection start).
    int Row() const;
    int Col() const;
    int line() const { return Row(); }
    int Column() const { return Col(); }

    // --- lines ------------------------------------------------------------------------------
    int LineCount() const;
    QString LineText(int row) const;
    QStringList Lines() const;
    // The text as Windows-1252 lines without line numbers; throws scrivel::ETextFileError when a
    // character has no byte in the code page. A CR inside a line is shown as the sign U+240D.
    std::vector<std::string> LinesCp1252() const;
    // Replaces the whole text by these lines (as a load does), colours it, puts the caret at the start
    // and clears undo history; Saved, LocalFileName and LineBreak are left to the caller.
    void SetLinesCp1252(const std::vector<std::string>& lines);

    // --- colouring --------------------------------------------------------------------------
    void ColourLine();
    void ColourCommentLine();
    void ColourLines(int rowA, int rowB);
    void ColourRange(int first, int last);

    // --- caret, selection, search -----------------------------------------------------------
    void GotoLine(int row);
    void ScrollCaretIntoView();
    void SetCaret(int column, int row);
    // Shows the text in the family and size of chosen and recolours it. Bold and italic stay the
    // colouring's: a style the font names ("Italic", "Book") would otherwise override them all.
    // Caret and selection stay where they are.
    void SetTextFont(const QFont& chosen);
    void RefreshText();
    int SelStart() const;
    int SelLength() const;
    void SetSelection(int start, int length);
    QString SelText() const;
    // The attributes of the selection's first character (of the one before the caret without one).
    TTextAttributes SelAttributes() const;
    // How a character is shown: its kind's format, or the mark over it. A line not yet shown is
    // coloured first, as its first paint would.
    QTextCharFormat CharFormatAt(int row, int column) const;
    TTextAttributes StyleAt(int row, int column) const;
    // Shows the text in these attributes over its colours until ClearMarks or the next change of
    // the text (the replace dialog's mark of the occurrence it asks about). No change of the text.
    void MarkText(int start, int length, const TTextAttributes& attributes);
    void ClearMarks();
    // Replaces the selection, puts the caret after the new text and recolours the rows it spans.
    // Refused (false) while line numbers are shown.
    bool ReplaceSelection(const QString& text);
    // Match position in [start, start + length) or -1.
    int FindText(const QString& text, int start, int length, scrivel::SearchTypes types) const;

    // --- files and formatting ---------------------------------------------------------------
    static QString DetectLineBreak(const QString& fileName);
    // Throws scrivel::ETextFileError.
    void LoadTextFile(const QString& fileName);
    // Everything LoadTextFile does but naming the file: the text, its break for saving, the
    // colouring, Saved, the caret after the first character.
    void LoadText(const scrivel::LocalText& text);
    // Throws scrivel::ETextFileError, also when a line holds a character the file cannot keep.
    void SaveTextFile(const QString& fileName);
    void SaveTextFile(const QString& fileName, const QString& lineBreak);
    void ReformatCode();
    void RemoveBlankLines();
    // Returns "OK"; throws std::runtime_error "Could not save RTF file : " + cause.
    QString ExportRTF(const QString& fileName);
    // The rich text ExportRTF writes.
    std::string ToRtf() const;
    void Print(QPrinter* printer, const QString& jobTitle);

signals:
    void onChange();
    void onKeyUp(int key, Qt::KeyboardModifiers modifiers);
    void onClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void Change();
    // Follows a change of the text into the colour store.
    void TextChanged(int position, int removed, int added);
    void CaretMoved();
    // Every line uncoloured, as after a load.
    void ResetColours() const;
    std::vector<scrivel::StyleRun> LexBlock(const QTextBlock& block) const;
    // Whether the runs changed; repaint asks for the block's repaint when it is in view.
    bool SetRowRuns(const QTextBlock& block, std::vector<scrivel::StyleRun> runs, bool repaint = true);
    bool ColourBlock(const QTextBlock& block, bool repaint = true);
    void ColourRow(int row);
    // Colours the block if it never was; the store then holds runs for it.
    void EnsureColoured(const QTextBlock& block) const;
    // Puts the block's runs into its layout when they are not there yet; whether it did.
    bool ShowColours(const QTextBlock& block);
    // Tells the document's layout of the blocks whose formats were set, in [from, from + length).
    void FlushFormats(int from, int length);
    // ShowColours at once for a block in view (or seen before), which is laid out and painted again.
    void ShowNow(const QTextBlock& block);
    // Where the block stands in the viewport; empty when it is out of view.
    QRect ShownRect(const QTextBlock& block) const;
    void RebuildFormats();
    const QTextCharFormat& FormatOf(scrivel::StyleKind kind) const;
    // Whether the run is shown in a format of its own (on screen, on paper, in a copy).
    bool NeedsFormat(const scrivel::ShownRun& run) const;
    QTextCharFormat FormatFor(const scrivel::ShownRun& run) const;
    // A copy of the document with the colours of the rows from firstRow to lastRow as character
    // formats, for the printed page and the clipboard.
    std::unique_ptr<QTextDocument> ColouredCopy(int firstRow, int lastRow) const;

    scrivel::KeyWordList keyWords_;
    // Colouring a line on demand changes nothing the control shows, so readers may do it.
    mutable scrivel::ColourStore colours_;
    // Edits of the control's own that fix the store themselves (a load, line numbers, reformat).
    int bulkEdits_ = 0;
    // Where what is typed takes the plain kind: after a colouring, until the caret moves elsewhere.
    int plainTypingAt_ = -1;
    QColor commentColour_, quotedColour_, labelColour_, textColour_, lineNumberColour_;
    QTextCharFormat formats_[6];
    int formatSpaceBoundary_ = 0;
    int formatSpaceIndent_ = 0;
    bool showLineNumbers_ = false;
    bool saved_ = true;
    int colouring_ = 0;
    QString localFileName_;
    QString lineBreak_ = QStringLiteral("\n");
    bool lastLineEnded_ = true;
    int lastColouredRow_ = 0;
    // Selection start and line count at key-down, for the key-up to see what the key did.
    int downSelStart_ = 0, downLineCount_ = 0;
};
