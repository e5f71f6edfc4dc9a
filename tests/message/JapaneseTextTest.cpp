/*
 * Converts Japanese text between JIS, where escape sequences switch between one-byte and two-byte
 * characters, and Shift-JIS, where the lead byte itself marks a pair. Fixed examples cover each
 * direction, and a final loop sends the double-byte range there and back.
 */
#include "message/JapaneseText.h"

#include <gtest/gtest.h>
#include <string>

namespace velmorant {
namespace {

const std::string toTwoByte = "\x1b$B";
const std::string toOneByte = "\x1b(B";

TEST(JapaneseText, JisToShiftJis) {
    EXPECT_EQ(JisToShiftJis(toTwoByte + "\x24\x22" + toOneByte + "abc"), "\x82\xa0"
                                                                         "abc");
    EXPECT_EQ(JisToShiftJis(toTwoByte + "\x30\x21\x21\x21" + toOneByte), "\x88\x9f\x81\x40");
    EXPECT_EQ(JisToShiftJis("a\x1b(Jb"), "ab"); // other escapes are dropped
    EXPECT_EQ(JisToShiftJis("plain"), "plain");
    // Text cut in the middle of a pair keeps its lone byte, without the escape.
    EXPECT_EQ(JisToShiftJis(toTwoByte + "\x24"), "\x24");
}

TEST(JapaneseText, ShiftJisToJis) {
    // Half-width kana become full-width pairs, and a following voiced mark merges where such a
    // letter exists: B6 DE gives the single pair 25 2C, but B1 DE stays two pairs.
    const std::pair<std::string, std::string> cases[] = {
        {"\x82\xa0"
         "abc",
         toTwoByte + "\x24\x22" + toOneByte + "abc"},
        {"abc", "abc"},
        {"\xb1", toTwoByte + "\x25\x22" + toOneByte},             // half-width A
        {"\xb6\xde", toTwoByte + "\x25\x2c" + toOneByte},         // KA + voiced mark = GA
        {"\xca\xdf", toTwoByte + "\x25\x51" + toOneByte},         // HA + semi-voiced = PA
        {"\xb3\xde", toTwoByte + "\x25\x74" + toOneByte},         // U + voiced = VU
        {"\xb1\xde", toTwoByte + "\x25\x22\x21\x2b" + toOneByte}, // A does not combine
        {"\xa1\xdf", toTwoByte + "\x21\x23\x21\x2c" + toOneByte},
    };
    for (const auto& [shiftJis, jis] : cases)
        EXPECT_EQ(ShiftJisToJis(shiftJis), jis);
}

TEST(JapaneseText, EveryDoubleByteCharacterRoundTrips) {
    for (unsigned lead = 0x81; lead <= 0xEF; ++lead) {
        // Bytes A0 to DF do not start a pair; half-width kana lie there.
        if (lead >= 0xA0 && lead <= 0xDF)
            continue;
        // 47 lead bytes with 188 trail bytes make 8836 characters, exactly the 94 x 94 pairs JIS
        // can hold.
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F)
                continue;
            const std::string character{static_cast<char>(lead), static_cast<char>(trail)};
            const std::string jis = ShiftJisToJis(character);
            // Three bytes of escape, the pair at indexes 3 and 4, and three bytes of escape back.
            ASSERT_EQ(jis.size(), 8u);
            EXPECT_GE(static_cast<unsigned char>(jis[3]), 0x21);
            EXPECT_LE(static_cast<unsigned char>(jis[3]), 0x7E);
            EXPECT_GE(static_cast<unsigned char>(jis[4]), 0x21);
            EXPECT_LE(static_cast<unsigned char>(jis[4]), 0x7E);
            ASSERT_EQ(JisToShiftJis(jis), character) << std::hex << lead << " " << trail;
        }
    }
}

} // namespace
} // namespace velmorant
