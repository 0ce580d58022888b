/*
 * Implements the Pick BASIC lexical rules: a case-blind keyword set, the delimiter table, integer
 * and comment-start tests, and the per-character colouring of one line. KeyWordList upper-cases,
 * sorts and de-duplicates its words, then indexes them by first character, so Contains only
 * binary-searches the words that share the token's first character. ColourLineStyles walks a line
 * once and splits it into tokens at delimiters. It calls IsCommentStart, IsNumericLabel and
 * KeyWordList::Contains to choose each token's kind, and ToRuns then folds the per-character kinds
 * into runs. All case handling covers ASCII only.
 */
#include "scrivel/editor/PickBasicSyntax.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace scrivel {

namespace {

// Upper-cases only a to z. Every other byte, including those above 0x7F, comes back unchanged, so
// case-blind matching holds for ASCII only.
char AsciiUpper(char ch)
{
    return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
}

// Compares as if both sides were upper-cased, without building the upper-cased copy.
bool LessUpper(std::string_view a, std::string_view b)
{
    // Bytes of the shared prefix are compared as unsigned values, so bytes above 0x7F order after
    // ASCII letters.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(AsciiUpper(a[i]));
        const auto cb = static_cast<unsigned char>(AsciiUpper(b[i]));
        if (ca != cb)
            return ca < cb;
    }
    // When the shared prefix is equal, the shorter string is less, so "END" sorts before "ENDIF",
    // and two equal strings are never less than each other.
    return a.size() < b.size();
}

} // namespace

