// Prints three figures of the editor control:
//  1. lines per second of the core colouriser over a generated 100,000-line program;
//  2. the cost of recolouring one line at row 50,000 of 100,000 over the same at row 500 of 1,000;
//  3. loading and colouring a 50,000-line file into the control over setPlainText of the same text.
#include "LocalTextFile.h"
#include "PickBasicRichEdit.h"
#include "PickBasicSyntax.h"

#include <QApplication>
#include <QTextBlock>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace scrivel;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<std::string> GenerateProgram(int lineCount)
{
    static const char* const shapes[] = {
        "      IF CUST.BAL > 100 THEN",
        "         PRINT \"Balance: \":CUST.BAL ; * show it",
        "      END ELSE",
        "         CRT @(0,23):'No balance for ':CUST.ID:",
        "      END",
        "* Reads the next customer from the list",
        "%d    READ CUST.REC FROM CUST.FILE, CUST.ID ELSE CUST.REC = ''",
        "      FOR I = 1 TO DCOUNT(CUST.REC<1>, @VM)",
        "         TOTAL = TOTAL + CUST.REC<1,I> * RATE",
        "      NEXT I",
        "LOOP.%d: LOCATE CODE IN CODES<1> SETTING POS ELSE POS = 0",
        "      GOSUB UPDATE.TOTALS",
        "",
        "      BEGIN CASE",
        "         CASE X = 1 ; Y = 2",
        "      END CASE",
    };
    constexpr int shapeCount = sizeof shapes / sizeof shapes[0];
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(lineCount));
    char buffer[160];
    for (int i = 0; i < lineCount; ++i) {
        std::snprintf(buffer, sizeof buffer, shapes[i % shapeCount], i);
        lines.emplace_back(buffer);
    }
    return lines;
}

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
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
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

    double plainBest = 1e9, loadBest = 1e9;
    for (int round = 0; round < 3; ++round) {
        TPickBasicRichEdit plain;
        auto start = Clock::now();
        plain.setPlainText(text);
        plainBest = std::min(plainBest, Seconds(Clock::now() - start));

        TPickBasicRichEdit loaded;
        start = Clock::now();
        loaded.LoadTextFile(QString::fromStdString(file.string()));
        loadBest = std::min(loadBest, Seconds(Clock::now() - start));
    }
    std::filesystem::remove(file);
    std::printf("  50,000 lines: setPlainText %.1f ms, LoadTextFile with colouring %.1f ms\n",
                plainBest * 1e3, loadBest * 1e3);
    return loadBest / plainBest;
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
        "load ratio (LoadTextFile with colouring / setPlainText), 50,000 lines: %.2f (goal 3 or less)\n",
        load);
    return 0;
}
