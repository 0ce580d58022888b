#include "ItemListReply.h"

#include "OmbryStringManip.h"

#include <algorithm>
#include <cctype>

ItemListReply ParseItemListReply(std::string_view reply)
{
    constexpr std::string_view kEmptyLine = "\r\n\r\n";
    ItemListReply out;
    std::string head = TextBefore(reply, kEmptyLine);
    std::string body = head.empty() ? std::string(reply) : TextAfter(reply, kEmptyLine);
    out.caption = "Items for " + head;

    size_t start = 0;
    while (start <= body.size()) {
        size_t end = body.find('\n', start);
        if (end == std::string::npos)
            end = body.size();
        std::string line = body.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            out.items.push_back(line);
        start = end + 1;
    }
    std::stable_sort(out.items.begin(), out.items.end(),
                     [](const std::string& a, const std::string& b) { return LessWithoutCase(a, b); });
    return out;
}