const std::vector<std::string>& DefaultKeyWords()
{
    // Built once, on the first call, as a function-local static, and shared by every default
    // KeyWordList.
    static const std::vector<std::string> words = [] {
        std::vector<std::string> list = {
            "$CHAIN",
            "$INCLUDE",
            "$INSERT",
            "$OPTIONS",
            "%ACCEPT",
            "%ALARM",
            "%BIND",
            "%CHDIR",
            "%CHMOD",
            "%CHOWN",
            "%CLOSE",
            "%CONNECT",
            "%CREAT",
            "%DUP",
            "%FCLOSE",
            "%FDOPEN",
            "%FGETC",
            "%FGETS",
            "%FOPEN",
            "%FPRINTF",
            "%FPUTC",
            "%FPUTS",
            "%FREE",
            "%FREOPEN",
            "%FSIZE",
            "%GETENV",
            "%GETHOSTID",
            "%GETPGRP",
            "%GETPID",
            "%GETPPID",
            "%IOCTL",
            "%KILL",
            "%LISTEN",
            "%LSEEK",
            "%MALLOC",
            "%MEMCCPY",
            "%MEMCPY",
            "%MEMXCPY",
            "%OPEN",
            "%PAUSE",
            "%PCLOSE",
            "%PGETPID",
            "%POPEN",
            "%PUTENV",
            "%RDHEX",
            "%READ",
            "%SEMCTL",
            "%SEMGET",
            "%SEMOP",
            "%SETFLUSH",
            "%SHMAT",
            "%SHMDT",
            "%SHMGET",
            "%SOCKET",
            "%TTYNAME",
            "%UNLINK",
            "%WAIT",
            "%WHEX",
            "%WRITE",
            "@AM",
            "@FM",
            "@SM",
            "@VM",
            "ABORT",
            "ABS",
            "ACCESS",
            "ALPHA",
            "AND",
            "ASCII",
            "ASSIGNED",
            "AUX",
            "BEGIN",
            "BREAK",
            "CACHE",
            "CALL",
            "CAPTURING",
            "CASE",
            "CASING",
            "CAT",
            "CHAIN",
            "CHANGE",
            "CHAP",
            "CHAR",
            "CLEAR",
            "CLEARDATA",
            "CLEARFILE",
            "CLEARSELECT",
            "CLOSE",
            "COL1",
            "COL2",
            "COM",
            "COMMIT",
            "COMPARE",
            "CONVERT",
            "COS",
            "COUNT",
            "CRT",
            "CTRL",
            "DATA",
            "DATE",
            "DCOUNT",
            "DEBUG",
            "DEL",
            "DELETE",
            "DIM",
            "DIMENSION",
            "DO",
            "DQUOTE",
            "DTX",
            "EBCDIC",
            "ECHO",
            "ELSE",
            "END",
            "ENTER",
            "EQ",
            "EQU",
            "EQUATE",
            "EREPLACE",
            "ERROR",
            "EXCHANGE",
            "EXECUTE",
            "EXIT",
            "EXP",
            "EXTRACT",
            "FIELD",
            "FILE",
            "FILELOCK",
            "FILEUNLOCK",
            "FLUSH",
            "FMT",
            "FOLD",
            "FOOTING",
            "FOR",
            "FROM",
            "GE",
            "GET",
            "GOSUB",
            "GOTO",
            "GT",
            "HEADING",
            "HUSH",
            "ICONV",
            "IF",
            "IFR",
            "IN",
            "INCLUDE",
            "INDEX",
            "INMAT",
            "INPUT",
            "INPUTCLEAR",
            "INPUTERR",
            "INPUTNULL",
            "INPUTPARITY",
            "INPUTTRAP",
            "INS",
            "INSERT",
            "INT",
            "KEY",
            "LE",
            "LEN",
            "LET",
            "LN",
            "LOCATE",
            "LOCK",
            "LOOP",
            "LT",
            "MAT",
            "MATBUILD",
            "MATCH",
            "MATCHES",
            "MATPARSE",
            "MATREAD",
            "MATREADU",
            "MATWRITE",
            "MATWRITEU",
            "MAXIMUM",
            "MINIMUM",
            "MOD",
            "NE",
            "NEXT",
            "NOT",
            "NULL",
            "NUM",
            "OCCURS",
            "OCONV",
            "OFF",
            "ON",
            "OPEN",
            "OPERATORS",
            "OR",
            "OUT",
            "PAGE",
            "PERFORM",
            "PRECISION",
            "PRINT",
            "PRINTCHAR",
            "PRINTER",
            "PROCREAD",
            "PROCWRITE",
            "PROGRAM",
            "PROMPT",
            "PWR",
            "READ",
            "READNEXT",
            "READT",
            "READTL",
            "READTX",
            "READU",
            "READV",
            "READVU",
            "RELEASE",
            "REM",
            "REMOVE",
            "REPEAT",
            "REPLACE",
            "RETURN",
            "RETURNING",
            "REWIND",
            "RND",
            "ROLLBACK",
            "ROOT",
            "RQM",
            "SCAN",
            "SCREEN",
            "SCREEN.DISPLAY",
            "SCREEN.ERASE",
            "SCREEN.INIT",
            "SCREEN.INPUT",
            "SELECT",
            "SEND",
            "SENTENCE",
            "SEQ",
            "SETTING",
            "SIN",
            "SLEEP",
            "SORT",
            "SOUNDEX",
            "SPACE",
            "SPOOLER",
            "SPOOLQ",
            "SQRT",
            "SQUOTE",
            "START",
            "STATUS",
            "STOP",
            "STR",
            "SUBROUTINE",
            "SUM",
            "SUMMATION",
            "SWAP",
            "SYSTEM",
            "TA",
            "TAN",
            "TCL",
            "TCLREAD",
            "THEN",
            "TIME",
            "TIMEDATE",
            "TO",
            "TRANSACTION",
            "TRIM",
            "TRIMB",
            "TRIMF",
            "U$PL.MON.DATA",
            "U$UEX.GET.BUF",
            "U$UEX.REL.BUF",
            "U0003",
            "U0004",
            "U0005",
            "U000E",
            "U0010",
            "U0011",
            "U001C",
            "U001F",
            "U0033",
            "U0039",
            "U0065",
            "U0079",
            "U007A",
            "U0089",
            "U0091",
            "U009D",
            "U009E",
            "U00B9",
            "U00BA",
            "U014A",
            "U014B",
            "U017E",
            "U0209",
            "U0358",
            "U1072",
            "U10B9",
            "U1209",
            "U1F",
            "U20B9",
            "U2117",
            "U21A3",
            "U222D",
            "U28",
            "U3060",
            "U3079",
            "U307A",
            "U3090",
            "U313C",
            "U352E",
            "U3B",
            "U3F",
            "U4070",
            "U407A",
            "U4117",
            "U4209",
            "U50BB",
            "U5117",
            "U60BA",
            "U60BB",
            "U6193",
            "U63",
            "U7000",
            "U70BA",
            "U7193",
            "U80BA",
            "U8194",
            "U90",
            "U90E3",
            "U9116",
            "U92",
            "UA0BA",
            "UA116",
            "UB070",
            "UB0BA",
            "UC0BA",
            "UD0BA",
            "UE0BA",
            "UF070",
            "UNLOCK",
            "UNTIL",
            "USER EXITS",
            "WAITING",
            "WEOF",
            "WHILE",
            "WORK",
            "WRITE",
            "WRITET",
            "WRITEU",
            "WRITEV",
            "WRITEVU",
            "XTD",
        };
        // Plain byte order. KeyWordList sorts the words again by its own upper-cased order, and
        // lookups rely only on that order.
        std::sort(list.begin(), list.end());
        return list;
    }();
    return words;
}

