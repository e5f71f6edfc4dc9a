#pragma once

// Text in a named charset to UTF-8, for any charset the system's iconv knows: the charsets of
// MIME (UTF-8, US-ASCII, Windows-1251, KOI8-R, KOI8-U, ISO-8859-5, IBM866, ISO-8859-1 and the
// rest) under their usual names and aliases, letter case ignored.

#include <optional>
#include <string>
#include <string_view>

namespace velmorant {

// Whether DecodeCharset knows the charset.
bool IsKnownCharset(std::string_view charset);

// The bytes read in the charset, as UTF-8; nothing when the charset is unknown (a name iconv
// does not know, or an empty one), so the caller can fall back to a rule of its own. A byte
// that is not valid in the charset becomes U+FFFD, and so does a sequence cut short at the end;
// everything around them is kept. UTF-8 text is repaired as RepairUtf8 does.
std::optional<std::string> DecodeCharset(std::string_view bytes, std::string_view charset);

} // namespace velmorant
