#include "terminal/IpUtils.h"

#include <bit>
#include <cstdio>
#include <cstring>

int32_t CharPosition(char ch, std::string_view text)
{
    size_t at = text.find(ch);
    return at == std::string_view::npos ? 0 : static_cast<int32_t>(at) + 1;
}

int32_t FindByteWithBit(const uint8_t* bytes, int32_t count, uint8_t bit, bool set)
{
    const uint64_t everyByte = 0x0101010101010101ULL * bit;
    const uint64_t flip = set ? 0 : everyByte;
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        if (const uint64_t hits = (word ^ flip) & everyByte; hits != 0) {
            const int firstBit =
                std::endian::native == std::endian::little ? std::countr_zero(hits) : std::countl_zero(hits);
            return i + firstBit / 8;
        }
    }
    for (; i < count; ++i)
        if (((bytes[i] & bit) != 0) == set)
            return i;
    return count;
}

size_t LengthBeforeControl(const uint8_t* bytes, size_t count)
{
    size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // A control character is a byte whose top three bits are clear: a zero byte of the word
        // masked to those bits. The lowest zero byte is found exactly by the borrow test (a borrow
        // only marks bytes above it), and the lowest byte comes first in memory.
        constexpr uint64_t kTopBits = 0xE0E0E0E0E0E0E0E0ULL, kOnes = 0x0101010101010101ULL,
                           kHighs = 0x8080808080808080ULL;
        for (; i + 8 <= count; i += 8) {
            uint64_t word;
            std::memcpy(&word, bytes + i, sizeof word);
            const uint64_t top = word & kTopBits;
            if (const uint64_t zeros = (top - kOnes) & ~top & kHighs; zeros != 0)
                return i + static_cast<size_t>(std::countr_zero(zeros) / 8);
        }
    }
    while (i < count && bytes[i] >= 0x20)
        ++i;
    return i;
}

std::string IpVersionText()
{
    char text[16];
    std::snprintf(text, sizeof text, "v%.2f", 1.15);
    return text;
}

namespace {

struct ErrorRow
{
    int32_t code;
    const char* text;
};

constexpr ErrorRow kWinSockErrors[] = {
    {10004, "Interrupted function call"},
    {10009, "Bad file descriptor"},
    {10013, "Permission denied"},
    {10014, "Bad address"},
    {10022, "Invalid argument"},
    {10024, "Too many open files"},
    {10035, "Resource temporarily unavailable"},
    {10036, "Operation now in progress"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on nonsocket"},
    {10039, "Destination address required"},
    {10040, "Message too long"},
    {10041, "Protocol wrong type for socket"},
    {10042, "Bad protocol option"},
    {10043, "Protocol not supported"},
    {10044, "Socket type not supported"},
    {10045, "Operation not supported"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported by protocol family"},
    {10048, "Address already in use"},
    {10049, "Cannot assign requested address"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Network dropped connection on reset"},
    {10053, "Software caused connection abort"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "Socket is already connected"},
    {10057, "Socket is not connected"},
    {10058, "Cannot send after socket shutdown"},
    {10059, "Too many references; cannot splice"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10062, "Too many levels of symbolic links"},
    {10063, "File name too long"},
    {10064, "Host is down"},
    {10065, "No route to host"},
    {10066, "Directory not empty"},
    {10067, "Too many processes"},
    {10068, "Too many users"},
    {10069, "Disk quota exceeded"},
    {10070, "Stale NFS file handle"},
    {10071, "Too many levels of remote in path"},
    {10091, "Network subsystem is unavailable"},
    {10092, "WinSock DLL version not supported"},
    {10093, "Successful WSAStartup not yet performed"},
    {10101, "Graceful shutdown in progress"},
    {10102, "No more data available"},
    {10103, "Cancelled"},
    {10104, "Invalid procedure table from service provider"},
    {10105, "Invalid service provider version number"},
    {10106, "Unable to initialize a service provider"},
    {10107, "System call failure"},
    {10108, "Service not found"},
    {10109, "Type not found"},
    {10110, "No more data available"},
    {10111, "Lookup cancelled"},
    {10112, "Refused"},
    {11001, "Host not found"},
    {11002, "Nonauthoritative host not found"},
    {11003, "This is a nonrecoverable error"},
    {11004, "Valid name, no data record of requested type"},
    {11005, "At least one Reserve has arrived"},
    {11006, "At least one Path has arrived"},
    {11007, "There are no senders"},
    {11008, "There are no receivers"},
    {11009, "Reserve has been confirmed"},
    {11010, "Error due to lack of resources"},
    {11011, "Rejected for administrative reasons - bad credentials"},
    {11012, "Unknown or conflicting style"},
    {11013, "Problem filterspec or providerspecific buffer"},
    {11014, "Problem with some part of the flowspec"},
    {11015, "General error"},
};

} // namespace

std::string WinSockErrorText(int32_t code)
{
    for (const ErrorRow& row : kWinSockErrors)
        if (row.code == code)
            return row.text;
    return std::strerror(code); // the platform's own text for codes outside the table
}

std::string AsyncRequestName(int32_t kind)
{
    switch (kind) {
    case 0:
        return "WsaAsyncGetHostByName";
    case 1:
        return "WsaAsyncGetHostByAddr";
    case 2:
        return "WsaAsyncGetServByName";
    case 3:
        return "WsaAsyncGetServByPort";
    default:
        return {};
    }
}

std::string SocketEventName(int32_t event)
{
    switch (event) {
    case 1:
        return "Fd_Read";
    case 2:
        return "Fd_Write";
    case 4:
        return "Fd_Oob";
    case 8:
        return "Fd_Accept";
    case 16:
        return "Fd_Connect";
    case 32:
        return "Fd_Close";
    default:
        return {};
    }
}

EIpWinSockError::EIpWinSockError(int32_t errorCode, std::string_view callName)
    : EIpBaseException("WinSock Error (" + std::to_string(errorCode) + "): " + WinSockErrorText(errorCode) +
                       ", on API '" + std::string(callName) + "'"),
      errorCode_(errorCode)
{}

std::string TIpBaseComponent::DescribeLogEntry(int32_t, int32_t, const uint8_t*, int32_t)
{
    return "!!!! Unhandled log entry\n\r";
}
