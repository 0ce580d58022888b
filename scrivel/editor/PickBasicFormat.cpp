#include "scrivel/editor/PickBasicFormat.h"

#include "common/OmbryStringManip.h"
#include "scrivel/editor/PickBasicSyntax.h"

#include <algorithm>
#include <string_view>

namespace scrivel {

namespace {

// Lines the formatter leaves alone: comments, REM lines (and, as REM is matched by its first
// three letters, lines beginning with words such as REMOVE).
bool IsSkippedLine(std::string_view line)
{
    return IsCommentStart(line) || UpperCase(Trim(line).substr(0, 3)) == "REM";
}

struct SplitStatement
{
    std::string statement;
    std::string comment; // from the ";" that starts a trailing comment, trimmed
    std::string tail;    // from the last other ";" outside quotes, trimmed
};

SplitStatement SplitTrailingComment(std::string_view line)
{
    // Where the last ";" of each kind stands; the texts are cut once at the end, so a line
    // full of ";" costs no more than its length.
    std::size_t commentAt = std::string_view::npos, tailAt = std::string_view::npos;
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (ch == '"' || ch == '\'') {
            // A quote closes only its own kind; the other quote character inside is plain text.
            if (quote == 0)
                quote = ch;
            else if (quote == ch)
                quote = 0;
        } else if (ch == ';' && quote == 0) {
            (IsCommentStart(line.substr(i + 1)) ? commentAt : tailAt) = i;
        }
    }
    SplitStatement split;
    if (tailAt != std::string_view::npos)
        split.tail = Trim(line.substr(tailAt));
    if (commentAt != std::string_view::npos) {
        split.comment = Trim(line.substr(commentAt));
        split.statement = Trim(line.substr(0, commentAt));
    }
    if (split.comment.empty())
        split.statement = Trim(line);
    return split;
}

struct Analysis
{
    std::string label; // written back in front of the statement
    std::string text;  // the statement after its labels
    std::string firstWord, lastWord;
    bool singleWord = false; // the statement after its labels holds no delimiter
};

Analysis AnalyseStatement(std::string_view statement)
{
    Analysis a;
    // The statement after the labels taken so far: a view, so that many labels cost no copies.
    std::string_view t = statement;
    int n = static_cast<int>(t.size());
    auto at = [&t](int pos) { return t[pos - 1]; }; // 1-based
    // The blanks an earlier run put after a label are not counted again on top of the margin, so
    // formatting twice gives the same text. A statement after a named label is written with one
    // blank before it, whether it had one or several.
    auto dropLeadingBlanks = [&t]() {
        while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ')
            t.remove_prefix(1);
    };
    bool blankAfterName = false;
    for (int p = 1; p <= n; ++p) {
        if (IsDelimiter(at(p)) && a.firstWord.empty()) {
            a.firstWord = UpperCase(Trim(t.substr(0, p - 1)));
            if (IsNumericLabel(a.firstWord)) {
                a.label += a.firstWord + " ";
                // The label ends at the delimiter after it. A blank there, or a colon written straight
                // after the number, is the label's own; any other character (the "*" of a comment, the
                // ")" or "," of a continued line) is the statement's first and must stay.
                const char end = at(p);
                const bool ownsEnd = end == ' ' || (end == ':' && (p + 1 > n || at(p + 1) != '='));
                t.remove_prefix(ownsEnd ? p : p - 1);
                dropLeadingBlanks();
                blankAfterName = false;
                n = static_cast<int>(t.size());
                a.firstWord.clear();
                p = 1;
            }
            if (p <= n && at(p) == ':' && (p + 1 > n || at(p + 1) != '=')) {
                a.label += a.firstWord + ": ";
                t.remove_prefix(p);
                dropLeadingBlanks();
                blankAfterName = true;
                n = static_cast<int>(t.size());
                a.firstWord.clear();
                p = 1;
            }
            if (n == 0)
                break; // nothing follows the label
        }
        const int q = std::max(n - p - 1, 1);
        if (IsDelimiter(at(q)) && a.lastWord.empty())
            a.lastWord = UpperCase(Trim(t.substr(std::max(n - p, 1) - 1)));
        if (!a.firstWord.empty() && !a.lastWord.empty())
            break;
    }
    // Whether the statement after the labels is one word is read from that statement itself: the scan
    // may have taken a last word from the text before its labels were cut off.
    a.singleWord = !t.empty() && std::none_of(t.begin(), t.end(), IsDelimiter);
    if (IsNumericLabel(UpperCase(t))) {
        // A number alone, a signed one too, is a label with no statement, written where "10:" is
        // written, so that formatting the result again leaves it where it is.
        a.label += UpperCase(t) + " ";
        a.firstWord.clear();
        a.lastWord.clear();
        t = {};
    } else if (a.singleWord) {
        a.firstWord = UpperCase(t);
        a.lastWord.clear();
    } else if (a.firstWord.empty() && a.lastWord.empty()) {
        a.firstWord = UpperCase(t);
    }
    if (blankAfterName && !t.empty())
        a.text = " ";
    a.text += t;
    return a;
}

} // namespace

