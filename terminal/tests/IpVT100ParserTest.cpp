/*
 * Checks TIpVT100Parser, which takes input one byte at a time through ProcessChar, or in runs
 * through TakePrintableRun and TakeControlSequence. After each byte it reports a TIpParseResult,
 * and the command, arguments, private marker, keypad flag and sequence text are read from it
 * afterwards. Feed runs a byte string through ProcessChar and gathers these into an Outcome, which
 * a table of Case rows checks across many sequences. Further tests cover control bytes inside a
 * sequence, VT52 mode, growth and limits of the arguments, and Clear. They also check that taking
 * a sequence whole leaves exactly the state that feeding it byte by byte does.
 */
#include "terminal/IpVT100Parser.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Outcome
{
    // These defaults are what Feed reports for an empty byte string.
    TIpParseResult result = TIpParseResult::Ignore;
    TIpCommand command = TIpCommand::None;
    std::vector<int32_t> args;
    bool isPrivate = false;
    bool keypadMode = false;
};

// Feeds the bytes and reports what the last one gave.
Outcome Feed(TIpVT100Parser& parser, std::string_view bytes)
{
    Outcome out;
    // Only the last byte's result survives, so a Command returned by a control byte in the middle
    // of the input is overwritten.
    for (char c : bytes)
        out.result = parser.ProcessChar(static_cast<uint8_t>(c));
    out.command = parser.Command();
    // Arguments are copied by index up to ArgCount, so any spare capacity the parser holds never
    // shows.
    for (int32_t i = 0; i < parser.ArgCount(); ++i)
        out.args.push_back(parser.Argument(i));
    out.isPrivate = parser.Private();
    out.keypadMode = parser.KeypadMode();
    return out;
}

struct Case
{
    const char* name;
    std::string bytes;
    TIpParseResult result;
    TIpCommand command;
    std::vector<int32_t> args;
    // The arguments and these flags are compared only when the result is Command.
    bool isPrivate = false;
    bool keypadMode = false;
};

} // namespace

