/*
 * Repairs the text first, then copies it byte by byte, putting U+FFFD in place of control
 * characters. The repair lets the C1 test check only an upper bound, since a 0xC2 is then always
 * followed by 0x80 to 0xBF.
 */
#include "text/TerminalText.h"

#include "text/Utf8.h"

namespace velmorant {

std::string TerminalText(std::string_view text, bool keepLineEnds) {
    const std::string repaired = RepairUtf8(text);
    std::string safe;
    safe.reserve(repaired.size());
    for (std::size_t at = 0; at < repaired.size(); ++at) {
        const auto byte = static_cast<unsigned char>(repaired[at]);
        const bool c0 = byte < 0x20 && !(keepLineEnds && byte == '\n');
        // C1 is U+0080 to U+009F: 0xC2 followed by 0x80 to 0x9F in UTF-8.
        const bool c1 = byte == 0xC2 && at + 1 < repaired.size() &&
                        static_cast<unsigned char>(repaired[at + 1]) <= 0x9F;
        if (c0 || byte == 0x7F) {
            safe += kReplacementCharacter;
        } else if (c1) {
            safe += kReplacementCharacter;
            // The second byte goes too; copied alone it would be ill-formed.
            ++at;
        } else {
            safe += repaired[at];
        }
    }
    return safe;
}

} // namespace velmorant
