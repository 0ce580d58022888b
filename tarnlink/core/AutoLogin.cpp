/*
 * Turns "<n>" codes into bytes, builds the Quorl challenge answer, and runs the per-block login
 * matching. Match only adds blocks to the accumulator while a Quorl version or actions are
 * pending. It answers the prompt first, then fires at most one action. Bound then trims the
 * accumulator to the longest awaited text plus a fixed tail.
 */
#include "tarnlink/core/AutoLogin.h"

#include "common/TextLines.h"
#include "protocol/Quorl.h"
#include "tarnlink/core/TarnCommon.h"

#include <algorithm>
#include <cstdint>
#include <limits>

// Example: "a<13>b" gives 'a', byte 13, 'b'; "<300>" gives byte 44; "<x" and "<>" stay as typed.
std::string DecodeCodedText(std::string_view text)
{
    std::string out;
    bool inCode = false;
    std::string digits;
    for (char c : text) {
        // A new '<' drops any open code, so "<1<13>" yields only byte 13.
        if (c == '<') {
            digits.clear();
            inCode = true;
        } else if (!inCode) {
            out += c;
        } else if (c == '>') {
            inCode = false;
            // Up to ten digits may still fit a signed 32-bit number; more never do.
            int64_t number = -1;
            // Ten digits stay below 10^10, so the int64_t cannot overflow; values above int32 max
            // keep their text.
            if (!digits.empty() && digits.size() <= 10) {
                number = 0;
                for (char d : digits)
                    number = number * 10 + (d - '0');
            }
            if (number < 0 || number > std::numeric_limits<int32_t>::max())
                out += "<" + digits + ">";
            else
                out += static_cast<char>(number % 256);
        } else if (c >= '0' && c <= '9') {
            digits += c;
        } else {
            // A non-digit ends the code, and what was typed so far is kept as it was.
            out += "<" + digits + c;
            inCode = false;
            digits.clear();
        }
    }
    return out;
}

void SendCodedText(TLoginWriter& writer, std::string_view text)
{
    if (text.empty())
        return;
    const std::string bytes = DecodeCodedText(text);
    if (writer.Connected())
        writer.Write(bytes);
}

std::string QuorlAnswerLine(int version, std::string_view challenge, std::string_view phrase)
{
    switch (version) {
    case 1:
        return std::to_string(QuorlV1Answer(challenge));
    case 2:
        return QuorlV2Answer(challenge, phrase);
    default:
        // Any other version gives an empty line, which SendQuorlAnswer still sends as a bare line
        // end.
        return {};
    }
}

void SendQuorlAnswer(TLoginWriter& writer, int version, std::string_view challenge, std::string_view phrase)
{
    if (writer.Connected())
        writer.WriteLn(QuorlAnswerLine(version, challenge, phrase));
}

void TAutoLogin::SetPendingActions(std::string_view actionsText)
{
    pendingActions_ = SplitLines(actionsText);
}

void TAutoLogin::Match(std::string_view block, int quorlVersion, std::string_view phrase,
                       TLoginWriter& writer)
{
    if (pendingQuorlVersion_ == 0 && pendingActions_.empty())
        return;
    loginAccumulator_ += block;

    if (pendingQuorlVersion_ > 0) {
        const size_t prompt = loginAccumulator_.find(kQuorlPrompt);
        if (prompt != std::string::npos) {
            // The time stamp ends one character (the blank) before the prompt.
            const size_t start = prompt >= 9 ? prompt - 9 : 0;
            const std::string challenge = loginAccumulator_.substr(start, 8);
            // Actions below then search an empty accumulator, so they match only text from later
            // blocks.
            loginAccumulator_.clear();
            SendQuorlAnswer(writer, quorlVersion, challenge, phrase);
            pendingQuorlVersion_ = 0;
        }
    }

    for (auto action = pendingActions_.begin(); action != pendingActions_.end(); ++action) {
        const size_t equals = action->find('=');
        // Lines with no '=' or an empty wait text are skipped but stay pending.
        if (equals == 0 || equals == std::string::npos)
            continue;
        const std::string_view wait = std::string_view(*action).substr(0, equals);
        const size_t found = loginAccumulator_.find(wait);
        if (found == std::string::npos)
            continue;
        // Consuming through the match stops the same text from satisfying a later action.
        loginAccumulator_.erase(0, found + wait.size());
        // The send text is copied before the erase invalidates the iterator; the break follows
        // because of that and the one-action-per-block rule.
        const std::string send = action->substr(equals + 1);
        pendingActions_.erase(action);
        SendCodedText(writer, send);
        break;
    }
    Bound();
}

void TAutoLogin::Bound()
{
    // The floor keeps a prompt and the nine characters before it intact across blocks.
    size_t longest = sizeof kQuorlPrompt + 9;
    for (const std::string& action : pendingActions_) {
        const size_t equals = action.find('=');
        if (equals != std::string::npos)
            longest = std::max(longest, equals);
    }
    // Example: with limit 4116, a 5000-byte accumulator loses its oldest 884 bytes.
    const size_t limit = longest + kAccumulatorTail;
    if (loginAccumulator_.size() > limit)
        loginAccumulator_.erase(0, loginAccumulator_.size() - limit);
}