TEST(VT100Parser, SequencesToCommands)
{
    // Each row gives the last byte's result and, for a completed command, its arguments. Defaults
    // differ by command: 1 for each CUP place, 0 for ED, -1 for DSR and DECSTBM. 2147483647 is the
    // largest int32_t and is kept, while one more makes the sequence ignored. A CR, CAN or SUB
    // inside a sequence does not end it, but a new ESC starts over.
    const std::vector<Case> cases = {
        {"printable", "A", TIpParseResult::Printable, TIpCommand::Print, {}},
        {"high byte", "\xE9", TIpParseResult::PrintableHigh, TIpCommand::Print, {}},
        {"DEL", "\x7F", TIpParseResult::PrintableHigh, TIpCommand::Print, {}},
        {"CUP default", "\x1b[H", TIpParseResult::Command, TIpCommand::CursorPosition, {1, 1}},
        {"CUP empty first", "\x1b[;H", TIpParseResult::Command, TIpCommand::CursorPosition, {1, 1}},
        {"CUP empty second", "\x1b[5;H", TIpParseResult::Command, TIpCommand::CursorPosition, {5, 1}},
        {"CUP f", "\x1b[;5f", TIpParseResult::Command, TIpCommand::CursorPosition, {1, 5}},
        {"private CUP", "\x1b[?5H", TIpParseResult::Command, TIpCommand::CursorPosition, {5}, true},
        {"private CUU: the marker takes a place",
         "\x1b[?5A",
         TIpParseResult::Ignore,
         TIpCommand::CursorUp,
         {}},
        {"ED too many", "\x1b[2;3J", TIpParseResult::Ignore, TIpCommand::EraseInDisplay, {2, 3}},
        {"ED default", "\x1b[J", TIpParseResult::Command, TIpCommand::EraseInDisplay, {0}},
        {"CUU zero kept", "\x1b[0A", TIpParseResult::Command, TIpCommand::CursorUp, {0}},
        {"SGR empty", "\x1b[m", TIpParseResult::Command, TIpCommand::SelectGraphicRendition, {0}},
        {"SGR list",
         "\x1b[1;31;44m",
         TIpParseResult::Command,
         TIpCommand::SelectGraphicRendition,
         {1, 31, 44}},
        {"private set", "\x1b[?1;7h", TIpParseResult::Command, TIpCommand::SetMode, {1, 7}, true},
        {"DSR default", "\x1b[n", TIpParseResult::Command, TIpCommand::DeviceStatusReport, {-1}},
        {"DECSTBM", "\x1b[5;10r", TIpParseResult::Command, TIpCommand::SetScrollRegion, {5, 10}},
        {"DECSTBM empty", "\x1b[r", TIpParseResult::Command, TIpCommand::SetScrollRegion, {-1}},
        {"full reset by CSI", "\x1b[61\"p", TIpParseResult::Command, TIpCommand::Reset, {61}},
        {"G0 ASCII", "\x1b(B", TIpParseResult::Command, TIpCommand::DesignateCharSet, {0, 66}},
        {"G1 line drawing", "\x1b)0", TIpParseResult::Command, TIpCommand::DesignateCharSet, {1, 0}},
        {"G0 with intermediate", "\x1b( B", TIpParseResult::Ignore, TIpCommand::None, {}},
        {"G0 unknown", "\x1b(Z", TIpParseResult::Ignore, TIpCommand::None, {}},
        {"DECALN", "\x1b#8", TIpParseResult::Command, TIpCommand::ScreenAlignment, {}},
        {"DECDHL top", "\x1b#3", TIpParseResult::Command, TIpCommand::DoubleHeightLine, {0}},
        {"hash 7", "\x1b#7", TIpParseResult::Ignore, TIpCommand::None, {}},
        {"skip set", "\x1b*0", TIpParseResult::Ignore, TIpCommand::None, {}},
        {"keypad application", "\x1b=", TIpParseResult::Command, TIpCommand::SetMode, {}, false, true},
        {"keypad numeric", "\x1b>", TIpParseResult::Command, TIpCommand::ResetMode, {}, false, true},
        {"index",
         "\x1b"
         "D",
         TIpParseResult::Command,
         TIpCommand::Index,
         {}},
        {"reset",
         "\x1b"
         "c",
         TIpParseResult::Command,
         TIpCommand::Reset,
         {}},
        {"unknown escape",
         "\x1b"
         "Q",
         TIpParseResult::Ignore,
         TIpCommand::None,
         {}},
        {"overflowing number",
         "\x1b[2147483648m",
         TIpParseResult::Ignore,
         TIpCommand::SelectGraphicRendition,
         {}},
        {"largest number",
         "\x1b[2147483647m",
         TIpParseResult::Command,
         TIpCommand::SelectGraphicRendition,
         {2147483647}},
        {"sub-parameter", "\x1b[1:2m", TIpParseResult::Ignore, TIpCommand::SelectGraphicRendition, {}},
        {"late question mark", "\x1b[1?h", TIpParseResult::Ignore, TIpCommand::None, {}},
        {"unknown final", "\x1b[5z", TIpParseResult::Ignore, TIpCommand::None, {5}},
        {"CR inside", "\x1b[1\r0m", TIpParseResult::Command, TIpCommand::SelectGraphicRendition, {10}},
        {"CAN does not cancel",
         "\x1b[3\x18"
         "1m",
         TIpParseResult::Command,
         TIpCommand::SelectGraphicRendition,
         {31}},
        {"SUB does not cancel",
         "\x1b[3\x1a"
         "2m",
         TIpParseResult::Command,
         TIpCommand::SelectGraphicRendition,
         {32}},
        {"ESC restarts", "\x1b[3\x1b[4m", TIpParseResult::Command, TIpCommand::SelectGraphicRendition, {4}},
        {"tab", "\t", TIpParseResult::Command, TIpCommand::HorizontalTab, {1}},
        {"form feed", "\x0c", TIpParseResult::Command, TIpCommand::EraseInDisplay, {2}},
        {"NUL ignored", std::string(1, '\0'), TIpParseResult::Ignore, TIpCommand::None, {}},
        {"ESC alone", "\x1b", TIpParseResult::Pending, TIpCommand::None, {}},
    };
    // A fresh parser for each case means no state carries over from the previous row.
    for (const Case& c : cases) {
        TIpVT100Parser parser;
        Outcome out = Feed(parser, c.bytes);
        EXPECT_EQ(out.result, c.result) << c.name;
        // The command is compared whenever either side is Command, so a wrong result still shows
        // the command; when both sides are Ignore or Pending the command is not checked.
        if (out.result == TIpParseResult::Command || c.result == TIpParseResult::Command) {
            EXPECT_EQ(out.command, c.command) << c.name;
        }
        if (out.result == TIpParseResult::Command) {
            EXPECT_EQ(out.args, c.args) << c.name;
            EXPECT_EQ(out.isPrivate, c.isPrivate) << c.name;
            EXPECT_EQ(out.keypadMode, c.keypadMode) << c.name;
        }
    }
}

