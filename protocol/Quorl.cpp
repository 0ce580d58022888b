/*
 * Computes the answers to the two versions of the PIN challenge: a digit sum for version 1 and an
 * upper-case hex MD5 digest for version 2.
 */
#include "protocol/Quorl.h"

#include "common/OmbryStringManip.h"

#include <md5.h>

#include <array>

int QuorlV1Answer(std::string_view challenge)
{
    if (CountOccurrences(challenge, ":") != 2)
        return -1;
    const std::string digits = StripChars(challenge, " :");
    // At least six digits must remain once blanks and colons are gone. "12:34:56" gives
    // 1+2+3+4+5+6 = 21, and the answer is 7.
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
    // The length test ignores blanks and "_", but the digest covers the challenge as given.
    if (StripChars(challenge, " _").size() <= 7)
        return {};
    std::string message(challenge);
    message += phrase;
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const uint8_t*>(message.data()), message.size());
    std::array<uint8_t, MD5_DIGEST_LENGTH> digest{};
    MD5Final(digest.data(), &context);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string answer;
    for (size_t i = 0; i < digest.size(); ++i) {
        answer += kHex[digest[i] >> 4];
        answer += kHex[digest[i] & 0x0F];
    }
    return answer;
}
