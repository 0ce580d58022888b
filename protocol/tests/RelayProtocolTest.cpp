/*
 * Pins the relay protocol's packet framing, reply parsing, request-name rules, upload encoding and
 * exact wire bytes. Packets open with 0x9F, end each field with 0x03 and close with 0x9B. The
 * tests check two things: that the parsers read back what the builders produce, and that the
 * builders emit fixed byte strings. No test shares state with another.
 */
#include "protocol/RelayProtocol.h"
#include "protocol/CommandPacket.h"
#include "protocol/ReplyFiles.h"

#include <gtest/gtest.h>

namespace {

TEST(SplitPacket, FieldsBetweenTheFrameBytes)
{
    // The 0x03 just before the closing 0x9B yields a trailing empty field.
    EXPECT_EQ(relay::SplitPacket("\x9F"
                                 "S\x03"
                                 "11\x03R\x03"
                                 "copy\x03"
                                 "a\x03\x9B"),
              (std::vector<std::string>{"S", "11", "R", "copy", "a", ""}));
    // A missing opening byte or a missing closing byte gives an empty result, not partial fields.
    EXPECT_TRUE(relay::SplitPacket("no frame\x03here").empty());
    EXPECT_TRUE(relay::SplitPacket("\x9F"
                                   "unterminated")
                    .empty());
}

TEST(SplitPacket, ReadsWhatTheEditorBuilds)
{
    // BuildCommandPacket inserts "11" as the second field and puts its second argument third, so
    // five arguments give six fields.
    const std::string packet = relay::BuildCommandPacket("S", "", "copy", "BP X (o", "(BrackleEditordata T1");
    EXPECT_EQ(relay::SplitPacket(packet),
              (std::vector<std::string>{"S", "11", "", "copy", "BP X (o", "(BrackleEditordata T1"}));
    // A copy whose source names the BrackleEditordata file yields the word after it, here T1.
    // Copying the other way, as in packet, yields nothing.
    EXPECT_EQ(
        relay::UploadItemOf(relay::BuildCommandPacket("S", "", "copy", "BrackleEditordata T1 (o", "(BP X")),
        "T1");
    EXPECT_EQ(relay::UploadItemOf(packet), std::nullopt);
}

TEST(FramedReply, ReadsBackWhatTheServerFrames)
{
    // The Reply fields are kind, request name and body lines, in that order.
    const relay::Reply reply{"6.9", "R1", {"T1", "", "line"}};
    const std::optional<relay::Reply> read = relay::ParseReply(relay::BuildFramedReply(reply));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->kind, reply.kind);
    EXPECT_EQ(read->requestName, reply.requestName);
    EXPECT_EQ(read->body, reply.body);
    // Sixteen lines are all header: no reply.
    EXPECT_FALSE(relay::ParseReply(relay::BuildFramedReply({"6.1", "R1", {}})));
    EXPECT_FALSE(relay::ParseReply(relay::BuildFramedReply({"6.1", "R1", {""}})))
        << "a 0x03 after the header with nothing after it still leaves 16 lines";
    // A line break inside a header line is part of it: the lines after it stay where they are.
    const std::optional<relay::Reply> broken =
        relay::ParseReply(relay::BuildFramedReply({"6.1", "R1\nR2", {"a\r\nb", "c"}}));
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->kind, "6.1");
    EXPECT_EQ(broken->requestName, "R1\nR2");
    EXPECT_EQ(broken->body, (std::vector<std::string>{"a", "b", "c"}));
}

// A request name addresses its answer and travels inside a packet: printable ASCII only, and short
// enough for "name.____" and "name.resp" to be file names.
TEST(RequestNames, PrintableAndShortEnoughForTheResponseFiles)
{
    // 250 characters pass because a five-character ending brings the total to exactly 255, and 251
    // does not. Control bytes, the frame bytes 0x03 and 0x9B, non-ASCII bytes, and names
    // IsTransferFileName refuses all fail.
    const std::pair<std::string, bool> cases[] = {
        {"121220262130000001234", true},
        {std::string(250, 'r'), true},
        {std::string(251, 'r'), false},
        {"a\nb", false},
        {"a\rb", false},
        {"a\tb", false},
        {"a\x1B[1m", false},
        {"a\x03"
         "b",
         false},
        {"a\x9B"
         "b",
         false},
        {"\xE9t\xE9", false},
        {"x.cmd", false},
        {"../x", false},
    };
    for (const auto& [name, fit] : cases)
        EXPECT_EQ(relay::IsPrintableFileName(name), fit) << ::testing::PrintToString(name);
}

} // namespace

