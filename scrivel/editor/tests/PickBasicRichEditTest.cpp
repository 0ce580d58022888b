/*
 * Tests TPickBasicRichEdit, a QPlainTextEdit that colours Pick BASIC. Keywords are bold, comments
 * italic green, quoted text navy, labels purple and line numbers blue. Lines are coloured when a
 * word is completed, when the caret leaves a line, on load and when CharFormatAt is asked. The
 * colours are kept outside the document's character formats and undo history. Showing line numbers
 * makes the control read-only and leaves the text under them as it was. Load and save go through
 * LocalTextFile in Cp1252 and must keep files byte for byte. RTF export, clipboard copy, find,
 * marks, reformatting and pixel-exact painting are also checked.
 */
#include "scrivel/editor/PickBasicRichEdit.h"
#include "scrivel/editor/tests/RtfReader.h"
#include "tests/support/TempDirectory.h"

#include "scrivel/editor/LocalTextFile.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

using namespace scrivel;

namespace {

// Each test gets a fresh editor and temporary directory.
class RichEditTest : public ::testing::Test
{
protected:
    // Sets the text as a load does, saved, with every line coloured as its first paint would.
    void SetText(const std::vector<std::string>& lines)
    {
        edit.SetLinesCp1252(lines);
        // Tests start from the saved state so they can tell whether a later action changes Saved.
        edit.setSaved(true);
        for (int row = 0; row < edit.LineCount(); ++row)
            edit.CharFormatAt(row, 0);
    }

    QTextCharFormat FormatAt(int row, int col) const { return edit.CharFormatAt(row, col); }
    // Any weight at or above QFont::Bold counts as bold.
    bool BoldAt(int row, int col) const { return FormatAt(row, col).fontWeight() >= QFont::Bold; }
    bool ItalicAt(int row, int col) const { return FormatAt(row, col).fontItalic(); }
    QColor ColourAt(int row, int col) const
    {
        const QTextCharFormat format = FormatAt(row, col);
        // With no foreground brush the result is an invalid QColor, which stands for the default
        // text colour; tests check it with isValid.
        return format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : QColor();
    }

    TempDirectory dir;
    TPickBasicRichEdit edit;
};

} // namespace

TEST_F(RichEditTest, StartsAsTheControlIsDescribed)
{
    EXPECT_TRUE(edit.Saved());
    EXPECT_EQ(edit.LineBreak(), "\n");
    EXPECT_FALSE(edit.ShowLineNumbers());
    EXPECT_EQ(edit.CommentColour(), QColor(0, 128, 0));
    EXPECT_EQ(edit.QuotedtextColour(), QColor(0, 0, 128));
    EXPECT_EQ(edit.LabelColour(), QColor(128, 0, 128));
    EXPECT_FALSE(edit.textColour().isValid());
    EXPECT_EQ(edit.LineNumberColour(), QColor(0, 0, 255));
    // The default keyword list holds 347 entries, so any change to the list changes this count.
    EXPECT_EQ(edit.KeyWords().size(), 347);
    EXPECT_EQ(edit.lineWrapMode(), QPlainTextEdit::NoWrap);
}

TEST_F(RichEditTest, TypingColoursTheLineWhenItIsCompleted)
{
    QTest::keyClicks(&edit, "PRINT");
    EXPECT_FALSE(BoldAt(0, 0)) << "nothing is coloured before the word is complete";
    // The blank completes the word and colours it; PRINT was plain before it.
    QTest::keyClick(&edit, Qt::Key_Space);
    EXPECT_TRUE(BoldAt(0, 0));
    QTest::keyClicks(&edit, "X");
    // Column 6 is the X just typed after "PRINT ".
    EXPECT_FALSE(BoldAt(0, 6)) << "what is typed after a keyword is plain";
    QTest::keyClick(&edit, Qt::Key_Space);
    EXPECT_TRUE(BoldAt(0, 4));
    EXPECT_FALSE(ColourAt(0, 0).isValid()) << "keywords keep the default colour";
    EXPECT_FALSE(BoldAt(0, 6));
    EXPECT_FALSE(edit.Saved());

    // "PRINT X " is 8 characters, so the opening quote is column 8 and A is column 9.
    QTest::keyClicks(&edit, "\"A;B\"");
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(edit.LineCount(), 2);
    EXPECT_EQ(ColourAt(0, 9), QColor(0, 0, 128));
    EXPECT_FALSE(ColourAt(0, 8).isValid()) << "the quote itself keeps the text colour";

    QTest::keyClicks(&edit, "* note");
    QTest::keyClick(&edit, Qt::Key_Return);
    QTest::keyClicks(&edit, "Y");
    EXPECT_FALSE(ItalicAt(2, 0)) << "the line after a comment starts plain";
    QTest::keyClick(&edit, Qt::Key_Up);
    EXPECT_TRUE(ItalicAt(1, 0));
    EXPECT_EQ(ColourAt(1, 3), QColor(0, 128, 0));
}

