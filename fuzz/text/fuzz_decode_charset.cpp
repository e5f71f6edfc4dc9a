// DecodeCharset on any bytes in the charsets of mail: the result is valid UTF-8, and nothing is
// lost: each byte of a single-byte charset gives one character, and any other text gives at
// least one unless it is only escape sequences, shifts or a byte order mark (ISO-2022-JP, UTF-7,
// UTF-16). The first byte of the input picks the charset.
#include "tests/support/FuzzCheck.h"
#include "text/CharsetDecoder.h"
#include "text/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr const char* kCharsets[] = {
    "utf-8",     "us-ascii",   "windows-1251", "koi8-r",   "koi8-u",       "iso-8859-5",
    "ibm866",    "iso-8859-1", "utf-16",       "utf-16le", "utf-7",        "iso-2022-jp",
    "shift_jis", "gb2312",     "big5",         "euc-kr",   "windows-1252", "maccyrillic"};

std::size_t CharacterCount(const std::string& utf8) {
    std::size_t count = 0;
    for (const char c : utf8)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmorant;
    if (size == 0)
        return 0;
    const char* charset = kCharsets[data[0] % std::size(kCharsets)];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::optional<std::string> text = DecodeCharset(bytes, charset);
    FUZZ_CHECK(text.has_value());
    FUZZ_CHECK(IsValidUtf8(*text));
    // Every single-byte charset gives one character a byte.
    if (data[0] % std::size(kCharsets) >= 1 && data[0] % std::size(kCharsets) <= 7)
        FUZZ_CHECK(CharacterCount(*text) == bytes.size());
    const std::string_view name = charset;
    if (name != "iso-2022-jp" && name != "utf-7" && name != "utf-16")
        FUZZ_CHECK(bytes.empty() || !text->empty());

    const std::string repaired = RepairUtf8(bytes);
    FUZZ_CHECK(IsValidUtf8(repaired));
    FUZZ_CHECK(IsValidUtf8(bytes) == (repaired == bytes));
    FUZZ_CHECK(RepairUtf8(repaired) == repaired);
    return 0;
}
