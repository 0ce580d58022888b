#include "Quorl.h"

#include "OmbryStringManip.h"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

int QuorlV1Answer(std::string_view challenge)
{
    if (CountOccurrences(challenge, ":") != 2)
        return -1;
    const std::string digits = StripChars(challenge, " :");
    if (digits.size() <= 5)
        return -1;
    int sum = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        sum += c - '0';
    }
    return sum / 3;
}

std::string QuorlV2Answer(std::string_view challenge, std::string_view phrase)
{
    if (StripChars(challenge, " _").size() <= 7)
        return {};
    std::string message(challenge);
    message += phrase;
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(message.data(), message.size(), digest.data(), &length, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 digest failed");
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string answer;
    for (unsigned int i = 0; i < length; ++i) {
        answer += kHex[digest[i] >> 4];
        answer += kHex[digest[i] & 0x0F];
    }
    return answer;
}