TEST_F(RichEditTest, MovingSidewaysOffALineColoursIt)
{
    SetText({"A", "B"});
    QTextCursor program(edit.document()->findBlockByNumber(1));
    // Text inserted through a QTextCursor bypasses the key handling that colours lines.
    program.insertText("REM x "); // uncoloured, as a program edit leaves it
    EXPECT_FALSE(ItalicAt(1, 0));
    edit.SetCaret(0, 1);
    QTest::keyClick(&edit, Qt::Key_Right);
    EXPECT_FALSE(ItalicAt(1, 0)) << "still on the line";
    QTest::keyClick(&edit, Qt::Key_Left);
    EXPECT_FALSE(ItalicAt(1, 0)) << "still on the line";
    QTest::keyClick(&edit, Qt::Key_Left);
    EXPECT_EQ(edit.Row(), 0);
    EXPECT_TRUE(ItalicAt(1, 0));
    EXPECT_EQ(ColourAt(1, 4), QColor(0, 128, 0));
}

TEST_F(RichEditTest, TabInsertsFiveBlanks)
{
    QTest::keyClicks(&edit, "AB");
    QTest::keyClick(&edit, Qt::Key_Left);
    // The caret sits between A and B, so five blanks go in and the caret ends at column 1 + 5 = 6.
    QTest::keyClick(&edit, Qt::Key_Tab);
    EXPECT_EQ(edit.LineText(0), "A     B");
    EXPECT_EQ(edit.Col(), 6);

    // With Shift, and over a selection, too: never a tab character.
    edit.SetSelection(0, 1);
    QTest::keyClick(&edit, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(edit.LineText(0), "          B");
    EXPECT_EQ(edit.Col(), 5);
}

TEST_F(RichEditTest, ColouringLeavesCaretAndSelectionAlone)
{
    SetText({"PRINT X", "10 Y = 1", "* note"});
    edit.SetSelection(3, 7);
    edit.ColourLines(0, edit.LineCount());
    edit.ColourLine();
    edit.ColourCommentLine();
    EXPECT_EQ(edit.SelStart(), 3);
    EXPECT_EQ(edit.SelLength(), 7);
    EXPECT_TRUE(edit.Saved()) << "colouring is no change of the text";
    EXPECT_EQ(ColourAt(1, 0), QColor(128, 0, 128));
    EXPECT_TRUE(ItalicAt(2, 2));
}

TEST_F(RichEditTest, RowColAndGotoLine)
{
    SetText({"first", "second line", "third"});
    edit.SetCaret(4, 1);
    EXPECT_EQ(edit.Row(), 1);
    EXPECT_EQ(edit.Col(), 4);
    EXPECT_EQ(edit.line(), 1);
    EXPECT_EQ(edit.Column(), 4);
    // The position is 5 + 1 + 4 = 10.
    EXPECT_EQ(edit.SelStart(), 10); // "first" and one line break before it
    // GotoLine takes a zero-based row and puts the caret at column 0. Row 99 lies past the end and
    // leaves the caret on the last row.
    edit.GotoLine(2);
    EXPECT_EQ(edit.Row(), 2);
    EXPECT_EQ(edit.Col(), 0);
    edit.GotoLine(99);
    EXPECT_EQ(edit.Row(), 2);
    // The column is clamped to the line's length, 5 for "first".
    edit.SetCaret(99, 0);
    EXPECT_EQ(edit.Col(), 5);
}

TEST_F(RichEditTest, LineNumbersShowReadOnlyAndHideToTheExactText)
{
    SetText({"only line"});
    edit.setShowLineNumbers(true);
    // A one-line text refuses line numbers.
    EXPECT_FALSE(edit.ShowLineNumbers()) << "a one-line text gets no numbers";

    const std::vector<std::string> text = {"10 PRINT X", "", "00042 looks numbered", "END"};
    SetText(text);
    edit.setShowLineNumbers(true);
    ASSERT_TRUE(edit.ShowLineNumbers());
    // LineText and Lines show the prefixed lines, while LinesCp1252 returns the text without them.
    EXPECT_TRUE(edit.isReadOnly());
    EXPECT_EQ(edit.LineText(0), "00001 10 PRINT X");
    EXPECT_EQ(edit.LineText(1), "00002 ");
    EXPECT_EQ(ColourAt(0, 0), QColor(0, 0, 255));
    EXPECT_EQ(edit.LinesCp1252(), text) << "the numbers are not part of the text";
    EXPECT_TRUE(edit.Saved());

    // No edit reaches the numbered text.
    const QStringList numbered = edit.Lines();
    // Keys, paste, cut and ReplaceSelection are each tried in turn. None changes the shown lines,
    // and ReplaceSelection reports false.
    edit.SetCaret(0, 0);
    QTest::keyClick(&edit, Qt::Key_Tab);
    QTest::keyClicks(&edit, "xyz");
    QTest::keyClick(&edit, Qt::Key_Delete);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QApplication::clipboard()->setText("pasted");
    edit.paste();
    edit.SetSelection(0, 8);
    edit.cut();
    EXPECT_FALSE(edit.ReplaceSelection("replaced"));
    EXPECT_EQ(edit.Lines(), numbered);

    edit.setShowLineNumbers(false);
    EXPECT_FALSE(edit.isReadOnly());
    EXPECT_EQ(edit.LinesCp1252(), text);
    // Showing and hiding the numbers was not recorded as an edit, so undo finds nothing of it to
    // take back.
    edit.undo();
    EXPECT_EQ(edit.LinesCp1252(), text) << "undo never brings the numbers back as text";
    EXPECT_TRUE(edit.Saved());
}

TEST_F(RichEditTest, UndoNeitherTakesAwayNorBringsBackNumbers)
{
    QTest::keyClicks(&edit, "PRINT X");
    QTest::keyClick(&edit, Qt::Key_Return);
    QTest::keyClicks(&edit, "END");
    edit.setShowLineNumbers(true);
    const QStringList numbered = edit.Lines();
    // With numbers shown, undo, Ctrl+Z and redo all leave the numbered lines as they were.
    edit.undo();
    QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier);
    edit.redo();
    EXPECT_EQ(edit.Lines(), numbered);
    edit.setShowLineNumbers(false);
    edit.undo();
    edit.redo();
    // After the numbers are hidden, undo and redo act on the typed text alone.
    EXPECT_EQ(edit.Lines(), (QStringList{"PRINT X", "END"}));
}

