/*
 * Checks DecodeEncodedWords against a second, slower decoder on arbitrary bytes. Reference looks
 * for the start of an encoded word, finds its three separators, decodes the content by its
 * encoding letter and puts the result back into the same string, then searches on from there.
 * Since the string changes under way, each position after a replacement has to be worked out from
 * the new text.
 */
#include "tests/support/FuzzCheck.h"
#include "message/ByteStrings.h"
#include "message/EncodedWords.h"
#include "message/JapaneseText.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace velmorant;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The decoding written the plain way: the text is changed in place and searched again from the
// start of every search. Quadratic, but obviously the rule; the real one must agree with it.
std::string Reference(std::string s) {
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto npos = std::string::npos;
    auto search = [&s](std::size_t from) {
        // Made anew for each search because s has changed since; it lets the character set names
        // match in any letter case.
        const std::string upper = UpperCase(s);
        std::size_t found = upper.find("=?ISO", from);
        // The order matters: a WINDOWS word is looked for only if no ISO word follows from, and
        // KOI8 comes last. A KOI8 word standing before an ISO word is thus passed over, as the
        // search never goes back.
        if (found == std::string::npos)
            found = upper.find("=?WINDOWS", from);
        if (found == std::string::npos)
            found = upper.find("=?KOI8", from);
        return found;
    };
    long long previousEnd = -1;
    std::size_t a = search(0);
    while (a != npos) {
        // The five characters skipped are "=?ISO". In "=?ISO-8859-1?Q?a_b?=", with a at 0, q1 is
        // 12, q2 is 14 and e is 18.
        std::size_t q1 = s.find('?', a + 5);
        std::size_t q2 = q1 == npos ? npos : s.find('?', q1 + 1);
        std::size_t e = q2 == npos ? npos : s.find("?=", q2 + 1);
        bool ok = e != npos;
        for (std::size_t i = a; ok && i < e; ++i)
            ok = !IsSpace(s[i]);
        std::string decoded;
        if (ok) {
            // Only one character is looked at, and whatever is not Q or q is decoded as base64.
            const char encoding = s[q1 + 1];
            if (encoding == 'Q' || encoding == 'q') {
                for (std::size_t i = q2 + 1; ok && i < e; ++i) {
                    if (s[i] == '_') {
                        decoded += ' ';
                    } else if (s[i] == '=' && i + 2 < e) {
                        // Two characters that are not both hex digits leave the whole word
                        // undecoded, whereas a "=" with fewer than two characters left before e is
                        // copied as it is. "=41" gives 4 * 16 + 1 = 65, the letter A.
                        ok = HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0;
                        if (ok)
                            decoded +=
                                static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
                        i += 2;
                    } else {
                        decoded += s[i];
                    }
                }
            } else {
                // The alphabet's characters up to the padding of a group; the bytes of a last
                // group of two or three.
                std::vector<unsigned> v;
                for (std::size_t i = q2 + 1; i < e; ++i) {
                    const std::size_t index = alphabet.find(s[i]);
                    if (index != npos)
                        v.push_back(static_cast<unsigned>(index));
                    else if (s[i] == '=' && v.size() % 4 >= 2)
                        break;
                }
                // The three zeros let the last group be read to v[i + 3], and left counts the real
                // values from i on. "QUI=" gives 16, 20, 8, so left is 3 and two bytes come out,
                // 65 and 66. A single leftover value yields no byte, as the loop does not reach
                // it.
                v.resize(v.size() + 3, 0);
                for (std::size_t i = 0; i + 4 < v.size(); i += 4) {
                    const std::size_t left = v.size() - 3 - i;
                    decoded += static_cast<char>((v[i] * 4 + v[i + 1] / 16) & 0xFF);
                    if (left > 2)
                        decoded += static_cast<char>(((v[i + 1] % 16) * 16 + v[i + 2] / 4) & 0xFF);
                    if (left > 3)
                        decoded += static_cast<char>(((v[i + 2] % 4) * 64 + v[i + 3]) & 0xFF);
                }
            }
            // The name lies between "=?" and q1. For other character sets the decoded bytes go in
            // unconverted.
            if (ok && SameText(s.substr(a + 2, q1 - a - 2), "ISO-2022-JP"))
                decoded = JisToShiftJis(decoded);
        }
        if (ok) {
            if (previousEnd >= 0 && static_cast<std::size_t>(previousEnd) < a) {
                bool onlySpace = true;
                for (std::size_t i = static_cast<std::size_t>(previousEnd); i < a; ++i)
                    onlySpace = onlySpace && IsSpace(s[i]);
                // Whitespace alone between two decoded words is dropped, and a and e move back by
                // the same length to keep pointing at this word.
                if (onlySpace) {
                    const std::size_t removed = a - static_cast<std::size_t>(previousEnd);
                    s.erase(static_cast<std::size_t>(previousEnd), removed);
                    a -= removed;
                    e -= removed;
                }
            }
            s.replace(a, e + 2 - a, decoded);
            previousEnd = static_cast<long long>(a + decoded.size());
        } else {
            // A word left as it stands breaks the chain, so the space between it and the next word
            // is kept.
            previousEnd = -1;
        }
        // Starting at a + 1 searches the decoded text as well, so a word that only appears through
        // decoding is decoded in its turn.
        a = search(a + 1);
    }
    std::string result;
    for (char c : s) {
        if (c != '\0')
            result += c;
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string decoded = DecodeEncodedWords(text);
    // Decoding only ever shortens the text, never leaves a 0 byte, and follows the plain rule.
    FUZZ_CHECK(decoded.size() <= text.size());
    FUZZ_CHECK(decoded.find('\0') == std::string::npos);
    FUZZ_CHECK(decoded == Reference(text));
    return 0;
}
