#include "tests/support/FuzzCheck.h"
#include "message/ByteStrings.h"
#include "message/EncodedWords.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The first byte picks the letter, the rest is header text in KOI8-R. Text without 0 bytes and
// without anything that already starts an encoded word reads back exactly; every encoded line
// keeps within 75 characters.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmorant;
    if (size == 0)
        return 0;
    const char letter = (data[0] & 1) ? 'Q' : 'B';
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string specials = (data[0] & 2) ? "()<>@,;:\\\".[]" : "";
    std::string encoded = EncodeWords(text, specials, letter, TTransfer::bit8, "KOI8-R");
    std::string decoded = DecodeEncodedWords(encoded);
    if (text.find('\0') != std::string::npos || text.find("=?") != std::string::npos)
        return 0;
    FUZZ_CHECK(decoded == text);
    // Each folded piece from "=?" to "?=" fits in 75 characters.
    std::size_t from = 0;
    while ((from = encoded.find("=?KOI8-R?", from)) != std::string::npos) {
        std::size_t end = encoded.find("?=", from + 11);
        FUZZ_CHECK(end != std::string::npos);
        FUZZ_CHECK(end + 2 - from <= 75);
        from = end + 2;
    }
    return 0;
}
