// Splits the input into arguments and runs every text helper on them.
#include "common/OmbryStringManip.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    std::string_view all(reinterpret_cast<const char*>(data) + 2, size - 2);
    char delim = static_cast<char>(data[0]);
    int32_t n = static_cast<int8_t>(data[1]);
    std::string_view a = all.substr(0, all.size() / 2), b = all.substr(all.size() / 2, 3);
    TextBetween(a, b, b.substr(0, 1));
    CountOccurrences(a, b);
    StripChars(a, b);
    ReplaceAll(a, b, "xy");
    const std::string_view delimText(&delim, 1);
    std::string set = SetField(a, delim, n, b);
    if (set.empty()) {
        // SetField refuses exactly where GetField finds no field to read.
        if (!GetField(a, delim, n).empty())
            abort();
    } else {
        // The new value reads back up to its first delimiter; the fields before it are kept, and
        // those after it too, moved on by the delimiters the value brought with it.
        if (GetField(set, delim, n) != TextBefore(b, delimText))
            abort();
        for (int32_t k = 1; k < n; ++k)
            if (GetField(set, delim, k) != GetField(a, delim, k))
                abort();
        const int32_t added = CountOccurrences(b, delimText);
        const int32_t fields = CountOccurrences(a, delimText) + 1;
        for (int32_t k = n + 1; k <= fields; ++k)
            if (GetField(set, delim, k + added) != GetField(a, delim, k))
                abort();
    }
    if (UnescapeFileName(EscapeFileName(all)) != all)
        abort();
    return 0;
}
