#include "scrivel/editor/fuzz/FormatProperties.h"

#include "common/OmbryStringManip.h"
#include "common/TextLines.h"
#include "scrivel/editor/PickBasicSyntax.h"

#include <algorithm>

namespace scrivel::checks {

namespace {

bool IsBlank(char ch)
{
    return static_cast<unsigned char>(ch) <= ' '; // what the formatter trims
}

char Upper(char ch)
{
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

bool InToken(char ch)
{
    return !IsDelimiter(ch); // control characters too, as the formatter reads a word
}

// The token of line that holds position pos; end is set to the position after it.
std::string_view TokenAround(std::string_view line, std::size_t pos, std::size_t& end)
{
    end = pos;
    if (!InToken(line[pos]))
        return {};
    std::size_t begin = pos;
    while (begin > 0 && InToken(line[begin - 1]))
        --begin;
    end = pos;
    while (end < line.size() && InToken(line[end]))
        ++end;
    return line.substr(begin, end - begin);
}

// Position pos of a formatted line lies in a label as the formatter writes one: a name before a
// colon, or a number before a blank or the end of the line.
bool InWrittenLabel(std::string_view line, std::size_t pos)
{
    std::size_t end = 0;
    const std::string_view token = TokenAround(line, pos, end);
    if (end < line.size() && line[end] == ':')
        return true;
    return IsNumericLabel(token) && (end == line.size() || line[end] == ' ');
}

// Position pos of an original line is a colon written straight after a number.
bool IsNumericLabelColon(std::string_view line, std::size_t pos)
{
    if (pos == 0 || line[pos] != ':')
        return false;
    std::size_t end = 0;
    return IsNumericLabel(UpperCase(Trim(TokenAround(line, pos - 1, end))));
}

std::vector<std::size_t> NonBlankPositions(std::string_view line)
{
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < line.size(); ++i)
        if (!IsBlank(line[i]))
            positions.push_back(i);
    return positions;
}

// A line the formatter must give back exactly as it is: a comment, a REM line, a blank line.
bool IsLeftAlone(std::string_view line)
{
    return IsCommentStart(line) || UpperCase(Trim(line).substr(0, 3)) == "REM" || Trim(line).empty();
}

// Where the statement of a formatted line begins: after its indentation and the labels written in
// front of it. A label is read as the formatter reads a first word, up to the first delimiter after its
// first character, and is written as a number, or a name (possibly none) and a colon, followed by a
// blank or the end of the line.
std::size_t StatementStart(std::string_view line)
{
    const auto endsLabel = [line](std::size_t pos) { return pos == line.size() || IsBlank(line[pos]); };
    std::size_t pos = 0;
    for (;;) {
        while (pos < line.size() && IsBlank(line[pos]))
            ++pos;
        if (pos == line.size())
            return pos;
        std::size_t end = pos + 1;
        while (end < line.size() && !IsDelimiter(line[end]))
            ++end;
        if (line[pos] == ':' && endsLabel(pos + 1))
            pos = pos + 1; // a label with no name
        else if (end < line.size() && line[end] == ':' && endsLabel(end + 1))
            pos = end + 1;
        else if (endsLabel(end) && IsNumericLabel(line.substr(pos, end - pos)))
            pos = end;
        else
            return pos;
    }
}

// For each position of a line, whether it is a ";" that starts a trailing comment: outside strings
// (a string closes only at its own quote character) and followed by "*" or "!".
std::vector<bool> CommentSemicolons(std::string_view line)
{
    std::vector<bool> opens(line.size(), false);
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (ch == '"' || ch == '\'')
            quote = quote == 0 ? ch : (quote == ch ? 0 : quote);
        else if (ch == ';' && quote == 0)
            opens[i] = IsCommentStart(line.substr(i + 1));
    }
    return opens;
}

// A character that stays, by its index among the characters that are not blank, before and after.
struct Kept
{
    std::size_t was, now;
};

// Between two characters that stay, the formatter changes the blanks only where its rule puts them:
// in the indentation, after the labels and before the ";" of a trailing comment (and at the end of the
// line, which is never compared). Everywhere else, inside strings above all, they stay as they were.
std::string GapFault(std::string_view before, std::string_view after, const std::vector<std::size_t>& was,
                     const std::vector<std::size_t>& now, const std::vector<Kept>& kept)
{
    const std::size_t statementStart = StatementStart(after);
    const std::vector<bool> commentSemicolon = CommentSemicolons(before);
    for (std::size_t k = 1; k < kept.size(); ++k) {
        const Kept from = kept[k - 1], to = kept[k];
        if (to.was != from.was + 1 || to.now != from.now + 1)
            continue; // a dropped label colon lies between them
        const std::string_view wasGap = before.substr(was[from.was] + 1, was[to.was] - was[from.was] - 1);
        const std::string_view nowGap = after.substr(now[from.now] + 1, now[to.now] - now[from.now] - 1);
        if (wasGap != nowGap && now[to.now] > statementStart && !commentSemicolon[was[to.was]])
            return "changes the blanks before \"" + std::string(1, before[was[to.was]]) + "\" at " +
                   std::to_string(was[to.was] + 1);
    }
    return {};
}

// Empty when after is before with nothing changed but the blanks the formatter may change, the case of
// labels and the colon after a numeric label.
std::string LineFault(std::string_view before, std::string_view after)
{
    if (IsLeftAlone(before))
        return before == after ? "" : "changes a line it must leave alone";
    const std::vector<std::size_t> was = NonBlankPositions(before);
    const std::vector<std::size_t> now = NonBlankPositions(after);
    // Labels stand in front, so the lines may differ only before their common end.
    std::size_t common = 0;
    while (common < was.size() && common < now.size() &&
           before[was[was.size() - 1 - common]] == after[now[now.size() - 1 - common]])
        ++common;
    const std::size_t wasEnd = was.size() - common, nowEnd = now.size() - common;
    std::vector<Kept> kept;
    std::size_t j = 0;
    for (std::size_t i = 0; i < wasEnd; ++i) {
        const char ch = before[was[i]];
        // A colon straight after a number that is written back as a label (a blank after it) is the
        // label's own and goes; one before "=" is an assignment's and stays.
        const bool labelColon = IsNumericLabelColon(before, was[i]) && j > 0 &&
                                (now[j - 1] + 1 == after.size() || IsBlank(after[now[j - 1] + 1])) &&
                                (was[i] + 1 == before.size() || before[was[i] + 1] != '=');
        if (labelColon)
            continue;
        if (j == nowEnd ||
            (after[now[j]] != ch && !(after[now[j]] == Upper(ch) && InWrittenLabel(after, now[j]))))
            return "changes \"" + std::string(1, ch) + "\" at " + std::to_string(was[i] + 1);
        kept.push_back({i, j++});
    }
    if (j != nowEnd)
        return "adds \"" + std::string(1, after[now[j]]) + "\" at " + std::to_string(now[j] + 1);
    for (std::size_t k = 0; k < common; ++k)
        kept.push_back({wasEnd + k, nowEnd + k});
    return GapFault(before, after, was, now, kept);
}

std::string Quoted(std::string_view before, std::string_view after)
{
    return " (\"" + std::string(before) + "\" became \"" + std::string(after) + "\")";
}

// The column of a formatted line's first character that is not blank.
int ColumnOf(std::string_view line)
{
    std::size_t col = 0;
    while (col < line.size() && IsBlank(line[col]))
        ++col;
    return static_cast<int>(col);
}

class ProgramBuilder
{
public:
    explicit ProgramBuilder(ChoiceSource& choices) : choices_(choices) {}

