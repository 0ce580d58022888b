// Feeds arbitrary lines through the colouriser and the formatter, and formats a program generated
// from the same bytes; the formatter's properties must hold for both.
#include "scrivel/editor/LineNumbers.h"
#include "scrivel/editor/PickBasicFormat.h"
#include "scrivel/editor/PickBasicSyntax.h"
#include "scrivel/editor/fuzz/FormatProperties.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const scrivel::checks::FuzzInput input = scrivel::checks::ReadFuzzInput(bytes);
    static const scrivel::KeyWordList keyWords;
    for (const std::string& line : input.lines)
        if (scrivel::ColourLineStyles(line, keyWords).size() != line.size())
            abort();
    for (const std::string& line : scrivel::ReformatLines(input.lines, input.settings))
        scrivel::ColourLineStyles(line, keyWords);
    if (scrivel::RemoveLineNumbers(scrivel::AddLineNumbers(input.lines)) != input.lines)
        abort();
    if (const std::string fault = scrivel::checks::FuzzInputFault(bytes); !fault.empty()) {
        fprintf(stderr, "%s\n", fault.c_str());
        abort();
    }
    return 0;
}
