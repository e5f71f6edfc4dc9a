/*
 * Checks the two directions of the Windows-1251 table against each other for all 256 bytes, then
 * against known characters and code points without a byte.
 */
#include "text/Windows1251.h"

#include <gtest/gtest.h>
#include <set>

namespace velmorant {
namespace {

TEST(Windows1251, EveryByteHasItsOwnCodePointAndComesBack) {
    std::set<char32_t> seen;
    for (int byte = 0; byte < 256; ++byte) {
        const char32_t codePoint = Windows1251ToUnicode(static_cast<unsigned char>(byte));
        // insert reports false for a code point seen before; two bytes sharing one could not both
        // come back.
        EXPECT_TRUE(seen.insert(codePoint).second) << "byte " << byte;
        EXPECT_EQ(UnicodeToWindows1251(codePoint), static_cast<unsigned char>(byte))
            << "byte " << byte;
    }
}

TEST(Windows1251, KnownCharacters) {
    struct Case {
        unsigned char byte;
        char32_t codePoint;
    };
    // Windows-1251 assigns no character to 98, so it maps to U+0098 to keep the round trip whole.
    const Case cases[] = {
        {0x41, U'A'},      {0xC0, U'А'}, {0xDF, U'Я'}, {0xE0, U'а'},
        {0xFF, U'я'},      {0xA8, U'Ё'}, {0xB8, U'ё'}, {0xB9, U'№'},
        {0x88, U'€'},      {0x96, U'–'}, {0xAB, U'«'}, {0xA0, U'\u00A0'},
        {0x98, U'\u0098'}, {0x80, U'Ђ'}, {0xA5, U'Ґ'}, {0xBF, U'ї'},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(Windows1251ToUnicode(item.byte), item.codePoint) << int{item.byte};
        EXPECT_EQ(UnicodeToWindows1251(item.codePoint), item.byte) << int{item.byte};
    }
}

TEST(Windows1251, CodePointsOutsideTheCodePageHaveNoByte) {
    // U+0099 and U+00A1 fit in a byte, but bytes 99 and A1 stand for ™ and Ў, so the number must
    // not pass through.
    for (const char32_t codePoint : {U'é', U'ß', U'中', U'\U0001F600', U'\u0099', U'\u00A1'}) {
        EXPECT_FALSE(UnicodeToWindows1251(codePoint).has_value())
            << static_cast<unsigned>(codePoint);
    }
}

} // namespace
} // namespace velmorant
