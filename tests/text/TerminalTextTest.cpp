/*
 * Runs each text through TerminalText twice, with line ends kept and with everything on one line,
 * and expects U+FFFD in place of each control character.
 */
#include "text/TerminalText.h"

#include <gtest/gtest.h>

namespace velmorant {
namespace {

TEST(TerminalText, ReplacesEveryControlCharacterThatALetterCouldBring) {
    const std::string r = "\xEF\xBF\xBD"; // U+FFFD
    struct Case {
        const char* name;
        std::string text;
        std::string keepingLineEnds;
        std::string onOneLine;
    };
    // The literals are split after 9B and A0 because a hexadecimal escape would swallow a
    // following 2 or b. C2 9B is one character and gives one replacement, and C2 A0 shows that the
    // lead byte C2 alone decides nothing. CR is replaced even where LF is kept.
    const Case cases[] = {
        {"plain text stays", "Заявка от a@b.ru", "Заявка от a@b.ru", "Заявка от a@b.ru"},
        {"a title-setting escape sequence", "x\x1B]0;owned\x07y", "x" + r + "]0;owned" + r + "y",
         "x" + r + "]0;owned" + r + "y"},
        {"a colour sequence", "\x1B[31mred", r + "[31mred", r + "[31mred"},
        {"line ends", "a\r\nb\n", "a" + r + "\nb\n", "a" + r + r + "b" + r},
        {"tab, NUL and DEL", std::string("a\tb\0c\x7F", 6), "a" + r + "b" + r + "c" + r,
         "a" + r + "b" + r + "c" + r},
        {"C1 as UTF-8 (CSI U+009B)",
         "a\xC2\x9B"
         "2Jb",
         "a" + r + "2Jb", "a" + r + "2Jb"},
        {"a stray CSI byte",
         "a\x9B"
         "2J",
         "a" + r + "2J", "a" + r + "2J"},
        {"U+00A0 is no control",
         "a\xC2\xA0"
         "b",
         "a\xC2\xA0"
         "b",
         "a\xC2\xA0"
         "b"},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(TerminalText(item.text, true), item.keepingLineEnds) << item.name;
        EXPECT_EQ(TerminalText(item.text, false), item.onOneLine) << item.name;
    }
}

} // namespace
} // namespace velmorant
