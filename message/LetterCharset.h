#pragma once

// Reading the bytes of a letter (a header's encoded word or raw text, a text part) as Unicode.
// A charset the system knows is read by that charset, with one exception kept from the
// program's first letters: KOI8-R goes through the program's own table (Koi_WinConvert, then
// Windows-1251), so a KOI8-R letter shows exactly what it always showed, the table's look-alikes
// for the non-letter bytes included. Bytes that declare no charset (or one nobody knows) are
// UTF-8 when they are well-formed UTF-8, otherwise the rule the caller names.

#include <string>
#include <string_view>

namespace velmorant {

// What undeclared bytes that are not UTF-8 are taken for.
enum class UndeclaredText {
    Koi8r,       // through the KOI8-R table: raw header text, a letter without parts
    Windows1251, // as they stand: a text part of a letter with parts (and no KOI8-R charset)
};

// Whether charset names KOI8-R (koi8-r, KOI8R, cskoi8r; blanks, quotes and an RFC 2231
// language around it allowed).
bool IsKoi8rCharset(std::string_view charset);

// KOI8-R bytes through the program's table, as UTF-8.
std::string Koi8rToUtf8(std::string_view koi8r);

// The bytes as UTF-8: by the charset when it is KOI8-R or one DecodeCharset knows; otherwise (no
// charset, an unknown one, or US-ASCII that holds 8-bit bytes, as old mailers sent KOI8-R) as
// UTF-8 when they are, else by the undeclared rule. The result is always well-formed UTF-8.
std::string LetterBytesToUtf8(std::string_view bytes, std::string_view charset,
                              UndeclaredText undeclared);

} // namespace velmorant
