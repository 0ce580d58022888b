// Prints the processor time of a keystroke at the end of a 50,000-line item: in Scrivel's main
// window (editor control, tool bar, status bar) against a QPlainTextEdit whose QSyntaxHighlighter
// colours comments, quoted text and keywords, in the same run and shown at the same size.
// Two figures: the key's press and release with the layout work they cause (the repaint left for
// later), and the same with the repaint after each key. A line of code and its line break are typed
// over and over, alternating between the two windows.
#include "bench/editor/GeneratedProgram.h"
#include "bench/editor/PeerHighlighter.h"
#include "scrivel/app/ScrivelPrompts.h"
#include "scrivel/app/Scrivelform.h"
#include "scrivel/editor/LocalTextFile.h"
#include "scrivel/editor/PickBasicRichEdit.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

using namespace scrivel;

namespace {

double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

const char kTypedLine[] = "      CRT X:\"A\" ; * note";

// What a keystroke's time takes in: its press, release and the layout work they cause, or also
// the repaint that follows (which the user waits for as well).
enum class Repaint
{
    Deferred,
    EveryKey,
};

void Settle(Repaint repaint)
{
    if (repaint == Repaint::EveryKey)
        QCoreApplication::processEvents();
    else
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// Processor time per keystroke of typing the line and a line break, rounds times.
double SecondsPerKey(QWidget& target, int rounds, Repaint repaint)
{
    int keys = 0;
    const double start = ProcessSeconds();
    for (int round = 0; round < rounds; ++round) {
        for (const char* ch = kTypedLine; *ch; ++ch) {
            QTest::keyClick(&target, *ch);
            Settle(repaint);
            ++keys;
        }
        QTest::keyClick(&target, Qt::Key_Return);
        Settle(repaint);
        ++keys;
    }
    const double seconds = (ProcessSeconds() - start) / keys;
    QCoreApplication::processEvents(); // what was deferred is not left to the next measurement
    return seconds;
}

struct KeyFigures
{
    double scrivel, peer;
};

KeyFigures MedianSecondsPerKey(QWidget& scrivel, QWidget& peer, int rounds, Repaint repaint)
{
    std::vector<double> scrivelSamples, peerSamples;
    for (int sample = 0; sample < 7; ++sample) {
        scrivelSamples.push_back(SecondsPerKey(scrivel, rounds, repaint));
        peerSamples.push_back(SecondsPerKey(peer, rounds, repaint));
    }
    return {Median(scrivelSamples), Median(peerSamples)};
}

void PrintFigures(const char* what, const KeyFigures& figures, const char* goal)
{
    std::printf("  %s: Scrivel %.1f us, QPlainTextEdit with QSyntaxHighlighter %.1f us, ratio %.2f%s\n", what,
                figures.scrivel * 1e6, figures.peer * 1e6, figures.scrivel / figures.peer, goal);
}

void CaretToEnd(QPlainTextEdit& edit)
{
    QTextCursor cursor = edit.textCursor();
    cursor.movePosition(QTextCursor::End);
    edit.setTextCursor(cursor);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);

    const std::vector<std::string> lines = GenerateProgram(50000);
    QTemporaryDir dir;
    const QString file = dir.path() + "/KEYS.bp";
    WriteTextFile(file.toStdString(), {lines, "\n"});

    TQtPrompts prompts; // nothing asks: the item is loaded from the command line
    TForm1 scrivel(prompts, dir.path() + "/", file);
    scrivel.resize(900, 700);
    scrivel.show();
    TPickBasicRichEdit& editor = *scrivel.PickBasicRichEdit1;

    QPlainTextEdit peer;
    peer.setLineWrapMode(QPlainTextEdit::NoWrap);
    peer.setFont(editor.font());
    PickBasicHighlighter highlighter(peer.document());
    QString text;
    for (const std::string& line : lines)
        text += QString::fromLatin1(line) + QLatin1Char('\n');
    text.chop(1);
    peer.setPlainText(text);
    peer.resize(editor.size());
    peer.show();
    QCoreApplication::processEvents();

    CaretToEnd(editor);
    CaretToEnd(peer);
    constexpr int kRounds = 4;
    if (argc > 1) { // for profiling one side alone: "scrivel" or "peer"
        QWidget& target = std::string(argv[1]) == "peer" ? static_cast<QWidget&>(peer) : editor;
        std::printf("%.1f us a key\n", SecondsPerKey(target, 50, Repaint::Deferred) * 1e6);
        return 0;
    }
    SecondsPerKey(editor, 1, Repaint::EveryKey); // first paints and caches
    SecondsPerKey(peer, 1, Repaint::EveryKey);
    const KeyFigures handling = MedianSecondsPerKey(editor, peer, kRounds, Repaint::Deferred);
    const KeyFigures repainted = MedianSecondsPerKey(editor, peer, kRounds, Repaint::EveryKey);
    std::printf("keystroke at the end of a 50,000-line item, processor time a key, median of 7 x %d keys:\n",
                kRounds * static_cast<int>(sizeof kTypedLine));
    PrintFigures("press, release and layout", handling, " (goal 1.2 or less)");
    // QPlainTextEdit repaints its whole view for most of the peer's format changes.
    PrintFigures("with the repaint after each key", repainted, "");
    return 0;
}
