/*
 * Serves the two built-in tables, the keyboard map and the character set, by resource name,
 * matched without case. Each found table is returned as a view over the linked-in byte array and
 * its size, so nothing is copied. BuiltInTables hands out one function-local static module, built
 * on first use.
 */
#include "terminal/IpCharMaps.h"

#include <strings.h>

extern const unsigned char kIPVT100KEYMAP[];
extern const unsigned long kIPVT100KEYMAPSize;
extern const unsigned char kIPVT100CHARSET[];
extern const unsigned long kIPVT100CHARSETSize;

namespace {

class BuiltInModule : public TIpResourceModule
{
public:
    std::optional<std::string_view> FindResource(std::string_view name) const override
    {
        if (Matches(name, "IPVT100KEYMAP"))
            return std::string_view(reinterpret_cast<const char*>(kIPVT100KEYMAP), kIPVT100KEYMAPSize);
        if (Matches(name, "IPVT100CHARSET"))
            return std::string_view(reinterpret_cast<const char*>(kIPVT100CHARSET), kIPVT100CHARSETSize);
        return std::nullopt;
    }

private:
    static bool Matches(std::string_view name, const char* resource)
    {
        // The length check makes the match exact: without it, "IPVT100" would pass as a prefix of
        // "IPVT100KEYMAP".
        return name.size() == std::char_traits<char>::length(resource) &&
               strncasecmp(name.data(), resource, name.size()) == 0;
    }
};

} // namespace

const TIpResourceModule& BuiltInTables()
{
    static const BuiltInModule module;
    return module;
}
