/*
 * Checks the byte-for-byte converters between KOI8-R and Windows-1251, and the pair that turns
 * Windows-1251 into UTF-8 and back. The alphabet is written once in UTF-8 and once as KOI8-R
 * bytes; Utf8ToWindows1251 produces the third form, so the KOI tests also depend on that
 * converter. The KOI tables are not exact inverses of each other, and the tests pin down which
 * letters a round trip loses as well as which it keeps.
 */
#include "text/CyrillicCodePages.h"

#include "text/Windows1251Utf8.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velmorant {
namespace {

// The 66 Russian letters, capitals then small ones, in the published KOI8-R code page (taken
// from an independent encoder, not from our tables).
const std::string kKoi8rAlphabet =
    "\xE1\xE2\xF7\xE7\xE4\xE5\xB3\xF6\xFA\xE9\xEA\xEB\xEC\xED\xEE\xEF\xF0\xF2\xF3\xF4\xF5\xE6"
    "\xE8\xE3\xFE\xFB\xFD\xFF\xF9\xF8\xFC\xE0\xF1\xC1\xC2\xD7\xC7\xC4\xC5\xA3\xD6\xDA\xC9\xCA"
    "\xCB\xCC\xCD\xCE\xCF\xD0\xD2\xD3\xD4\xD5\xC6\xC8\xC3\xDE\xDB\xDD\xDF\xD9\xD8\xDC\xC0\xD1";
// The order must match kKoi8rAlphabet letter by letter, with Ё after Е, because the two are
// compared as whole strings.
const std::string kAlphabet = "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя";

std::string Windows1251(const std::string& utf8) {
    return Utf8ToWindows1251(utf8);
}

// The letters of the alphabet, one string each, in the code page the converter gives.
std::vector<std::string> Letters(const std::string& bytes) {
    // One byte is taken as one letter, which holds for the single-byte code pages but would split
    // Cyrillic in UTF-8.
    std::vector<std::string> letters;
    for (const char c : bytes) {
        letters.emplace_back(1, c);
    }
    return letters;
}

TEST(CyrillicCodePages, AsciiIsUnchangedBothWays) {
    std::string ascii;
    for (int byte = 0; byte < 128; ++byte) {
        ascii += static_cast<char>(byte);
    }
    EXPECT_EQ(Koi_WinConvert(ascii), ascii);
    EXPECT_EQ(Win_KoiConvert(ascii), ascii);
    EXPECT_EQ(Koi_WinConvert(""), "");
}

TEST(CyrillicCodePages, RussianLettersFollowThePublishedCodePagesExceptHardSign) {
    const std::string windows = Windows1251(kAlphabet);
    // The alphabet takes 132 bytes in UTF-8, two for each letter, and must shrink to one byte each
    // before the comparisons below mean anything.
    ASSERT_EQ(windows.size(), 66u);
    EXPECT_EQ(Koi_WinConvert(kKoi8rAlphabet), windows);

    std::string expectedKoi = kKoi8rAlphabet;
    // Ъ (KOI8-R 0xFF) is the one letter that goes to 0x9A instead.
    expectedKoi[expectedKoi.find('\xFF')] = '\x9A';
    EXPECT_EQ(Win_KoiConvert(windows), expectedKoi);
}

TEST(CyrillicCodePages, SingleEntriesOfTheTables) {
    struct Case {
        bool koiToWin;
        unsigned char in;
        unsigned char out;
    };
    // 0x9A and 0xFF both turn into 0xDA, but 0xDA goes back only to 0x9A. Several Windows-1251
    // bytes turn into ASCII ones, such as 0xAB into 0x3C, and cannot be recovered afterwards.
    const Case cases[] = {
        {true, 0x9A, 0xDA},  {true, 0xFF, 0xDA},  {true, 0x80, 0x80},  {true, 0xB0, 0x9C},
        {true, 0xBF, 0xB9},  {true, 0x9C, 0xB0},  {true, 0xA3, 0xB8},  {true, 0xB3, 0xA8},
        {false, 0xDA, 0x9A}, {false, 0x8A, 0x3C}, {false, 0x9B, 0x3E}, {false, 0xA3, 0x4A},
        {false, 0xB2, 0x49}, {false, 0xB3, 0x69}, {false, 0xBC, 0x6A}, {false, 0xAB, 0x3C},
        {false, 0xBB, 0x3E}, {false, 0x98, 0x98}, {false, 0xB8, 0xA3}, {false, 0xFF, 0xD1},
    };
    for (const Case& item : cases) {
        const std::string in(1, static_cast<char>(item.in));
        const std::string out = item.koiToWin ? Koi_WinConvert(in) : Win_KoiConvert(in);
        ASSERT_EQ(out.size(), 1u);
        // Where char is signed, 0xDA would read as -38 and never equal the unsigned value in the
        // table, hence the cast.
        EXPECT_EQ(static_cast<unsigned char>(out[0]), item.out)
            << (item.koiToWin ? "KOI8-R " : "Windows-1251 ") << std::hex << int{item.in};
    }
}

TEST(CyrillicCodePages, RoundTripsLoseOnlyTheLettersTheTablesDoNotCarry) {
    // Windows-1251 text read as KOI8-R and turned back: all but я, Ё and ё.
    const auto windowsLetters = Letters(Windows1251(kAlphabet));
    // For я the path is 0xFF to 0xDA to 0x9A: read as KOI8-R its byte is Ъ, and Ъ returns as 0x9A.
    const std::vector<std::string> windowsLost = {Windows1251("Ё"), Windows1251("ё"),
                                                  Windows1251("я")};
    for (const std::string& letter : windowsLetters) {
        const bool lost =
            std::find(windowsLost.begin(), windowsLost.end(), letter) != windowsLost.end();
        // Compared with !lost in both directions, so a letter listed as lost that starts to
        // survive fails too, and the list stays exact.
        EXPECT_EQ(Win_KoiConvert(Koi_WinConvert(letter)) == letter, !lost)
            << Windows1251ToUtf8(letter);
    }
    // KOI8-R text converted and turned back: all but Ъ.
    for (const std::string& letter : Letters(kKoi8rAlphabet)) {
        // Ъ goes from 0xFF to 0xDA and returns as 0x9A, the other KOI8-R byte for it.
        const bool lost = letter == "\xFF";
        EXPECT_EQ(Win_KoiConvert(Koi_WinConvert(letter)) == letter, !lost)
            << Windows1251ToUtf8(Koi_WinConvert(letter));
    }
}

TEST(CyrillicCodePages, MixedTextKeepsItsLengthAndAsciiAndConvertsInPlace) {
    const std::string koi = "Subject: \xF0\xD2\xC9\xD7\xC5\xD4, 2024!\r\n";
    const std::string expected = "Subject: " + Windows1251("Привет") + ", 2024!\r\n";
    EXPECT_EQ(Koi_WinConvert(koi), expected);
    std::string inPlace = expected;
    // Starts from the Windows-1251 text and must arrive at the original KOI8-R bytes, so this also
    // checks the way back.
    Win_KoiConvertInPlace(inPlace);
    EXPECT_EQ(inPlace, koi);
}

TEST(Windows1251Utf8, ConvertsBothWaysAndMarksWhatCannotBeCarried) {
    struct Case {
        std::string utf8;
        std::string windows1251;
    };
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"Привет, мир", "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0"},
        {"Ёё№€", "\xA8\xB8\xB9\x88"},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(Windows1251ToUtf8(item.windows1251), item.utf8);
        EXPECT_EQ(Utf8ToWindows1251(item.utf8), item.windows1251);
    }
    // Characters outside the code page, a stray continuation byte, a cut sequence, an
    // overlong form and an encoded surrogate.
    EXPECT_EQ(Utf8ToWindows1251("a中b\U0001F600c"), "a?b?c");
    // The stray 0x80 and the lead byte cut off at the end give one question mark each, and the y
    // between them is kept.
    EXPECT_EQ(Utf8ToWindows1251("x\x80y\xD0"), "x?y?");
    // Malformed sequences are marked byte by byte: two marks for the overlong form and three for
    // the surrogate. A well-formed character outside the code page gets a single mark, however
    // many bytes it takes.
    EXPECT_EQ(Utf8ToWindows1251("\xC0\xAF|\xED\xA0\x80"), "??|???");
}

TEST(Windows1251Utf8, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) {
        all += static_cast<char>(byte);
    }
    // Includes 0x98, which Windows-1251 leaves undefined: it too needs a character of its own in
    // UTF-8 that leads back to the same byte.
    EXPECT_EQ(Utf8ToWindows1251(Windows1251ToUtf8(all)), all);
}

} // namespace
} // namespace velmorant