TEST_F(RichEditTest, HidingNumbersRemovesOnlyANumberPrefix)
{
    SetText({"A", "B"});
    edit.setShowLineNumbers(true);
    // A line that got in without a number (by a program edit) keeps all its text.
    QTextCursor cursor(edit.document());
    cursor.movePosition(QTextCursor::End);
    // A cursor on the document writes past the widget's read-only state, so this line has no
    // number prefix.
    cursor.insertText("\nPRINT 1");
    edit.setShowLineNumbers(false);
    // Only a line that starts with a number prefix loses it; "PRINT 1" keeps all of its text.
    EXPECT_EQ(edit.Lines(), (QStringList{"A", "B", "PRINT 1"}));
}

TEST_F(RichEditTest, LoadAndSaveKeepTheFileByteForByte)
{
    std::string allBytes;
    for (int byte = 1; byte < 256; ++byte)
        allBytes += static_cast<char>(byte);
    // This is every byte from 1 to 255 except LF, with CR kept, for a CRLF file whose lines hold
    // CRs.
    std::string withoutLf = allBytes;
    std::erase(withoutLf, '\n');
    // The cases cover Cp1252 bytes above ASCII, missing final breaks, an empty file, mixed breaks,
    // a trailing lone CR and every byte in both LF and CRLF files.
    const std::string cases[] = {
        "PRINT \"caf\xE9 \x80\"\r\nEND\r\n",
        "X = 1\nY = 2",
        "",
        "A\r\nB",
        "first\nsecond\r\nthird\n", // LF file: the CR stays part of its line
        "crlf\r\nlone \r inside\r\n\r",
        allBytes + "\n" + allBytes + "\n",
        "CR LF file\r\n" + withoutLf + "\r\n" + withoutLf, // a bare LF would become CR LF
    };
    for (const std::string& bytes : cases) {
        const std::string file = dir.File("round.bp");
        WriteWhole(file, bytes);
        // A load records the file name and marks the text saved.
        edit.LoadTextFile(QString::fromStdString(file));
        EXPECT_TRUE(edit.Saved());
        EXPECT_EQ(edit.LocalFileName().toStdString(), file);
        edit.SaveTextFile(QString::fromStdString(file));
        EXPECT_EQ(ReadWhole(file), bytes);
    }

    WriteWhole(dir.File("crlf.bp"), "PRINT 1\r\nEND\r\n");
    edit.LoadTextFile(QString::fromStdString(dir.File("crlf.bp")));
    EXPECT_EQ(edit.LineBreak(), "\r\n");
    EXPECT_TRUE(BoldAt(0, 0)) << "the loaded text is coloured";
    // The load leaves the caret at position 1, so the X typed next lands after the P, as the saved
    // bytes show.
    EXPECT_EQ(edit.SelStart(), 1);
    QTest::keyClicks(&edit, "X");
    EXPECT_FALSE(edit.Saved());
    // The save is made while numbers are shown. The bytes carry no prefixes, and the numbers stay
    // shown afterwards.
    edit.setShowLineNumbers(true);
    edit.SaveTextFile(QString::fromStdString(dir.File("copy.bp")));
    EXPECT_EQ(ReadWhole(dir.File("copy.bp")), "PXRINT 1\r\nEND\r\n");
    EXPECT_TRUE(edit.Saved());
    EXPECT_TRUE(edit.ShowLineNumbers());
}

