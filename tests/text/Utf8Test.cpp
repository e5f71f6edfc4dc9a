/*
 * Checks RepairUtf8 and IsValidUtf8 against each other: a text counts as valid exactly when
 * repairing leaves it unchanged, and a repaired text is always expected to be valid.
 */
#include "text/Utf8.h"

#include <gtest/gtest.h>
#include <string>

namespace velmorant {
namespace {

const std::string R(kReplacementCharacter);

TEST(Utf8, IllFormedSequencesBecomeOneReplacementPerMaximalSubpart) {
    struct Case {
        const char* name;
        std::string input;
        std::string repaired;
    };
    // The number of replacements depends on how far a sequence could still have become valid. E2
    // 82 is a proper beginning and gives one, while in ED A0 80 the A0 may not follow ED, so each
    // of the three bytes gives its own.
    const Case cases[] = {
        {"ascii", "Zayavka 1", "Zayavka 1"},
        {"two, three and four bytes", "Я€😀", "Я€😀"},
        {"stray continuation byte", "a\x80z", "a" + R + "z"},
        {"bytes that never start a sequence", "\xC0\xC1\xF5\xFF", R + R + R + R},
        {"overlong slash", "\xC0\xAF", R + R},
        {"overlong three bytes", "\xE0\x80\xAF", R + R + R},
        {"surrogate", "\xED\xA0\x80", R + R + R},
        {"past U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"cut short before an ASCII byte", "\xE2\x82z", R + "z"},
        {"cut short at the end", "ok\xF0\x9F\x98", "ok" + R},
        {"lead byte after a cut sequence is read again", "\xD0\xD0\x97", R + "З"},
        // The example of the Unicode standard, chapter 3, "U+FFFD Substitution of Maximal
        // Subparts".
        {"standard's example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         "a" + R + R + R + "b" + R + "c" + R + R + "d"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RepairUtf8(c.input), c.repaired);
        EXPECT_EQ(IsValidUtf8(c.input), c.input == c.repaired);
        EXPECT_TRUE(IsValidUtf8(RepairUtf8(c.input)));
    }
}

// The ASCII fast path reads eight bytes at a time: a fault at any place of a word is found.
TEST(Utf8, FaultIsFoundAtEveryPlaceOfALongText) {
    // Forty bytes are five whole words of eight, so the fault visits each place in a word, in the
    // first, middle and last ones.
    const std::string text(40, 'x');
    for (std::size_t at = 0; at < text.size(); ++at) {
        std::string faulty = text;
        faulty[at] = '\xFF';
        EXPECT_FALSE(IsValidUtf8(faulty)) << at;
        std::string expected = text.substr(0, at) + R + text.substr(at + 1);
        EXPECT_EQ(RepairUtf8(faulty), expected) << at;
    }
    EXPECT_TRUE(IsValidUtf8(text + "Заявка" + text));
}

} // namespace
} // namespace velmorant