TEST(VT100Parser, ControlInsideASequenceRunsAtOnceAndTheSequenceGoesOn)
{
    TIpVT100Parser parser;
    // Feed stops inside a CSI sequence, after the digit 1.
    Feed(parser, "\x1b[1");
    // The CR inside the sequence runs at once as its own command, and SequenceText holds just that
    // byte.
    EXPECT_EQ(parser.ProcessChar('\r'), TIpParseResult::Command);
    EXPECT_EQ(parser.Command(), TIpCommand::CarriageReturn);
    EXPECT_EQ(parser.SequenceText(), "\r");
    EXPECT_EQ(parser.ProcessChar('0'), TIpParseResult::Pending);
    // The sequence resumes: the digits on either side of the CR join into 10, and the sequence
    // text leaves the CR out.
    EXPECT_EQ(parser.ProcessChar('m'), TIpParseResult::Command);
    EXPECT_EQ(parser.SequenceText(), "\x1b[10m");
    EXPECT_EQ(parser.ProcessChar('x'), TIpParseResult::Printable);
    EXPECT_EQ(parser.SequenceText(), "x");
}

TEST(VT100Parser, VT52Mode)
{
    TIpVT100Parser parser;
    // Resetting private mode 2 switches the parser into VT52 mode.
    Outcome out = Feed(parser, "\x1b[?2l");
    EXPECT_EQ(out.command, TIpCommand::ResetMode);
    EXPECT_EQ(out.args, (std::vector<int32_t>{2}));
    EXPECT_TRUE(out.isPrivate);
    EXPECT_TRUE(parser.VT52Mode());
    out = Feed(parser, "\x1b"
                       "A");
    EXPECT_EQ(out.command, TIpCommand::CursorUp);
    EXPECT_EQ(out.args, std::vector<int32_t>{1});
    // In VT52 mode ESC [ starts no sequence.
    EXPECT_EQ(Feed(parser, "\x1b[").result, TIpParseResult::Ignore);
    // ESC Y takes the row and the column as single bytes, each code less 31: '%' is 37 and '(' is
    // 40, giving 6 and 9.
    out = Feed(parser, "\x1bY%(");
    EXPECT_EQ(out.command, TIpCommand::CursorPosition);
    EXPECT_EQ(out.args, (std::vector<int32_t>{6, 9}));
    // A control byte between row and column keeps the row already read.
    EXPECT_EQ(Feed(parser, "\x1bY%\r").command, TIpCommand::CarriageReturn);
    // The '(' after the interruption completes the cursor position with the row read earlier.
    out = Feed(parser, "(");
    EXPECT_EQ(out.result, TIpParseResult::Command);
    EXPECT_EQ(out.args, (std::vector<int32_t>{6, 9}));
    out = Feed(parser, "\x1bZ");
    EXPECT_EQ(out.args, std::vector<int32_t>{52});
    // ESC < sets private mode 2, leaving VT52 mode, after which CSI sequences work again.
    out = Feed(parser, "\x1b<");
    EXPECT_EQ(out.command, TIpCommand::SetMode);
    EXPECT_EQ(out.args, (std::vector<int32_t>{2}));
    EXPECT_TRUE(out.isPrivate);
    EXPECT_FALSE(parser.VT52Mode());
    EXPECT_EQ(Feed(parser, "\x1b[A").command, TIpCommand::CursorUp);
}

