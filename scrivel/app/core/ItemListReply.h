// The item list that a "list" reply fills into the item list dialog.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct ItemListReply
{
    std::string caption;            // "Items for " and the reply's head
    std::vector<std::string> items; // non-empty lines, sorted without regard to case
};

// The head is the reply up to its first empty line (CR LF CR LF); the items are the lines after it.
// A reply without an empty line therefore lists nothing; a reply that starts with one lists it all.
ItemListReply ParseItemListReply(std::string_view reply);
