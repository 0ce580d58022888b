// Received text through the login's matching step, and key-map text through every codec, with
// the round trips that must hold: raw text survives its stored form, a loaded key map saves and
// loads again unchanged, and what a typed display text stores is stable.
#include "tarnlink/core/AutoLogin.h"
#include "tarnlink/core/KeyMap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class NullWriter : public TLoginWriter
{
public:
    bool Connected() const override { return true; }
    void Write(std::string_view) override {}
    void WriteLn(std::string_view) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // The first line is the actions, the rest the received blocks, cut at every 0x1F.
    TAutoLogin login;
    NullWriter writer;
    const size_t lineEnd = input.find('\n');
    login.SetPendingActions(input.substr(0, lineEnd));
    login.SetPendingQuorlVersion(size % 3);
    std::string_view rest =
        lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);
    while (!rest.empty()) {
        const size_t cut = rest.find('\x1F');
        login.Match(rest.substr(0, cut), 2, "phrase", writer);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        if (login.LoginAccumulator().size() > size + TAutoLogin::kAccumulatorTail)
            abort();
    }
    DecodeCodedText(input);

    if (DecodeKeySequence(EncodeKeySequence(input)) != input)
        abort();
    TKeyTable table;
    LoadKeyMap(table, input);
    const std::string saved = SaveKeyMap(table);
    TKeyTable again;
    LoadKeyMap(again, saved);
    if (SaveKeyMap(again) != saved)
        abort();
    try {
        const std::string stored = DisplayToKeySequence(input);
        const std::string raw = DecodeKeySequence(stored);
        // "C+", "S+" and "A+" are shown as modifier names, so only texts without "+" must come back.
        if (raw.find('+') == std::string::npos &&
            DecodeKeySequence(DisplayToKeySequence(KeySequenceToDisplay(EncodeKeySequence(raw)))) != raw)
            abort();
    } catch (const EKeySequenceError&) {
    }
    return 0;
}