TEST(VT100Parser, ManyParametersGrowTheArguments)
{
    TIpVT100Parser parser;
    std::string sgr = "\x1b[";
    // Builds forty parameters, 1 to 40, separated by ';' and ended by 'm'.
    for (int i = 1; i <= 40; ++i)
        sgr += std::to_string(i) + (i < 40 ? ";" : "m");
    Outcome out = Feed(parser, sgr);
    ASSERT_EQ(out.args.size(), 40u);
    EXPECT_EQ(out.args[16], 17);
    EXPECT_EQ(out.args[39], 40);
    // The argument store grows to hold all 40.
    EXPECT_GE(parser.ArgCapacity(), 40);
}

TEST(VT100Parser, OverLongSequencesAreDroppedWhole)
{
    TIpVT100Parser parser;
    std::string huge = "\x1b[" + std::string(100000, '1') + "m";
    // 100,000 digits in one parameter make the whole sequence ignored.
    EXPECT_EQ(Feed(parser, huge).result, TIpParseResult::Ignore);
    EXPECT_EQ(Feed(parser, "x").result, TIpParseResult::Printable) << "the parser is ready for the next byte";
    // 5,000 separators mean 5,001 empty parameters, and that sequence is ignored too.
    std::string many = "\x1b[" + std::string(5000, ';') + "H";
    EXPECT_EQ(Feed(parser, many).result, TIpParseResult::Ignore);
    std::string longDigits = "\x1b[" + std::string(300, '0') + "1A"; // digits past 255 are dropped
    Outcome out = Feed(parser, longDigits);
    EXPECT_EQ(out.result, TIpParseResult::Command);
    // The '1' is the 301st digit, past the 255 that are kept, so the argument is the value of the
    // zeros alone, 0.
    EXPECT_EQ(out.args, std::vector<int32_t>{0});
}

TEST(VT100Parser, ClearEmptiesButKeepsTheState)
{
    TIpVT100Parser parser;
    Feed(parser, "\x1b[1;2H");
    parser.Clear();
    EXPECT_EQ(parser.ArgCount(), 0);
    EXPECT_EQ(parser.Command(), TIpCommand::None);
    EXPECT_EQ(parser.SequenceText(), "");
    EXPECT_EQ(parser.State(), TIpParserState::Done);
    TIpTerminalParser base;
    // The base parser ignores every byte, and Argument(0) reads 0 when it holds no arguments.
    EXPECT_EQ(base.ProcessChar('A'), TIpParseResult::Ignore);
    EXPECT_EQ(base.Argument(0), 0);
}

namespace {

// Feeds bytes as the emulator does outside control sequences: printable runs whole, the rest byte by byte.
void FeedAsEmulator(TIpVT100Parser& parser, std::string_view bytes)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t i = 0; i < bytes.size();) {
        // The run's length is the number of bytes taken. When it is 0 the next byte goes through
        // ProcessChar, so i advances by one there and by zero below.
        size_t run = parser.TakePrintableRun(data + i, bytes.size() - i);
        if (run == 0)
            parser.ProcessChar(data[i++]);
        i += run;
    }
}

// ArgCount is asserted before the loop, so the loop indexes only arguments that both parsers hold.
void ExpectSameState(const TIpVT100Parser& bytewise, const TIpVT100Parser& whole, const std::string& where)
{
    SCOPED_TRACE(where);
    EXPECT_EQ(bytewise.State(), whole.State());
    EXPECT_EQ(bytewise.Command(), whole.Command());
    EXPECT_EQ(bytewise.SequenceText(), whole.SequenceText());
    EXPECT_EQ(bytewise.Private(), whole.Private());
    EXPECT_EQ(bytewise.KeypadMode(), whole.KeypadMode());
    ASSERT_EQ(bytewise.ArgCount(), whole.ArgCount());
    for (int32_t i = 0; i < bytewise.ArgCount(); ++i)
        EXPECT_EQ(bytewise.Argument(i), whole.Argument(i));
}

} // namespace

