/*
 * Shows received bytes in a read-only, unwrapped plain text view and copies a selection row by
 * row. Text may arrive from any thread and is always appended at the end on the view's own thread.
 */
#include "TerminalStandIn.h"

#include <QApplication>
#include <QClipboard>
#include <QTextCursor>

TTerminalStandIn::TTerminalStandIn(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

void TTerminalStandIn::WriteString(std::string_view text)
{
    // Each byte becomes the character of the same code (Latin-1); CRs are removed, so the LF alone
    // breaks the line.
    const QString shown = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())).remove('\r');
    // Queued even when called on the view's thread, so ShowText always runs later from the event
    // loop with its own copy of the string.
    QMetaObject::invokeMethod(this, "ShowText", Qt::QueuedConnection, Q_ARG(QString, shown));
}

void TTerminalStandIn::ShowText(const QString& text)
{
    // A fresh cursor at the end, not the user's one, so appending leaves the selection where it
    // is.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
}

bool TTerminalStandIn::HasSelection() const
{
    return textCursor().hasSelection();
}

void TTerminalStandIn::CopyToClipboard()
{
    QString text;
    // selectedText separates rows with U+2029; every row, the last included, gets CR LF, so rows
    // "ab" and "cd" copy as "ab\r\ncd\r\n".
    for (const QString& row : textCursor().selectedText().split(QChar::ParagraphSeparator))
        text += row + "\r\n";
    QApplication::clipboard()->setText(text);
}

void TTerminalStandIn::ClearSelection()
{
    QTextCursor cursor = textCursor();
    cursor.clearSelection();
    setTextCursor(cursor);
}
