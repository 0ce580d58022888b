/*
 * Splits a "list" reply into a caption built from its head and the item lines after it, sorted
 * without regard to case.
 */
#include "scrivel/app/core/ItemListReply.h"

#include "common/OmbryStringManip.h"
#include "common/TextLines.h"

#include <algorithm>
#include <cctype>

ItemListReply ParseItemListReply(std::string_view reply)
{
    constexpr std::string_view kEmptyLine = "\r\n\r\n";
    ItemListReply out;
    std::string head = TextBefore(reply, kEmptyLine);
    std::string body = head.empty() ? std::string(reply) : TextAfter(reply, kEmptyLine);
    out.caption = "Items for " + head;

    ForEachLine(body, LineRule::SplitAtLf, [&out](std::string_view line) {
        // Lines are split at LF only, so a CR LF line keeps its CR; removing it keeps it out of
        // the item text.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty())
            out.items.emplace_back(line);
    });
    // A stable sort keeps items that differ only in case in the order the reply gave them.
    std::stable_sort(out.items.begin(), out.items.end(),
                     [](const std::string& a, const std::string& b) { return LessWithoutCase(a, b); });
    return out;
}
