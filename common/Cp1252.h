// Windows-1252, the code page of the D3 server's text and of the editor's items, against Unicode.
// The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1
// controls of the same value, so every byte has exactly one character and back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cp1252 {

char16_t ToUnicode(unsigned char byte);
// Nothing for a character the code page has no byte for.
std::optional<unsigned char> FromUnicode(char16_t ch);
// Text of the server (a reply, an item name) for a message or a dialog, which are UTF-8. Stored and
// sent text keeps its bytes: only what is shown is converted.
std::string ToUtf8(std::string_view bytes);

} // namespace cp1252
