/*
 * Writes styled lines as RTF, saves them and reads the file back with the external unrtf program.
 * The program's plain text shows that characters and blanks survive, and its HTML shows the bold,
 * italic, colours and font name. A second case checks how characters beyond ASCII are escaped.
 */
#include "scrivel/editor/RtfWriter.h"
#include "scrivel/editor/tests/RtfReader.h"
#include "tests/support/TempDirectory.h"

#include "scrivel/editor/LocalTextFile.h"

#include <gtest/gtest.h>

using namespace scrivel;

namespace {

RtfRun Styled(std::u16string text, TColor colour = clDefault, bool bold = false, bool italic = false)
{
    // The fifth field is always false here; only the text, colour, bold and italic vary.
    return {std::move(text), colour, bold, italic, false};
}

} // namespace

TEST(RtfWriter, AnIndependentReaderGetsTextColoursAndStylesBack)
{
    // Braces and a backslash, doubled blanks and an empty line are included because RTF gives
    // braces and backslashes meaning and could lose the blanks.
    const std::vector<RtfLine> lines = {
        {Styled(u"PRINT", clDefault, true), Styled(u" X = "), Styled(u"{a}\\b", clNavy)},
        {Styled(u"     "), Styled(u"* note  with  blanks", clGreen, false, true)},
        {},
        {Styled(u"10", clPurple), Styled(u"   Y")},
    };
    const std::string rtf = WriteRtf(lines, {"Courier New", 10});
    TempDirectory dir;
    const std::string file = dir.File("out.rtf");
    SaveLocalFile(file, rtf);

    EXPECT_EQ(UnrtfText(file), "PRINT X = {a}\\b\n     * note  with  blanks\n\n10   Y");
    const std::string html = UnrtfHtml(file);
    EXPECT_NE(html.find("<b>PRINT</b>"), std::string::npos) << html;
    EXPECT_NE(html.find("<font color=\"#008000\"><i>* note"), std::string::npos) << html;
    EXPECT_NE(html.find("<font color=\"#000080\">{a}\\b"), std::string::npos) << html;
    EXPECT_NE(html.find("<font color=\"#800080\">10"), std::string::npos) << html;
    EXPECT_NE(html.find("Courier New"), std::string::npos);
}

TEST(RtfWriter, CharactersBeyondAsciiAreEscaped)
{
    const std::string rtf = WriteRtf({{Styled(u"caf\u00E9 \u20AC \u2192\tend")}}, {});
    EXPECT_NE(rtf.find("caf\\'e9 \\'80 \\u8594?\\tab end"), std::string::npos) << rtf;
    TempDirectory dir;
    const std::string file = dir.File("chars.rtf");
    SaveLocalFile(file, rtf);
    const std::string html = UnrtfHtml(file);
    EXPECT_NE(html.find("caf&eacute; &euro; &rarr;"), std::string::npos) << html;
}