TEST(VT100Parser, AWholeSequenceTakenAtOnceLeavesTheParserAsByteByByte)
{
    // The leads include plain text, control bytes, a finished CSI sequence and an ESC sequence, so
    // the take starts from several parser states.
    const std::vector<std::string> before = {"",          "ab",   "\r",   "ab\r\n", "\x1b[2J",
                                             "\x1b[2J\r", "\x07", "\xe9", "\0337"};
    const std::vector<std::string> sequences = {"\x1b[1;2H",
                                                "\x1b[?25l",
                                                "\x1b[m",
                                                "\x1b[61\"p",
                                                "\x1b[2J",
                                                "\x1b[;5r",
                                                "\x1b[99x",
                                                "\x1b[1;4;31;42m",
                                                "\x1b[5z",
                                                "\x1b[2147483648m",
                                                "\x1b[1:2m",
                                                "\x1b[?;?h",
                                                "\x1b[123456789;0001J"};
    // The trails include a partial sequence and a CR inside one, so later bytes must behave the
    // same on both parsers.
    const std::vector<std::string> after = {"", "A", "\r", "\rA", "\x1b[3", "\x1b[3\r4C", "\xe9"};
    for (const std::string& lead : before)
        for (const std::string& sequence : sequences)
            for (const std::string& trail : after) {
                std::string where =
                    "lead '" + lead + "' sequence '" + sequence.substr(1) + "' trail '" + trail + "'";
                TIpVT100Parser bytewise, whole;
                FeedAsEmulator(bytewise, lead);
                FeedAsEmulator(whole, lead);
                TIpParseResult expected = TIpParseResult::Ignore;
                for (char c : sequence)
                    expected = bytewise.ProcessChar(static_cast<uint8_t>(c));
                // Pending is only a starting value that the take has to overwrite with the same
                // result the last byte fed alone gave.
                TIpParseResult got = TIpParseResult::Pending;
                EXPECT_EQ(whole.TakeControlSequence(reinterpret_cast<const uint8_t*>(sequence.data()),
                                                    sequence.size(), got),
                          sequence.size())
                    << where;
                EXPECT_EQ(expected, got) << where;
                ExpectSameState(bytewise, whole, where);
                for (char c : trail)
                    EXPECT_EQ(bytewise.ProcessChar(static_cast<uint8_t>(c)),
                              whole.ProcessChar(static_cast<uint8_t>(c)))
                        << where;
                ExpectSameState(bytewise, whole, where + " after the trail");
            }
}

TEST(VT100Parser, OnlyWholeShortSequencesAreTakenAtOnce)
{
    TIpVT100Parser parser;
    TIpParseResult result = TIpParseResult::Ignore;
    // TakeControlSequence returns the number of bytes it consumed and writes the result through
    // its last argument; 0 means the bytes are left for feeding byte by byte.
    auto take = [&](std::string_view bytes) {
        return parser.TakeControlSequence(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                          result);
    };
    EXPECT_EQ(take("\x1b[12"), 0u);    // the final byte is in the next block
    EXPECT_EQ(take("\x1b[1\r2H"), 0u); // a control byte inside
    EXPECT_EQ(take("\x1b(B"), 0u);     // not a control sequence
    EXPECT_EQ(take(std::string(1, '\x1b') + "[" + std::string(80, '1') + "m"), 0u); // long
    // None of the refused takes moved the parser out of Ground.
    EXPECT_EQ(parser.State(), TIpParserState::Ground);
    Feed(parser, "\x1b[1");
    EXPECT_EQ(take("\x1b[2J"), 0u); // a sequence in progress
}
