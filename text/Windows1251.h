#pragma once

// The Windows-1251 code page as a lossless byte <-> Unicode table. The one byte the code page
// leaves undefined, 0x98, maps to U+0098 and back, so every byte string survives a round trip
// through a widget.

#include <optional>

namespace velmorant {

char32_t Windows1251ToUnicode(unsigned char byte);

// The byte that stands for the code point, or nothing when the code page has none.
std::optional<unsigned char> UnicodeToWindows1251(char32_t codePoint);

} // namespace velmorant