TEST_F(RichEditTest, ALoadColoursEveryLineAsRecolouringItWould)
{
    // Bytes beyond ASCII, a CR inside a line and every kind of run: the load colours the file's
    // bytes, a recolour the text shown; the two must agree character for character.
    SetText({"10 PRINT \"caf\xE9 \x80\" ; * note", "LOOP1: CRT 'X\x81' : A\rB", "rem whole line",
             "  * comment", "IF X\x9D THEN GOSUB 20", "lab: ! rest", "X := \"A;B\" ; else", "",
             "\xC9LSE \x8A"
             "end"});
    // This collects the format of each character block by block. length() - 1 leaves out each
    // block's line break.
    auto formats = [&] {
        std::vector<QTextCharFormat> all;
        for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next())
            for (int col = 0; col < block.length() - 1; ++col)
                all.push_back(FormatAt(block.blockNumber(), col));
        return all;
    };
    const std::vector<QTextCharFormat> loaded = formats();
    // The count guards against a line literal gaining or losing characters. The last line's
    // literal is split after \x8A so that the hex escape does not swallow the letters that follow.
    ASSERT_EQ(loaded.size(), 128u);
    // A recolour of every line must give the same formats as the load did.
    edit.ColourLines(0, edit.LineCount());
    EXPECT_EQ(formats(), loaded);
}