// The words constructor takes its vector by value, so it works on its own copy of the shared
// default list.
KeyWordList::KeyWordList() : KeyWordList(DefaultKeyWords()) {}

KeyWordList::KeyWordList(std::vector<std::string> words)
{
    // Upper-casing before the sort gives each word one spelling, so "Else" and "ELSE" collapse
    // into a single entry at the unique step.
    for (std::string& word : words)
        word = UpperCase(word);
    std::sort(words.begin(), words.end(), LessUpper);
    // std::unique drops only adjacent equal words, and the sort just above puts every duplicate
    // next to its twin.
    words.erase(std::unique(words.begin(), words.end()), words.end());
    words_ = std::move(words);
    // Sorted by upper-cased text, the words of one first character stand together.
    for (std::size_t i = 0; i < words_.size(); ++i) {
        // An empty word has no first character to index. It stays in words_, but no character's
        // range covers it.
        if (words_[i].empty())
            continue;
        // Every entry starts as {0,0}, and first == last marks a character not seen yet. Its first
        // word sets the start, and each further word moves the end. For example, "CASE", "CAT",
        // "DO" give 'C' the range [0,2) and 'D' the range [2,3).
        auto& [first, last] = byFirstChar_[static_cast<unsigned char>(words_[i].front())];
        if (first == last)
            first = i;
        last = i + 1;
    }
}

bool KeyWordList::Contains(std::string_view token) const
{
    if (token.empty())
        return false;
    // The token's first character is upper-cased to match the index. A character with no words
    // gives the empty range [0,0), so lower_bound finds nothing and the result is false.
    const auto [first, last] = byFirstChar_[static_cast<unsigned char>(AsciiUpper(token.front()))];
    const auto end = words_.begin() + static_cast<std::ptrdiff_t>(last);
    auto it =
        std::lower_bound(words_.begin() + static_cast<std::ptrdiff_t>(first), end, token,
                         [](const std::string& word, std::string_view t) { return LessUpper(word, t); });
    // lower_bound returns the first word not less than the token. That word matches only if the
    // token is not less than it either, meaning both are equal ignoring case.
    return it != end && !LessUpper(token, *it);
}

