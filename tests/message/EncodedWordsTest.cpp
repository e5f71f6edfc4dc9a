/*
 * Pins both directions of coding header text with bytes outside ASCII as encoded words,
 * =?charset?letter?data?=. Decoding returns the bytes in the charset of the word, converting only
 * the Japanese case to Shift-JIS, and hands back unchanged the words it does not take. Encoding is
 * checked against exact results and also by decoding its output, so a change on one side can fail
 * tests of the other. The address functions put a quoted or encoded name before the address.
 */
#include "message/EncodedWords.h"

#include <gtest/gtest.h>
#include <string>

namespace velmorant {
namespace {

// "Привет" in KOI8-R and its base64.
const std::string privet = "\xf0\xd2\xc9\xd7\xc5\xd4";
// Six bytes make exactly eight base64 characters without padding, so this can also be the start of
// a longer encoding, as in the name ending in A.B. further down.
const std::string privetB = "8NLJ18XU";

struct DecodeCase {
    std::string text;
    std::string decoded;
};

TEST(DecodeEncodedWords, Decodes) {
    const DecodeCase cases[] = {
        {"=?koi8-r?B?" + privetB + "?= =?koi8-r?B?" + privetB + "?=", privet + privet},
        {"=?koi8-r?B?" + privetB + "?=\r\n =?KOI8-R?b?" + privetB + "?=", privet + privet},
        {"abc =?koi8-r?B?" + privetB + "?=", "abc " + privet},
        {"=?koi8-r?B?" + privetB + "?= abc", privet + " abc"},
        {"=?utf-8?B?0J/RgNC40LLQtdGC?=", "=?utf-8?B?0J/RgNC40LLQtdGC?="},
        {"=?ISO-8859-1?B?QUJD?=", "ABC"},
        {"=?ISO-8859-1?B?QUI=?=", "AB"},
        {"=?ISO-8859-1?B?QUI?=", "AB"},
        {"=?ISO-8859-1?B?QQ==?=", "A"},
        // Unused low bits of a last group set: still just its bytes.
        {"=?ISO-8859-1?B?dm==?=", "v"},
        {"=?ISO-8859-1?B?dmF?=", "va"},
        {"=?ISO-8859-1?B?dmFy?=", "var"},
        {"=?ISO-8859-1?Q?a_b=41?=", "a bA"},
        {"=?iso-8859-1?q?=e9t=E9?=", "\xe9t\xe9"},
        {"=?windows-1251?Q?=CF=F0=E8?=", "\xcf\xf0\xe8"},
        {"=?ISO-8859-1?Q?a=4?=", "a=4"},
        {"=?ISO-8859-1?Q?"
         "?=",
         ""},
        {"=?ISO-2022-JP?B?GyRCJCIbKEI=?=", "\x82\xa0"},
        {"plain text", "plain text"},
        {"", ""},
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(DecodeEncodedWords(c.text), c.decoded) << c.text;
}

TEST(DecodeEncodedWords, LeavesMalformedWordsAsTheyAre) {
    // A raw blank, a missing end or a bad escape keeps the whole word as text. That differs from
    // a=4 in the table above, where an escape cut short by the end of the data stays inside a
    // decoded word.
    const DecodeCase cases[] = {
        {"=?ISO-8859-1?Q?a b?=", "=?ISO-8859-1?Q?a b?="},
        {"=?ISO-8859-1?Q?abc", "=?ISO-8859-1?Q?abc"},
        {"=?ISO-8859-1?Q", "=?ISO-8859-1?Q"},
        {"=?ISO", "=?ISO"},
        // A Q word with "=" and two characters that are not hexadecimal digits stays, and the
        // rest of the header still decodes.
        {"=?ISO-8859-1?Q?a=ZZb?=", "=?ISO-8859-1?Q?a=ZZb?="},
        {"x =?ISO-8859-1?Q?a=ZZ?= =?ISO-8859-1?Q?b?=", "x =?ISO-8859-1?Q?a=ZZ?= b"},
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(DecodeEncodedWords(c.text), c.decoded) << c.text;
}

TEST(DecodeEncodedWords, SearchesForCharsetFamiliesInAFixedOrder) {
    // An ISO word anywhere is taken first; the KOI8 word before it is passed over for good.
    EXPECT_EQ(DecodeEncodedWords("=?KOI8-R?Q?x?= =?ISO-8859-1?Q?y?="), "=?KOI8-R?Q?x?= y");
    // WINDOWS is also searched before KOI8, so KOI8 ranks behind both; how ISO and WINDOWS rank
    // against each other is not pinned here.
    EXPECT_EQ(DecodeEncodedWords("=?KOI8-R?Q?x?= =?WINDOWS-1251?Q?y?="), "=?KOI8-R?Q?x?= y");
    // Later searches still fall back to the other families.
    EXPECT_EQ(DecodeEncodedWords("=?WINDOWS-1251?Q?x?= =?KOI8-R?Q?y?="), "xy");
}

TEST(DecodeEncodedWords, DropsZeroBytes) {
    EXPECT_EQ(DecodeEncodedWords("=?ISO-8859-1?Q?a=00b?="), "ab");
    // The explicit length is needed: built from the bare literal, the string would end at the zero
    // byte.
    EXPECT_EQ(DecodeEncodedWords(std::string("a\0b", 3)), "ab");
}

struct EncodeCase {
    std::string text;
    std::string specials;
    char letter;
    std::string charset;
    std::string encoded;
};

TEST(EncodeWords, EncodesOnlyTheWordsThatNeedIt) {
    // Blanks between two words that both need encoding go into one encoded word as _, since
    // decoding drops blanks between encoded words; other blanks stay outside. The characters in
    // specials force encoding too, and with the letter 8 nothing is encoded.
    const EncodeCase cases[] = {
        {"ascii " + privet + " ascii", "", 'B', "KOI8-R",
         "ascii =?KOI8-R?B?" + privetB + "?= ascii"},
        {"a \xe9t\xe9 b", "", 'Q', "ISO-8859-1", "a =?ISO-8859-1?Q?=E9t=E9?= b"},
        {"x \xe9  \xe9 y", "", 'Q', "ISO-8859-1", "x =?ISO-8859-1?Q?=E9__=E9?= y"},
        {"\xe9=?_", "", 'Q', "ISO-8859-1", "=?ISO-8859-1?Q?=E9=3D=3F=5F?="},
        {"plain words only", "", 'B', "KOI8-R", "plain words only"},
        {"a.b c", ".", 'Q', "ISO-8859-1", "=?ISO-8859-1?Q?a=2Eb?= c"},
        {"  " + privet + "  ", "", 'B', "KOI8-R", "  =?KOI8-R?B?" + privetB + "?=  "},
        {privet, "", '8', "KOI8-R", privet},
        {"", "", 'B', "KOI8-R", ""},
    };
    for (const EncodeCase& c : cases)
        EXPECT_EQ(EncodeWords(c.text, c.specials, c.letter, TTransfer::bit8, c.charset), c.encoded)
            << c.text;
}

TEST(EncodeWords, TextThatLooksEncodedIsProtected) {
    // Left as it is, this would decode to "see x here", so ASCII that has the form of an encoded
    // word must be encoded as well.
    const std::string text = "see =?ISO-8859-1?Q?x?= here";
    const std::string encoded = EncodeWords(text, "", 'B', TTransfer::bit8, "KOI8-R");
    EXPECT_EQ(encoded.find("=?ISO-8859-1?Q?x?="), std::string::npos) << encoded;
    EXPECT_EQ(DecodeEncodedWords(encoded), text);
}

TEST(EncodeWords, LongTextFoldsAt75AndReadsBack) {
    std::string text;
    // 40 rounds of 7 bytes plus 14 blanks give 294 bytes, about 392 characters in base64, too many
    // for two lines.
    for (int i = 0; i < 40; ++i)
        text += privet + (i % 3 ? "" : " ") + "\xe9";
    for (char letter : {'B', 'Q'}) {
        const std::string encoded = EncodeWords(text, "", letter, TTransfer::bit8, "KOI8-R");
        std::size_t from = 0;
        int pieces = 0;
        while (from < encoded.size()) {
            std::size_t end = encoded.find("\r\n", from);
            std::string line = encoded.substr(from, end == std::string::npos ? end : end - from);
            EXPECT_LE(line.size(), 76u) << line; // 75 plus the blank that starts a fold
            from = end == std::string::npos ? encoded.size() : end + 2;
            ++pieces;
        }
        EXPECT_GT(pieces, 2) << letter;
        EXPECT_EQ(DecodeEncodedWords(encoded), text) << letter;
    }
}

TEST(EncodeWords, JapaneseModeConvertsToJisAndBack) {
    const std::string shiftJis = "\x82\xa0\x82\xa2 abc";
    const std::string encoded = EncodeWords(shiftJis, "", 'B', TTransfer::iso2022jp, "ISO-2022-JP");
    EXPECT_EQ(encoded.rfind("=?ISO-2022-JP?B?", 0), 0u) << encoded;
    EXPECT_EQ(DecodeEncodedWords(encoded), shiftJis);
}

TEST(EncodeAddressForHeader, QuotesOrEncodesNames) {
    struct Case {
        std::string address, name;
        bool useAddressAsName;
        std::string result;
    };
    // Plain names are quoted here even where Text would leave them bare.
    const Case cases[] = {
        {"user@host", "", false, "user@host"},
        {"user@host", "", true, "\"user@host\" <user@host>"},
        {"user@host", "Ivan \"Vanya\" \\", false, "\"Ivan \\\"Vanya\\\" \\\\\" <user@host>"},
        {"user@host", privet, false, "=?KOI8-R?B?" + privetB + "?= <user@host>"},
        {"user@host", privet + " A.B.", false, "=?KOI8-R?B?" + privetB + "IEEuQi4=?= <user@host>"},
    };
    for (const Case& c : cases) {
        TIdEMailAddressItem item(c.address, c.name);
        EXPECT_EQ(EncodeAddressForHeader(item, 'B', TTransfer::bit8, c.useAddressAsName, "KOI8-R"),
                  c.result)
            << c.name;
    }
    TIdEMailAddressItem changed("user@host", "");
    // With the flag set, an empty Name is filled with the address in the caller's own item and
    // stays so after the call.
    EncodeAddressForHeader(changed, 'B', TTransfer::bit8, true, "KOI8-R");
    EXPECT_EQ(changed.Name, "user@host");
}

TEST(EncodeAddressForHeader, ListsJoinWithCommas) {
    TIdEMailAddressList list;
    EXPECT_EQ(EncodeAddressesForHeader(list, 'B', TTransfer::bit8, false, "KOI8-R"), "");
    list.Add() = TIdEMailAddressItem("a@b", "");
    list.Add() = TIdEMailAddressItem("c@d", "C");
    EXPECT_EQ(EncodeAddressesForHeader(list, 'B', TTransfer::bit8, false, "KOI8-R"),
              "a@b, \"C\" <c@d>");
}

} // namespace
} // namespace velmorant