TEST(Upload, TheFirstUncarriableCharacterIsNamedWithItsColumn)
{
    using Spot = std::optional<relay::UncarriableSpot>;
    // at turns the first uncarriable spot into the user-facing message, or into "none" when there
    // is none.
    auto at = [](const std::vector<std::string>& lines) {
        const Spot spot = relay::FirstUncarriable(lines);
        return spot ? relay::UncarriableMessage(*spot) : std::string("none");
    };
    EXPECT_EQ(at({"PRINT 1", "CRT \"a\x9B\"", "\x03"}),
              "Line 2 holds characters that cannot be uploaded. The first is \"\x9B\" (0x9B) in column 7.");
    // 0x9B is shown quoted and in hex, while 0x01 is shown in hex only.
    EXPECT_EQ(at({"x\x01"}),
              "Line 1 holds characters that cannot be uploaded. The first is 0x01 in column 2.");
    EXPECT_EQ(at({"\x01.\x02"}),
              "Line 1 holds characters that cannot be uploaded. The first is 0x01 in column 1.");
    // Neither line is reported: a leading 0x01 before ordinary text passes, and so does the
    // non-ASCII 0xE9.
    EXPECT_EQ(at({"\x01 middle is fine", "\xE9t\xE9"}), "none");
    // Line numbers count from 1, so 0x9F in the second line gives 2.
    EXPECT_EQ(relay::FirstUncarriableLine({"a", "b\x9F"}), std::optional<size_t>(2));
}

namespace {

// What goes on the wire, byte for byte: a server reads these bytes, not our own parser.
TEST(RelayWire, PacketsRequestsAndRepliesByteForByte)
{
    // Every field ends in 0x03, so the empty second argument shows as two 0x03 in a row after
    // "11".
    EXPECT_EQ(relay::BuildCommandPacket("PickBasicRichEdit1", "", "compile", "BP X", ""),
              "\x9F"
              "PickBasicRichEdit1\x03"
              "11\x03\x03"
              "compile\x03"
              "BP X\x03\x9B");
    // An upload request names the item in two fields and leaves the last field empty.
    EXPECT_EQ(relay::UploadRequest("T1"), "\x9F"
                                          "d3Tarnlink\x03"
                                          "11\x03T1\x03upload\x03T1\x03\x03\x9B");
    // The request name is the 16th field. Three fields come first, then twelve empty ones from the
    // thirteen 0x03, then R1, with the body after it.
    EXPECT_EQ(relay::BuildFramedReply({"6.1", "R1", {"a"}}), "\x9F"
                                                             "Scrivel.command\x03"
                                                             "6.1\x03"
                                                             "11" +
                                                                 std::string(13, '\x03') +
                                                                 "R1\x03"
                                                                 "a\x9B");
    EXPECT_EQ(relay::NotConnectedResponse("d3host"), "[201] ERROR: d3host not connected.");
    EXPECT_EQ(relay::UploadHeader({"ab", "\fc\f", ""}), "3 5 2");
    // The digits read 03, 12 and 2026, then 04, 05 and 06, then 7 padded to 007, then 12345.
    EXPECT_EQ(relay::FormatRequestName({2026, 12, 3, 4, 5, 6, 7}, 12345), "0312202604050600712345");
}

TEST(RelayWire, UploadLinesGoInPiecesOf200)
{
    // Each full 200-character piece ends in 0x01 CRLF and the remainder ends in CRLF. So a line of
    // exactly 200 characters is followed by an empty piece: 0x01 CRLF, then a bare CRLF.
    const std::string a200(200, 'a');
    const std::pair<std::string, std::string> cases[] = {
        {"", "\r\n"},
        {std::string(199, 'a'), std::string(199, 'a') + "\r\n"},
        {a200, a200 + "\x01\r\n\r\n"},
        {a200 + "b", a200 + "\x01\r\nb\r\n"},
        {a200 + a200, a200 + "\x01\r\n" + a200 + "\x01\r\n\r\n"},
        {a200 + a200 + std::string(50, 'c'),
         a200 + "\x01\r\n" + a200 + "\x01\r\n" + std::string(50, 'c') + "\r\n"},
    };
    for (const auto& [line, wire] : cases) {
        // Starting from "before" checks that the function appends rather than replaces.
        std::string out = "before";
        relay::AppendUploadLine(out, line);
        EXPECT_EQ(out, "before" + wire) << line.size();
    }
}

TEST(CommandPacket, SafeFieldsAndTheUploadItemOfASave)
{
    EXPECT_TRUE(relay::IsPacketSafe("BP X (o"));
    // Each of the three frame bytes, and CR or LF, makes a field unsafe.
    for (const char* unsafe : {"a\x03", "a\x9F", "a\x9B", "a\r", "a\n"})
        EXPECT_FALSE(relay::IsPacketSafe(unsafe)) << unsafe;

    const auto item = [](const char* verb, const char* first) {
        return relay::UploadItemOf(relay::BuildCommandPacket("S", "", verb, first, "(BP X"));
    };
    EXPECT_EQ(item("copy", "BrackleEditordata T1 (o"), "T1");
    EXPECT_EQ(item("COPY", "brackleeditordata T2 (o"), "T2") << "verb and file matched without case";
    // Copying from any other file, or any verb other than copy, gives no upload item.
    EXPECT_EQ(item("copy", "BP X (o"), std::nullopt);
    EXPECT_EQ(item("compile", "BrackleEditordata T1 (o"), std::nullopt);
}

} // namespace
