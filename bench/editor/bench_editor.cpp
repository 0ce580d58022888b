// Prints three figures of the editor control:
//  1. lines per second of the core colouriser over a generated 100,000-line program;
//  2. the cost of recolouring one line at row 50,000 of 100,000 over the same at row 500 of 1,000;
//  3. loading and colouring a 50,000-line file into the control over setPlainText of the same text
//     into a QPlainTextEdit, with a QPlainTextEdit colouring it through a QSyntaxHighlighter beside
//     them; then the same until the first paint of a shown window;
//  4. the time of a key typed into one long line, up to the longest line a load accepts.
#include "bench/editor/GeneratedProgram.h"
#include "bench/editor/PeerHighlighter.h"
#include "scrivel/editor/LocalTextFile.h"
#include "scrivel/editor/PickBasicRichEdit.h"
#include "scrivel/editor/PickBasicSyntax.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace scrivel;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double ColouriserLinesPerSecond(const std::vector<std::string>& lines)
{
    const KeyWordList keyWords;
    std::size_t checksum = 0;
    const auto start = Clock::now();
    for (const std::string& line : lines)
        checksum += ColourLineStyles(line, keyWords).size();
    const double seconds = Seconds(Clock::now() - start);
    if (checksum == 0)
        std::puts("");
    return static_cast<double>(lines.size()) / seconds;
}

// Median time of one recolour of the caret's line at the given row.
double RecolourSeconds(TPickBasicRichEdit& edit, int row)
{
    edit.SetCaret(0, row);
    std::vector<double> samples;
    for (int i = 0; i < 400; ++i) {
        const auto start = Clock::now();
        edit.ColourLine();
        samples.push_back(Seconds(Clock::now() - start));
    }
    return Median(samples);
}

double RecolourRatio()
{
    TPickBasicRichEdit big, small;
    big.SetLinesCp1252(GenerateProgram(100000));
    small.SetLinesCp1252(GenerateProgram(1000));
    // Row 49,999 and 499 (0-based) hold the same kind of line: both are 15 mod 16.
    const double atBig = RecolourSeconds(big, 49999);
    const double atSmall = RecolourSeconds(small, 499);
    std::printf("  one line recoloured: %.1f us at row 50,000 of 100,000, %.1f us at row 500 of 1,000\n",
                atBig * 1e6, atSmall * 1e6);
    return atBig / atSmall;
}

QString JoinedText(const std::vector<std::string>& lines)
{
    QString text;
    for (const std::string& line : lines)
        text += QString::fromLatin1(line) + QLatin1Char('\n');
    text.chop(1);
    return text;
}

// A QPlainTextEdit set up as the control sets itself up, for setPlainText.
void LikeTheControl(QPlainTextEdit& edit)
{
    const TPickBasicRichEdit control;
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit.setFont(control.font());
}

struct LoadFigures
{
    double plain, highlighted, loaded;
};

// Median times of setPlainText, setPlainText under a highlighter and LoadTextFile of 50,000 lines;
// with shown, each in a shown window and up to the end of its first paint.
LoadFigures LoadSeconds(bool shown)
{
    const std::vector<std::string> lines = GenerateProgram(50000);
    const auto file = std::filesystem::temp_directory_path() / "bench_editor_load.bp";
    WriteTextFile(file.string(), {lines, std::string(CRLF)});
    const QString text = JoinedText(lines);

    auto timed = [shown](QPlainTextEdit& edit, auto&& load) {
        if (shown) {
            edit.resize(900, 700);
            edit.show();
            QCoreApplication::processEvents();
        }
        const auto start = Clock::now();
        load();
        if (shown)
            edit.viewport()->repaint();
        return Seconds(Clock::now() - start);
    };
    // Rounds alternate, so that a busy machine weighs on all figures alike.
    std::vector<double> plainSamples, highlightedSamples, loadSamples;
    for (int round = 0; round < 5; ++round) {
        QPlainTextEdit plain;
        LikeTheControl(plain);
        plainSamples.push_back(timed(plain, [&] { plain.setPlainText(text); }));

        QPlainTextEdit highlighted;
        LikeTheControl(highlighted);
        PickBasicHighlighter highlighter(highlighted.document());
        highlightedSamples.push_back(timed(highlighted, [&] { highlighted.setPlainText(text); }));

        TPickBasicRichEdit loaded;
        loadSamples.push_back(
            timed(loaded, [&] { loaded.LoadTextFile(QString::fromStdString(file.string())); }));
    }
    std::filesystem::remove(file);
    return {Median(plainSamples), Median(highlightedSamples), Median(loadSamples)};
}

double LoadRatio()
{
    const LoadFigures f = LoadSeconds(false);
    std::printf("  50,000 lines, median of 5: setPlainText %.1f ms, LoadTextFile with colouring %.1f ms\n",
                f.plain * 1e3, f.loaded * 1e3);
    std::printf("  a QPlainTextEdit with a QSyntaxHighlighter: setPlainText %.1f ms (LoadTextFile takes %.2f "
                "times that)\n",
                f.highlighted * 1e3, f.loaded / f.highlighted);
    return f.loaded / f.plain;
}

void PrintFirstPaint()
{
    const LoadFigures f = LoadSeconds(true);
    std::printf("load until the first paint, window shown, 50,000 lines, median of 5: setPlainText %.1f ms, "
                "LoadTextFile %.1f ms (%.2f times), setPlainText with a QSyntaxHighlighter %.1f ms\n",
                f.plain * 1e3, f.loaded * 1e3, f.loaded / f.plain, f.highlighted * 1e3);
}

// Time of a key typed in the middle of one line of the given length, with its repaint.
void PrintLongLineKeys()
{
    std::printf("a key typed into one long line, with its repaint, median of 9:\n");
    for (const int length : {1000, 5000, static_cast<int>(kMaxLineLength)}) {
        std::string line;
        while (static_cast<int>(line.size()) < length)
            line += "PRINT X = ";
        line.resize(static_cast<std::size_t>(length));
        TPickBasicRichEdit edit;
        edit.resize(900, 700);
        edit.show();
        edit.SetLinesCp1252({"* above", line, "* below"});
        edit.SetCaret(length / 2, 1);
        QCoreApplication::processEvents();
        std::vector<double> samples;
        for (int key = 0; key < 9; ++key) {
            const auto start = Clock::now();
            QTest::keyClick(&edit, key % 2 ? Qt::Key_Space : Qt::Key_A); // a blank recolours the line
            QCoreApplication::processEvents();
            samples.push_back(Seconds(Clock::now() - start));
        }
        std::printf("  %d characters: %.2f ms a key\n", length, Median(samples) * 1e3);
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);

    if (argc > 1 && std::string(argv[1]) == "long") { // for profiling the long line alone
        PrintLongLineKeys();
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "load") { // for profiling the load alone
        std::printf("load ratio: %.2f\n", LoadRatio());
        return 0;
    }
    const double linesPerSecond = ColouriserLinesPerSecond(GenerateProgram(100000));
    std::printf("core colouriser, 100,000 generated lines: %.0f lines/s\n", linesPerSecond);
    const double recolour = RecolourRatio();
    std::printf("recolour ratio (row 50,000 of 100,000 / row 500 of 1,000): %.2f (goal 1.5 or less)\n",
                recolour);
    const double load = LoadRatio();
    std::printf(
        "load ratio (LoadTextFile with colouring / setPlainText), 50,000 lines: %.2f (goal 1.5 or less)\n",
        load);
    PrintFirstPaint();
    PrintLongLineKeys();
    return 0;
}