TEST_F(RichEditTest, ALongLoadColoursEveryLineAsALoadOfThatLineAlone)
{
    // Long enough to go into the document piece by piece, with lines of every kind (an empty one
    // after a comment, one longer than a piece) at varying distances from each piece's start.
    const std::vector<std::string> kinds = {"10 PRINT \"A\" ; * note",
                                            "* comment",
                                            "",
                                            "LOOP1: CRT 'X\x81' : A\rB",
                                            "IF X THEN GOSUB 20",
                                            "CRT \"" + std::string(900, 'x') + "\" ; END",
                                            "END ELSE"};
    std::vector<std::string> lines;
    for (int i = 0; lines.size() < 300; ++i)
        lines.push_back(kinds[(i + i / 9) % kinds.size()]); // each kind after most others
    SetText(lines);
    ASSERT_EQ(edit.LineCount(), 300);

    // A second editor loads each line on its own, giving the reference formats.
    TPickBasicRichEdit alone;
    for (int row = 0; row < edit.LineCount(); ++row) {
        alone.SetLinesCp1252({lines[row]});
        const QTextBlock block = edit.document()->findBlockByNumber(row);
        ASSERT_EQ(block.text(), alone.LineText(0));
        for (int col = 0; col < static_cast<int>(lines[row].size()); ++col)
            ASSERT_EQ(edit.CharFormatAt(row, col), alone.CharFormatAt(0, col)) << row << ":" << col;
        // Each line break keeps the plain format, so that what is typed on an empty line after a
        // comment starts plain.
        if (row > 0) {
            // A block's char format is what text typed into an empty block gets.
            const QTextCharFormat lineBreak = block.charFormat();
            EXPECT_FALSE(lineBreak.fontItalic() || lineBreak.fontWeight() != QFont::Normal ||
                         lineBreak.hasProperty(QTextFormat::ForegroundBrush))
                << row;
        }
    }
}

TEST_F(RichEditTest, FileErrorsReachTheCallerAndLoseNothing)
{
    SetText({"PRINT 1"});
    // A file that cannot be loaded whole leaves the text and the file alone.
    const std::string binary("nul\0inside\n", 12);
    WriteWhole(dir.File("binary.bp"), binary);
    std::filesystem::create_directory(dir.File("folder.bp"));
    WriteWhole(dir.File("wide.bp"), "PRINT 1\n" + std::string(kMaxLineLength + 1, 'x') + "\n");
    for (const char* name : {"missing.bp", "binary.bp", "folder.bp", "wide.bp"}) {
        // Each load must throw ETextFileError while the shown text stays "PRINT 1".
        EXPECT_THROW(edit.LoadTextFile(QString::fromStdString(dir.File(name))), ETextFileError) << name;
        EXPECT_EQ(edit.Lines(), QStringList{"PRINT 1"}) << name;
        // A failed load does not take on the file's name.
        EXPECT_TRUE(edit.LocalFileName().isEmpty()) << name;
    }
    EXPECT_EQ(ReadWhole(dir.File("binary.bp")), binary);

    // Text a file cannot hold whole (a character outside the code page, a pasted NUL) is not saved.
    const std::string file = dir.File("keep.bp");
    WriteWhole(file, "old");
    // U+2192 has no Cp1252 byte, and a NUL cannot be saved in a line. Each is inserted at the
    // start of the text, which leaves it unsaved.
    for (const QString& text : {QStringLiteral("\u2192 "), QStringLiteral("X = 1") + QChar(0) + "Y"}) {
        SetText({"PRINT 1"});
        QTextCursor cursor(edit.document());
        cursor.insertText(text);
        EXPECT_THROW(edit.SaveTextFile(QString::fromStdString(file)), ETextFileError);
        // The failed save leaves the old file bytes untouched, and the text stays unsaved.
        EXPECT_EQ(ReadWhole(file), "old");
        EXPECT_FALSE(edit.Saved());
    }
}