std::vector<std::string> ReformatLines(const std::vector<std::string>& lines, FormatSettings settings)
{
    std::vector<std::string> result;
    result.reserve(lines.size());
    const int indent = settings.spaceIndent;
    int margin = settings.spaceBoundary;
    for (const std::string& line : lines) {
        if (IsSkippedLine(line)) {
            result.push_back(line);
            continue;
        }
        const SplitStatement split = SplitTrailingComment(line);
        if (split.statement.empty()) {
            result.push_back(line);
            continue;
        }
        const Analysis a = AnalyseStatement(split.statement);
        int outBefore = 0, inAfter = 0;
        const std::string& first = a.firstWord;
        if (first == "CASE") {
            outBefore = -indent;
            inAfter = indent;
        } else if (first == "BEGIN" || first == "LOOP") {
            inAfter = indent;
        } else if (first == "END" || first == "NEXT" || first == "REPEAT") {
            outBefore = -indent;
        } else if (first == "UNTIL") {
            // UNTIL stands at the loop's own column and the body goes on indented after it, so that
            // LOOP ... UNTIL ... REPEAT takes the margin down once for its one rise. WHILE, like
            // THEN, ELSE and LOCKED, changes nothing: it stands in the body.
            outBefore = -indent;
            inAfter = indent;
        } else if (first == "FOR") {
            inAfter = UpperCase(split.tail).find("NEXT") == std::string::npos ? indent : 0;
        }
        // A line that is only THEN, ELSE or LOCKED opens its block as a line ending in that word does.
        const bool opensAlone = a.singleWord && (first == "THEN" || first == "ELSE" || first == "LOCKED");
        const std::string& last = opensAlone ? first : a.lastWord;
        if (last == "REPEAT" && (first == "LOOP" || first == "UNTIL")) {
            inAfter = 0; // the loop closes on the line that opens or tests it
        } else if (last == "REPEAT" && first == "WHILE") {
            outBefore = -indent; // a test that closes the loop stands where REPEAT alone would
        } else if (last == "THEN" || last == "ELSE" || last == "LOCKED") {
            inAfter = indent;
        } else if (last == "CASE") {
            if (first == "END")
                outBefore = -(indent + 2);
            else
                inAfter = indent + 2;
        }

        margin += outBefore;
        std::string formatted;
        if (a.text.empty() && split.comment.empty()) {
            // A label alone on its line: no padding after it.
            formatted = Trim(a.label);
        } else {
            formatted = a.label;
            formatted.append(static_cast<std::size_t>(std::max(margin - static_cast<int>(a.label.size()), 0)),
                             ' ');
            formatted += a.text;
            formatted += split.comment;
        }
        result.push_back(std::move(formatted));
        margin += inAfter;
    }
    return result;
}

std::vector<std::string> RemoveBlankLines(const std::vector<std::string>& lines)
{
    std::vector<std::string> kept;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(kept),
                 [](const std::string& line) { return !Trim(line).empty(); });
    return kept;
}

} // namespace scrivel
