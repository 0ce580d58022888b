// The address of a D3 item: account, file and item.
#pragma once

#include <string>

struct Td3Filename
{
    std::string Account; // empty: the account in which the command program runs
    std::string FileName;
    std::string ItemName;

    bool operator==(const Td3Filename&) const = default;
};

// "ACCOUNT,FILE, ITEM" when an account is given, else "FILE ITEM"; an empty item keeps the separator.
std::string D3ItemAddress(const Td3Filename& address);
