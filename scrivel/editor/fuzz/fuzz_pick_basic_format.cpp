// Feeds arbitrary lines through the colouriser and the formatter.
#include "LineNumbers.h"
#include "PickBasicFormat.h"
#include "PickBasicSyntax.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const scrivel::FormatSettings settings{data[0] % 16, data[1] % 16};
    std::string_view all(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::vector<std::string> lines;
    for (size_t start = 0; start <= all.size();) {
        size_t end = all.find('\n', start);
        if (end == std::string_view::npos)
            end = all.size();
        lines.emplace_back(all.substr(start, end - start));
        start = end + 1;
    }
    static const scrivel::KeyWordList keyWords;
    for (const std::string& line : lines)
        if (scrivel::ColourLineStyles(line, keyWords).size() != line.size())
            abort();
    std::vector<std::string> formatted = scrivel::ReformatLines(lines, settings);
    if (formatted.size() != lines.size())
        abort();
    for (const std::string& line : formatted)
        scrivel::ColourLineStyles(line, keyWords);
    if (scrivel::RemoveLineNumbers(scrivel::AddLineNumbers(lines)) != lines)
        abort();
    return 0;
}
