// The peer of the editor's benchmarks: QPlainTextEdit's usual way of colouring, a QSyntaxHighlighter.
#pragma once

#include <QSet>
#include <QString>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

// A highlighter as an editor built on Qt would write one: comments from a leading or a ";"-led
// "*" or "!", text between quotes, and the same keyword list in bold.
class PickBasicHighlighter : public QSyntaxHighlighter
{
public:
    explicit PickBasicHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;

private:
    QSet<QString> keyWords_;
    QTextCharFormat keyWord_, quoted_, comment_;
};