    GeneratedProgram Build()
    {
        Body(0, 8 + choices_.Next(24));
        Add("X = 0"); // outside every block: it must stand at the margin
        return std::move(program_);
    }

private:
    static constexpr std::size_t kMaxLines = 400;
    static constexpr int kMaxDepth = 6;

    int Add(std::string_view line)
    {
        std::string text(line);
        if (lower_)
            std::transform(text.begin(), text.end(), text.begin(),
                           [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch; });
        program_.lines.push_back(std::move(text));
        return static_cast<int>(program_.lines.size()) - 1;
    }

    // A block opener, now and then with a trailing comment.
    int Open(std::string_view line)
    {
        return Add(std::string(line) + (choices_.Next(5) == 0 ? " ;* why" : ""));
    }

    void Group(std::vector<int> rows) { program_.sameColumn.push_back(std::move(rows)); }

    void Body(int depth, int count)
    {
        for (int i = 0; i < count; ++i)
            Statement(depth);
    }

    // The statements of a block: possibly none.
    void Inner(int depth) { Body(depth + 1, choices_.Next(4)); }

    // A block of one opening and one closing line.
    void Enclose(int depth, std::string_view open, std::string_view close)
    {
        const int first = Open(open);
        Inner(depth);
        Group({first, Add(close)});
    }

