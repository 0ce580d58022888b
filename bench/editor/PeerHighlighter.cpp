/*
 * Colours one line at a time in a single left-to-right scan. It splits the line into tokens at
 * characters that cannot be part of a word, bolds tokens found in the keyword set, colours the
 * text between matching quotes, and italicises the rest of the line from a "*" or "!" that opens a
 * statement. The only state across characters is whether a statement has just begun and where the
 * current token started.
 */
#include "bench/editor/PeerHighlighter.h"

#include "scrivel/editor/PickBasicSyntax.h"

// Each token is upper-cased before lookup, so only upper-case entries in this set can ever match.
PickBasicHighlighter::PickBasicHighlighter(QTextDocument* document) : QSyntaxHighlighter(document)
{
    for (const std::string& word : scrivel::DefaultKeyWords())
        keyWords_.insert(QString::fromLatin1(word));
    keyWord_.setFontWeight(QFont::Bold);
    quoted_.setForeground(QColor(0, 0, 128));
    comment_.setForeground(QColor(0, 128, 0));
    comment_.setFontItalic(true);
}

void PickBasicHighlighter::highlightBlock(const QString& text)
{
    bool statementStart = true;
    qsizetype tokenStart = 0;
    // The scan runs one step past the end, with a pretend space there, so the last token on the
    // line is still closed and checked.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const QChar ch = i < text.size() ? text[i] : QChar(u' ');
        // Only the text inside the quotes is coloured, not the quote marks. A quote with no
        // closing partner stops all colouring for the rest of the line.
        if (ch == u'"' || ch == u'\'') {
            const qsizetype close = text.indexOf(ch, i + 1);
            if (close < 0)
                return;
            setFormat(static_cast<int>(i + 1), static_cast<int>(close - i - 1), quoted_);
            i = close;
            tokenStart = i + 1;
            statementStart = false;
            continue;
        }
        // ".", "$", "%" and "@" count as word characters, so CUST.BAL and @VM are each one token.
        if (ch.isLetterOrNumber() || ch == u'.' || ch == u'$' || ch == u'%' || ch == u'@')
            continue;
        // "*" is a comment only before the statement's first token. In "X = 2 * 3" it follows
        // tokens and is left uncoloured.
        if (statementStart && (ch == u'*' || ch == u'!')) {
            setFormat(static_cast<int>(i), static_cast<int>(text.size() - i), comment_);
            return;
        }
        if (i > tokenStart) {
            if (keyWords_.contains(text.mid(tokenStart, i - tokenStart).toUpper()))
                setFormat(static_cast<int>(tokenStart), static_cast<int>(i - tokenStart), keyWord_);
            statementStart = false;
        }
        // After ";" a new statement begins, so in "CRT X ; * note" the "* note" is a comment.
        if (ch == u';')
            statementStart = true;
        tokenStart = i + 1;
    }
}