bool IsDelimiter(char ch)
{
    // The table is built at compile time from the listed characters. '.', '$', '%' and '@' are not
    // among them, so words such as "SCREEN.INIT" or "$INCLUDE" stay single tokens.
    static constexpr auto delimiters = [] {
        std::array<bool, 256> table{};
        for (const char d : std::string_view(" +-^~`_|\\/<>*!;=:[](),\"'"))
            table[static_cast<unsigned char>(d)] = true;
        return table;
    }();
    return delimiters[static_cast<unsigned char>(ch)];
}

bool ReadsAsInteger(std::string_view text)
{
    bool negative = false;
    // One leading sign is accepted. A lone "+" or "-" leaves empty text, which is rejected below.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // "$FF", "xFF" and "0xFF" all read as base 16. A prefix with no digits after it, such as "0x",
    // fails the empty test.
    if (!text.empty() && (text.front() == '$' || text.front() == 'x' || text.front() == 'X')) {
        base = 16;
        text.remove_prefix(1);
    } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return false;
    uint64_t value = 0;
    for (char ch : text) {
        int digit;
        if (ch >= '0' && ch <= '9')
            digit = ch - '0';
        else if (base == 16 && ch >= 'a' && ch <= 'f')
            digit = ch - 'a' + 10;
        else if (base == 16 && ch >= 'A' && ch <= 'F')
            digit = ch - 'A' + 10;
        else
            return false;
        // The check after each digit keeps value at or below 0xFFFFFFFF before the next multiply,
        // so the uint64_t cannot overflow. For example, "-2147483648" and "$FFFFFFFF" pass, while
        // "2147483648" fails.
        value = value * base + digit;
        // A 32-bit integer: hex may use all 32 bits, decimal only the signed range.
        if (value > (base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull)))
            return false;
    }
    return true;
}

bool IsNumericLabel(std::string_view token)
{
    // A "$" hex token such as "$10" still passes, since only X and x are excluded.
    return ReadsAsInteger(token) && token.find_first_of("Xx") == std::string_view::npos;
}

std::string UpperCase(std::string_view text)
{
    std::string upper(text);
    for (char& ch : upper)
        ch = AsciiUpper(ch);
    return upper;
}

bool IsCommentStart(std::string_view line)
{
    // Only the leading blanks matter, so a long rest of the line is not walked.
    for (char ch : line)
        if (static_cast<unsigned char>(ch) > ' ')
            return ch == '*' || ch == '!';
    // Every byte up to the blank, tabs and control characters included, is skipped as leading
    // blank. An empty or all-blank line is not a comment.
    return false;
}