    void Statement(int depth)
    {
        const bool room = depth < kMaxDepth && program_.lines.size() < kMaxLines;
        const int kind = room ? choices_.Next(10) : 0;
        const bool lower = choices_.Next(4) == 0;
        switch (kind) {
        case 1:
            lower_ = lower;
            IfBlock(depth);
            break;
        case 2:
            lower_ = lower;
            LoopBlock(depth);
            break;
        case 3:
            lower_ = lower;
            Enclose(depth, "FOR I = 1 TO 10", "NEXT I");
            break;
        case 4:
            lower_ = lower;
            CaseBlock(depth);
            break;
        case 5:
            lower_ = lower;
            LockedBlock(depth);
            break;
        case 6:
            // A call continued over lines whose first characters follow a number.
            lower_ = false;
            Add("CALL SUB(A,");
            Add("1,");
            Add("2)");
            break;
        default:
            Plain();
            break;
        }
        lower_ = false;
    }

    void Plain()
    {
        static const char* const kPlain[] = {
            "X = X + 1",
            "PRINT \"A;B\" : X",
            "CRT 'IT' ; X = 2",
            "GOSUB 100",
            "10 X = 1",
            "LAB.1: Y = 2",
            "lab2: z = 3",
            "LAB.3:X = 3",
            "10:Y = 1",
            "20* note",
            "30 * note",
            "40 ! note",
            "11000*RETRIEVE(R9,C9)",
            "50(1) = 2",
            "* comment",
            "! bang",
            "REM x",
            "X = 1 ;* note",
            "",
            "   ",
            "x = y",
            "IF A THEN X = 1",
            "IF A THEN X = 1 ELSE X = 2",
            "FOR I = 1 TO 3; X = X + I; NEXT I",
            "READNEXT ID ELSE EXIT",
            "LOOP X = X + 1 UNTIL X > 5 REPEAT",
            "99",
            "100:",
            "MAIN:",
            "$1f x = 1",
            "\tX = 1",
            "X = \"'\" : \"a   ; * b\"",
            "END.OF.FILE: RETURN",
            "lab: *note",
        };
        Add(kPlain[choices_.Next(static_cast<int>(std::size(kPlain)))]);
    }

    void IfBlock(int depth)
    {
        switch (choices_.Next(5)) {
        case 0: {
            std::vector<int> rows{Open("IF A THEN")};
            Inner(depth);
            if (choices_.Next(2) == 0) {
                rows.push_back(Add("END ELSE"));
                Inner(depth);
            }
            rows.push_back(Add("END"));
            Group(rows);
            break;
        }
        case 1: {
            // THEN and ELSE alone on their lines.
            std::vector<int> rows{Add("IF A"), Add("THEN")};
            Inner(depth);
            rows.push_back(Add("END"));
            if (choices_.Next(2) == 0) {
                rows.push_back(Add("ELSE"));
                Inner(depth);
                rows.push_back(Add("END"));
            }
            Group(rows);
            break;
        }
        case 2:
            Enclose(depth, "IF A ELSE", "END");
            break;
        case 3:
            Enclose(depth, "IF A THEN X = 1 ELSE", "END");
            break;
        default:
            Enclose(depth, "IF A THEN", "END ELSE X = 2");
            break;
        }
    }

    void LoopBlock(int depth)
    {
        const int kind = choices_.Next(6);
        std::vector<int> rows{Open(kind == 3 ? "LOOP WHILE X < 5 DO" : "LOOP")};
        Inner(depth);
        switch (kind) {
        case 0:
        case 1:
        case 2: {
            static const char* const kTests[] = {"UNTIL X > 5", "WHILE READNEXT ID DO", "UNTIL X > 5 DO"};
            const int test = Add(kTests[kind]);
            if (kind != 1) // WHILE stands in the body, not in the loop's column
                rows.push_back(test);
            Inner(depth);
            rows.push_back(Add("REPEAT"));
            break;
        }
        case 4:
            rows.push_back(Add("UNTIL X > 5 REPEAT"));
            break;
        default:
            rows.push_back(Add("REPEAT"));
            break;
        }
        Group(rows);
    }