TEST_F(RichEditTest, ReformatAndRemoveBlankLines)
{
    // ReformatCode keeps blank and blank-only lines where they are.
    SetText({"IF A THEN", "X = 1", "", "END ELSE", "   ", "X = 2", "END"});
    edit.setFormatSpaceBoundary(5);
    edit.setFormatSpaceIndent(3);
    edit.ReformatCode();
    EXPECT_EQ(edit.Lines(), (QStringList{"     IF A THEN", "        X = 1", "", "     END ELSE", "   ",
                                         "        X = 2", "     END"}));
    EXPECT_FALSE(edit.Saved());
    // The reformatted text is coloured again: IF, now at column 5, is bold.
    EXPECT_TRUE(BoldAt(0, 5));

    edit.setSaved(true);
    edit.setShowLineNumbers(true);
    edit.setFormatSpaceBoundary(0);
    edit.ReformatCode(); // works on the text under the numbers, which stay
    EXPECT_TRUE(edit.ShowLineNumbers());
    // With margin 0 and indent 3, the body line goes to column 3 after the six-character prefix
    // "00002 ".
    EXPECT_EQ(edit.LineText(1), "00002    X = 1");
    edit.RemoveBlankLines();
    EXPECT_TRUE(edit.ShowLineNumbers());
    edit.setShowLineNumbers(false);
    // RemoveBlankLines, run under the numbers, dropped both "" and "   ".
    EXPECT_EQ(edit.Lines(), (QStringList{"IF A THEN", "   X = 1", "END ELSE", "   X = 2", "END"}));
    EXPECT_FALSE(edit.Saved());

    edit.setSaved(true);
    edit.RemoveBlankLines();
    edit.ReformatCode();
    // When there is nothing to change, neither call marks the text unsaved.
    EXPECT_TRUE(edit.Saved()) << "nothing to change changes nothing";
}

TEST_F(RichEditTest, FindAndReplaceSelection)
{
    SetText({"PRINT X", "print xray"});
    EXPECT_EQ(edit.FindText("print", 1, 100, {}), 8);
    EXPECT_EQ(edit.FindText("print", 1, 100, {true, false}), 8);
    // With the second option set, only whole words match. From 7 the only X is inside xray, so the
    // result is -1.
    EXPECT_EQ(edit.FindText("X", 7, 100, {false, true}), -1);
    edit.SetSelection(8, 5);
    EXPECT_EQ(edit.SelText(), "print");
    const TTextAttributes before = edit.SelAttributes();
    // The selected print was coloured as a keyword.
    EXPECT_TRUE(before.bold);
    // MarkText overlays red and underline on the match. ClearMarks removes them, and the keyword
    // bold shows again.
    edit.MarkText(8, 5, {QColor(255, 0, 0), true, false, true});
    EXPECT_EQ(edit.SelAttributes().colour, QColor(255, 0, 0));
    EXPECT_TRUE(edit.SelAttributes().underline);
    EXPECT_FALSE(edit.StyleAt(1, 5).underline) << "only the match is marked";
    edit.ClearMarks();
    EXPECT_FALSE(edit.SelAttributes().underline);
    EXPECT_TRUE(edit.SelAttributes().bold);
    EXPECT_TRUE(edit.Saved()) << "highlighting a match is no change";
    ASSERT_TRUE(edit.ReplaceSelection("CRT"));
    EXPECT_EQ(edit.LineText(1), "CRT xray");
    // The caret ends after the inserted text, at 8 + 3 = 11, and the new CRT is coloured as a
    // keyword.
    EXPECT_EQ(edit.SelStart(), 11);
    EXPECT_TRUE(BoldAt(1, 0));
    EXPECT_FALSE(edit.Saved());
}

TEST_F(RichEditTest, WholeWordFindsWordsAtTheStartAndEndOfLines)
{
    SetText({"INPUT VALUE", "IF VALUE = 1", "VALUE = 2", "VALUES = 3"});
    std::vector<int> found;
    for (int from = 0;;) {
        const int at = edit.FindText("VALUE", from, edit.document()->characterCount(), {false, true});
        if (at < 0)
            break;
        found.push_back(at);
        // Each search resumes one character past the last match, so no match is found twice.
        from = at + 1;
    }
    // 6 is the VALUE after "INPUT ". 15 is 12 + 3 into "IF VALUE = 1", and 25 is 12 + 13 at the
    // start of the third line. VALUES is not a whole word.
    EXPECT_EQ(found, (std::vector<int>{6, 15, 25}));
}

