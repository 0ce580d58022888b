/*
 * Formats an item address as text for the server's commands and messages.
 */
#include "scrivel/client/D3Filename.h"

std::string D3ItemAddress(const Td3Filename& address)
{
    if (!address.Account.empty())
        return address.Account + "," + address.FileName + ", " + address.ItemName;
    return address.FileName + " " + address.ItemName;
}