std::vector<StyleKind> ColourLineStyles(std::string_view line, const KeyWordList& keyWords)
{
    const int lineLength = static_cast<int>(line.size());
    // Every character starts as Text. Later paints overwrite it, and the last paint to reach a
    // character wins.
    std::vector<StyleKind> styles(line.size(), StyleKind::Text);
    // paint clamps its span to [0, lineLength), so a start or count that reaches past either end
    // of the line is cut off.
    auto paint = [&](int start, int count, StyleKind kind) {
        const int from = std::max(start, 0);
        const int to = std::min(start + count, lineLength);
        for (int i = from; i < to; ++i)
            styles[i] = kind;
    };
    // A line whose first non-blank character is "*" or "!" is a comment throughout, its leading
    // blanks included.
    if (IsCommentStart(line)) {
        paint(0, lineLength, StyleKind::Comment);
        return styles;
    }

    // A trailing blank ends the last token like any other delimiter.
    const int n = lineLength + 1;
    auto at = [&](int i) { return i < lineLength ? line[i] : ' '; };
    // quote holds the character that opened the current string, or 0 outside a string.
    char quote = 0;
    int quoteStart = 0;
    // statementTokens counts the non-empty tokens ended so far in the current statement, and ";"
    // resets it. A count of 0 lets "*" or "!" start a comment, and a count of 1 means this
    // delimiter ended the statement's first token, a label candidate.
    int tokenStart = 0, tokenLength = 0, statementTokens = 0;
    for (int i = 0; i < n; ++i) {
        const char ch = at(i);
        // Inside a string, every character except the closing quote counts as a token character,
        // so delimiters inside strings split nothing.
        if ((quote != 0 && ch != quote) || !IsDelimiter(ch)) {
            ++tokenLength;
            continue;
        }
        // The token never takes in the trailing blank, so it lies inside the line.
        const std::string_view token = line.substr(tokenStart, tokenLength);
        if (tokenLength > 0)
            ++statementTokens;

        // Either quote character opens a string, and only the same character closes it, so a "
        // inside '...' stays part of the string.
        if (ch == '"' || ch == '\'') {
            if (quote == 0) {
                quote = ch;
                quoteStart = i;
            } else {
                // Exactly the text between the quotes, also when the quote follows a token character.
                paint(quoteStart + 1, i - quoteStart - 1, StyleKind::Quoted);
                quote = 0;
            }
            continue; // the token runs on across the quotes
        }
        // Consider "X = 1; * note": the ";" resets the count, the blank after it ends an empty
        // token, and at "*" no token has ended, so everything from "*" to the end becomes Comment.
        // In "A * B", the blank after A has already counted one token, so "*" stays an operator.
        if (ch == ';') {
            statementTokens = 0;
        } else if ((ch == '*' || ch == '!') && statementTokens == 0) {
            paint(tokenStart, lineLength - tokenStart, StyleKind::Comment);
            return styles;
        }

        bool isLabel = false;
        if (statementTokens == 1) {
            // REM as the first token of any statement paints from column 0, so in "X = 1; REM x"
            // the whole line becomes Comment.
            if (token.size() == 3 && AsciiUpper(token[0]) == 'R' && AsciiUpper(token[1]) == 'E' &&
                AsciiUpper(token[2]) == 'M') {
                paint(0, lineLength, StyleKind::Comment);
                return styles;
            }
            // A ":" followed by "=" is the := operator, not a label. For example, "START: X = 1"
            // paints "START:" as Label, colon included.
            if (ch == ':' && (i + 1 >= n || at(i + 1) != '=')) {
                paint(tokenStart, tokenLength + 1, StyleKind::Label);
                // After a label's colon, a rest that starts with "*" or "!" (after blanks) is a
                // comment, as in "START: * note".
                if (IsCommentStart(line.substr(i + 1))) {
                    paint(i + 1, lineLength - (i + 1), StyleKind::Comment);
                    return styles;
                }
                isLabel = true;
            } else if (ch == ' ' && IsNumericLabel(token)) {
                paint(tokenStart, tokenLength, StyleKind::Label);
                if (IsCommentStart(line.substr(std::min(i, lineLength)))) {
                    paint(i, lineLength - i, StyleKind::Comment);
                    return styles;
                }
                isLabel = true;
            }
        }
        // An empty token never matches. Labels skip this check, so a label spelled like a keyword
        // keeps its Label colour.
        if (!isLabel && keyWords.Contains(token))
            paint(tokenStart, tokenLength, StyleKind::KeyWord);
        // The next token starts after this delimiter. Quote characters never reach this reset,
        // because they continue above.
        tokenStart = i + 1;
        tokenLength = 0;
    }
    return styles;
}

std::vector<StyleRun> ToRuns(const std::vector<StyleKind>& styles)
{
    // For example, {Text, Text, KeyWord, KeyWord, Text} gives {0,2,Text}, {2,2,KeyWord},
    // {4,1,Text}. Empty input gives no runs.
    std::vector<StyleRun> runs;
    for (int i = 0; i < static_cast<int>(styles.size()); ++i) {
        if (!runs.empty() && runs.back().kind == styles[i])
            ++runs.back().length;
        else
            runs.push_back({i, 1, styles[i]});
    }
    return runs;
}

} // namespace scrivel
