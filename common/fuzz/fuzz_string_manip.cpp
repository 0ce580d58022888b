// Splits the input into arguments and runs every text helper on them.
#include "OmbryStringManip.h"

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
    std::string field = GetField(a, delim, n);
    std::string set = SetField(a, delim, n, b);
    if (!set.empty() &&
        GetField(set, delim, n) != (b.find(delim) == std::string_view::npos ? b : GetField(set, delim, n)))
        abort();
    if (UnescapeFileName(EscapeFileName(all)) != all)
        abort();
    return 0;
}