    void CaseBlock(int depth)
    {
        const int begin = Open("BEGIN CASE");
        std::vector<int> cases;
        for (int i = 0, n = 1 + choices_.Next(3); i < n; ++i) {
            cases.push_back(Open("CASE A = " + std::to_string(i)));
            Inner(depth);
        }
        Group({begin, Add("END CASE")});
        Group(cases);
    }

    void LockedBlock(int depth)
    {
        const int kind = choices_.Next(3);
        std::vector<int> rows{Open(kind == 2 ? "READU R FROM F, K" : "READU R FROM F, K LOCKED")};
        if (kind == 2)
            rows.push_back(Add("LOCKED"));
        Inner(depth);
        if (kind == 0) {
            rows.push_back(Add("END THEN"));
            Inner(depth);
        }
        rows.push_back(Add("END ELSE"));
        Inner(depth);
        rows.push_back(Add("END"));
        Group(rows);
    }

    ChoiceSource& choices_;
    GeneratedProgram program_;
    bool lower_ = false;
};

} // namespace

int ByteChoices::Next(int below)
{
    if (below <= 1 || used_ >= bytes_.size())
        return 0;
    return static_cast<unsigned char>(bytes_[used_++]) % below;
}

int RandomChoices::Next(int below)
{
    if (below <= 1)
        return 0;
    return std::uniform_int_distribution<int>(0, below - 1)(engine_);
}

std::string FormatFault(const std::vector<std::string>& lines, FormatSettings settings)
{
    const std::vector<std::string> once = ReformatLines(lines, settings);
    if (once.size() != lines.size())
        return "the number of lines changed";
    for (std::size_t row = 0; row < lines.size(); ++row)
        if (const std::string fault = LineFault(lines[row], once[row]); !fault.empty())
            return "line " + std::to_string(row + 1) + " " + fault + Quoted(lines[row], once[row]);
    const std::vector<std::string> twice = ReformatLines(once, settings);
    for (std::size_t row = 0; row < once.size(); ++row)
        if (twice[row] != once[row])
            return "formatting again changes line " + std::to_string(row + 1) + Quoted(once[row], twice[row]);
    return {};
}

GeneratedProgram GenerateProgram(ChoiceSource& choices)
{
    return ProgramBuilder(choices).Build();
}

std::string BalanceFault(const GeneratedProgram& program, FormatSettings settings)
{
    const std::vector<std::string> out = ReformatLines(program.lines, settings);
    for (const std::vector<int>& rows : program.sameColumn)
        for (int row : rows)
            if (ColumnOf(out[row]) != ColumnOf(out[rows.front()]))
                return "line " + std::to_string(row + 1) + " \"" + out[row] +
                       "\" is not in the column of line " + std::to_string(rows.front() + 1) + " \"" +
                       out[rows.front()] + "\"";
    const int margin = settings.spaceBoundary;
    for (std::size_t row = 0; row < out.size(); ++row) {
        const std::string& line = program.lines[row];
        const int col = ColumnOf(out[row]);
        const bool skipped = IsLeftAlone(line) || InWrittenLabel(out[row], static_cast<std::size_t>(col));
        if (!skipped && col < margin)
            return "line " + std::to_string(row + 1) + " \"" + out[row] + "\" stands left of the margin";
    }
    if (!out.empty() && ColumnOf(out.back()) != margin)
        return "the last line \"" + out.back() + "\" does not stand at the margin";
    return {};
}

FuzzInput ReadFuzzInput(std::string_view data)
{
    FuzzInput input;
    if (data.size() < 2)
        return input;
    input.settings = {static_cast<unsigned char>(data[0]) % 16, static_cast<unsigned char>(data[1]) % 16};
    data.remove_prefix(2);
    ForEachLine(data, LineRule::SplitAtLf,
                [&input](std::string_view line) { input.lines.emplace_back(line); });
    return input;
}

std::string FuzzInputFault(std::string_view data)
{
    const FuzzInput input = ReadFuzzInput(data);
    if (std::string fault = FormatFault(input.lines, input.settings); !fault.empty())
        return "given lines: " + fault;
    ByteChoices choices(data);
    const GeneratedProgram program = GenerateProgram(choices);
    std::string fault = FormatFault(program.lines, input.settings);
    if (fault.empty())
        fault = BalanceFault(program, input.settings);
    return fault.empty() ? fault : "generated program: " + fault;
}

} // namespace scrivel::checks
