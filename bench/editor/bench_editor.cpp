// Prints three figures of the editor control:
//  1. lines per second of the core colouriser over a generated 100,000-line program;
//  2. the cost of recolouring one line at row 50,000 of 100,000 over the same at row 500 of 1,000;
//  3. loading and colouring a 50,000-line file into the control over setPlainText of the same text,
//     with a QPlainTextEdit colouring it through a QSyntaxHighlighter beside them.
#include "bench/editor/GeneratedProgram.h"
#include "bench/editor/PeerHighlighter.h"
#include "scrivel/editor/LocalTextFile.h"
#include "scrivel/editor/PickBasicRichEdit.h"
#include "scrivel/editor/PickBasicSyntax.h"

#include <QApplication>
#include <QPlainTextEdit>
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

// Median time of one recolour of the given row: its formats are wiped, then the caret's line is coloured.
double RecolourSeconds(TPickBasicRichEdit& edit, int row)
{
    edit.SetCaret(0, row);
    const QTextBlock block = edit.document()->findBlockByNumber(row);
    QTextCursor wipe(edit.document());
    std::vector<double> samples;
    for (int i = 0; i < 400; ++i) {
        wipe.setPosition(block.position());
        wipe.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        const auto start = Clock::now();
        wipe.setCharFormat(QTextCharFormat());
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

double LoadRatio()
{
    const std::vector<std::string> lines = GenerateProgram(50000);
    const auto file = std::filesystem::temp_directory_path() / "bench_editor_load.bp";
    WriteTextFile(file.string(), {lines, std::string(CRLF)});
    QString text;
    for (const std::string& line : lines)
        text += QString::fromLatin1(line) + QLatin1Char('\n');
    text.chop(1);

    // Rounds alternate, so that a busy machine weighs on all figures alike.
    std::vector<double> plainSamples, highlightedSamples, loadSamples;
    for (int round = 0; round < 5; ++round) {
        TPickBasicRichEdit plain;
        auto start = Clock::now();
        plain.setPlainText(text);
        plainSamples.push_back(Seconds(Clock::now() - start));

        QPlainTextEdit highlighted;
        PickBasicHighlighter highlighter(highlighted.document());
        start = Clock::now();
        highlighted.setPlainText(text);
        highlightedSamples.push_back(Seconds(Clock::now() - start));

        TPickBasicRichEdit loaded;
        start = Clock::now();
        loaded.LoadTextFile(QString::fromStdString(file.string()));
        loadSamples.push_back(Seconds(Clock::now() - start));
    }
    const double plainSeconds = Median(plainSamples), loadSeconds = Median(loadSamples);
    const double highlightedSeconds = Median(highlightedSamples);
    std::filesystem::remove(file);
    std::printf("  50,000 lines, median of 5: setPlainText %.1f ms, LoadTextFile with colouring %.1f ms\n",
                plainSeconds * 1e3, loadSeconds * 1e3);
    std::printf("  a QPlainTextEdit with a QSyntaxHighlighter: setPlainText %.1f ms (LoadTextFile takes %.2f "
                "times that)\n",
                highlightedSeconds * 1e3, loadSeconds / highlightedSeconds);
    return loadSeconds / plainSeconds;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);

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
    return 0;
}