TEST_F(RichEditTest, ExportedRtfReadsBackInAnIndependentReader)
{
    SetText({"PRINT \"hi\"", "  * note", "10 X = 1"});
    const std::string file = dir.File("out.rtf");
    // ExportRTF returns "OK" on success and throws std::runtime_error on failure.
    EXPECT_EQ(edit.ExportRTF(QString::fromStdString(file)), "OK");
    EXPECT_EQ(UnrtfText(file), "PRINT \"hi\"\n  * note\n10 X = 1");
    const std::string html = UnrtfHtml(file);
    EXPECT_NE(html.find("<b>PRINT</b>"), std::string::npos) << html;
    // #000080 is the quoted-text colour (0, 0, 128), and #800080 the label colour (128, 0, 128).
    EXPECT_NE(html.find("<font color=\"#000080\">hi"), std::string::npos) << html;
    EXPECT_NE(html.find("<i>  * note</i>"), std::string::npos) << html;
    EXPECT_NE(html.find("<font color=\"#800080\">10"), std::string::npos) << html;

    QFont pixels(QStringLiteral("Courier New"));
    pixels.setPixelSize(13); // as the main window sets it
    edit.document()->setDefaultFont(pixels);
    // RTF font sizes count half-points, so \fs20 is 10 points.
    EXPECT_NE(edit.ToRtf().find("\\fs20 "), std::string::npos) << "13 pixels are 10 points";

    try {
        edit.ExportRTF(QString::fromStdString(dir.File("no/such/dir/out.rtf")));
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        // rfind at position 0 checks that the message begins with this prefix.
        EXPECT_EQ(std::string(error.what()).rfind("Could not save RTF file : ", 0), 0u) << error.what();
    }
}

TEST_F(RichEditTest, ThePaintShowsTheColoursAsCharacterFormatsInTheTextWould)
{
    // The same lines in a plain QPlainTextEdit, each character given the control's colour of it as
    // a character format: both must paint the same pixels wherever they are scrolled to.
    std::vector<std::string> lines;
    const std::string kinds[] = {"10 PRINT \"caf\xE9\" ; * note",
                                 "LOOP1: CRT 'X' : A",
                                 "rem whole line",
                                 "  * comment",
                                 "IF X THEN GOSUB 20 ELSE Y = 2",
                                 "",
                                 "lab: ! rest"};
    // The row number appended to each line keeps equal kinds from giving identical lines.
    for (int i = 0; i < 400; ++i)
        lines.push_back(kinds[i % std::size(kinds)] + " " + std::to_string(i));
    edit.SetLinesCp1252(lines);
    // The mark's red underline on characters 3 to 7 is part of CharFormatAt, so it must paint the
    // same too.
    edit.MarkText(3, 5, {QColor(255, 0, 0), true, false, true});
    edit.resize(420, 300);
    edit.show();

    QPlainTextEdit formatted;
    formatted.setLineWrapMode(QPlainTextEdit::NoWrap);
    // Both scroll bars are always shown, so the reference viewport keeps one size while it
    // scrolls.
    formatted.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    formatted.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    formatted.setFont(edit.font());
    // The reference starts with plain text; formats are added below only on the rows shown.
    formatted.setPlainText(edit.toPlainText());
    formatted.resize(edit.size());
    formatted.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));

    const auto paint = [&](int row) {
        for (QPlainTextEdit* view : {static_cast<QPlainTextEdit*>(&edit), &formatted})
            view->verticalScrollBar()->setValue(row);
        QApplication::processEvents();
        row = formatted.verticalScrollBar()->value(); // the last page starts above the last row
        // Formats set only where the control shows lines, as it colours only those.
        QTextCursor cursor(formatted.document());
        for (QTextBlock block = formatted.document()->findBlockByNumber(row);
             block.isValid() && block.blockNumber() < row + 30; block = block.next())
            for (int col = 0; col < block.length() - 1; ++col) {
                cursor.setPosition(block.position() + col);
                cursor.setPosition(block.position() + col + 1, QTextCursor::KeepAnchor);
                // Each shown character gets the control's format as a real character format in the
                // reference.
                cursor.setCharFormat(edit.CharFormatAt(block.blockNumber(), col));
            }
        QApplication::processEvents();
        // The two viewports are grabbed and compared pixel for pixel.
        return std::pair(edit.viewport()->grab().toImage(), formatted.viewport()->grab().toImage());
    };
    for (const int row : {0, 1, 57, 200, 399}) {
        const auto [shown, expected] = paint(row);
        EXPECT_EQ(shown, expected) << "scrolled to row " << row;
    }
    // Only the lines shown were coloured.
    EXPECT_FALSE(edit.document()->findBlockByNumber(60).layout()->formats().isEmpty());
    EXPECT_TRUE(edit.document()->findBlockByNumber(300).layout()->formats().isEmpty());
}

