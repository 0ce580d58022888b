// TPickBasicRichEdit: the Pick BASIC text control of the editor. Colours each line when the caret
// leaves or completes it, shows line numbers (read-only meanwhile), re-indents, drops blank lines,
// loads and saves local files with their own line break, exports RTF and prints.
// Character formats live in the document itself, so they can be read back, printed and exported.
#pragma once

#include "scrivel/editor/LocalTextFile.h"
#include "scrivel/editor/PickBasicSyntax.h"
#include "scrivel/editor/TextSearch.h"

#include <QColor>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>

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
    TTextAttributes SelAttributes() const;
    void SetSelAttributes(const TTextAttributes& attributes);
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
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    class ColouringGuard;

    void Change();
    void ApplyStyles(const QTextBlock& block, const std::vector<scrivel::StyleRun>& runs);
    void ColourBlock(const QTextBlock& block);
    void ColourRow(int row);
    void RebuildFormats();
    const QTextCharFormat& FormatOf(scrivel::StyleKind kind) const;

    scrivel::KeyWordList keyWords_;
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
