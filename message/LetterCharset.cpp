/*
 * Turns letter bytes into UTF-8 by trying readings in a fixed order. KOI8-R goes first through its
 * own table, then the declared charset through DecodeCharset. If that does not apply or fails, the
 * bytes are kept when they are already UTF-8, and otherwise read by the caller's undeclared rule.
 */
#include "message/LetterCharset.h"

#include "text/AsciiText.h"
#include "text/CharsetDecoder.h"
#include "text/CyrillicCodePages.h"
#include "text/Utf8.h"
#include "text/Windows1251Utf8.h"

#include <algorithm>
#include <array>

namespace velmorant {

namespace {

// The name without blanks and quotes around it and without an RFC 2231 language, lower case.
std::string PlainName(std::string_view charset) {
    constexpr std::string_view kAround = " \t\"'";
    const std::size_t first = charset.find_first_not_of(kAround);
    if (first == std::string_view::npos) {
        return std::string();
    }
    charset = charset.substr(first, charset.find_last_not_of(kAround) - first + 1);
    // 'koi8-r*ru' becomes 'koi8-r'.
    charset = charset.substr(0, charset.find('*'));
    return LowerCase(charset);
}

bool IsAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

bool IsKoi8rCharset(std::string_view charset) {
    // Entries must be lower case, because PlainName lowers the name before this exact comparison.
    constexpr std::array<std::string_view, 4> kNames = {"koi8-r", "koi8r", "koi8_r", "cskoi8r"};
    const std::string name = PlainName(charset);
    return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

std::string Koi8rToUtf8(std::string_view koi8r) {
    return Windows1251ToUtf8(Koi_WinConvert(koi8r));
}

std::string LetterBytesToUtf8(std::string_view bytes, std::string_view charset,
                              UndeclaredText undeclared) {
    if (IsKoi8rCharset(charset)) {
        return Koi8rToUtf8(bytes);
    }
    const std::string name = PlainName(charset);
    const bool ascii = IsAscii(bytes);
    const bool declaredAscii = name == "us-ascii" || name == "ascii" || name == "ansi_x3.4-1968";
    // US-ASCII with 8-bit bytes contradicts itself, so it is handled as if no charset were
    // declared.
    if (!name.empty() && !(declaredAscii && !ascii)) {
        if (std::optional<std::string> decoded = DecodeCharset(bytes, name)) {
            return std::move(*decoded);
        }
    }
    // Tested before the fallback, since 8-bit Cyrillic text rarely happens to be well-formed
    // UTF-8.
    if (ascii || IsValidUtf8(bytes)) {
        return std::string(bytes);
    }
    if (undeclared == UndeclaredText::Koi8r) {
        return Koi8rToUtf8(bytes);
    }
    return Windows1251ToUtf8(bytes);
}

} // namespace velmorant