TEST_F(RichEditTest, ColoursNeverEnterTheTextNorItsUndoHistory)
{
    QTest::keyClicks(&edit, "PRINT X ");
    QTest::keyClick(&edit, Qt::Key_Return);
    QTest::keyClicks(&edit, "* note");
    // The count taken here must be unchanged after colouring, marking and clearing marks.
    const int steps = edit.document()->availableUndoSteps();
    edit.ColourLines(0, edit.LineCount());
    edit.MarkText(0, 5, {QColor(255, 0, 0), true, false, true});
    edit.ClearMarks();
    EXPECT_EQ(edit.document()->availableUndoSteps(), steps);
    EXPECT_TRUE(BoldAt(0, 0));
    EXPECT_TRUE(ItalicAt(1, 0));
    // Every fragment keeps the default character format, so no colour is stored in the text
    // itself.
    for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next())
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
            EXPECT_EQ(it.fragment().charFormat(), QTextCharFormat()) << it.fragment().text().toStdString();

    // Undo takes back text only; what stays keeps its colours.
    edit.undo();
    // Undo took back the second line, and the remaining line keeps its bold.
    EXPECT_EQ(edit.LineText(0), "PRINT X ");
    EXPECT_TRUE(BoldAt(0, 0));
}

TEST_F(RichEditTest, ACopyCarriesTheColoursAsRichText)
{
    SetText({"X = 1", "PRINT \"A\" ; * note"});
    edit.SetSelection(6, 20);
    edit.copy();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    EXPECT_EQ(copied->text(), "PRINT \"A\" ; * note");
    const QString html = copied->html();
    // The HTML carries the keyword weight 700, the navy quoted text and the italic green comment.
    EXPECT_TRUE(html.contains("font-weight:700;\">PRINT")) << html.toStdString();
    EXPECT_TRUE(html.contains("color:#000080;\">A")) << html.toStdString();
    EXPECT_TRUE(html.contains("font-style:italic; color:#008000;\">* note")) << html.toStdString();
    // The copy also offers an OpenDocument text format.
    EXPECT_TRUE(copied->hasFormat("application/vnd.oasis.opendocument.text"));
}

TEST_F(RichEditTest, ALineBreakTypedOrTakenBackKeepsBothPartsColours)
{
    // Split inside a keyword: the line typed on is coloured again by the key's rules, the part
    // moved to the next line keeps its bold until it is, as the text's own formats kept it.
    SetText({"PRINT X", "* note"});
    edit.SetCaret(3, 0);
    QTest::keyClick(&edit, Qt::Key_Return);
    ASSERT_EQ(edit.Lines(), (QStringList{"PRI", "NT X", "* note"}));
    // "PRI" is coloured again and is no keyword. The moved "NT" keeps its bold, and X at column 3
    // stays plain.
    EXPECT_FALSE(BoldAt(0, 1));
    EXPECT_TRUE(BoldAt(1, 1));
    EXPECT_FALSE(BoldAt(1, 3));
    EXPECT_TRUE(ItalicAt(2, 0)) << "the lines after move with their colours";

    // Joined, each part keeps its colours: the comment stays italic behind the code.
    edit.SetCaret(0, 2);
    // The caret is at the start of the comment line, so Backspace joins it onto "NT X". X at
    // column 3 stays plain, and the * at 4 stays italic.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    ASSERT_EQ(edit.Lines(), (QStringList{"PRI", "NT X* note"}));
    EXPECT_TRUE(BoldAt(1, 1));
    EXPECT_FALSE(ItalicAt(1, 3));
    EXPECT_TRUE(ItalicAt(1, 4));
}
