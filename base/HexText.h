#pragma once

// Bytes written as lower-case hexadecimal, two digits a byte.

#include <string>
#include <string_view>

namespace velmorant {

inline std::string HexText(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const unsigned char byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

} // namespace velmorant
