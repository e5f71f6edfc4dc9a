/*
 * Checks that Trim strips bytes up to the blank from both ends and leaves the inside alone.
 */
#include "text/Trim.h"

#include <gtest/gtest.h>
#include <string>

namespace velmorant {
namespace {

TEST(Trim, RemovesBlanksAndControlCharactersAtBothEndsOnly) {
    using namespace std::string_literals;
    struct Case {
        std::string input;
        std::string expected;
    };
    // The s suffix keeps the NULs, which would otherwise end the literal at once. 21 is the first
    // byte after the blank and must stay.
    const Case cases[] = {
        {"", ""},
        {" \t\r\n ", ""},
        {"  pop.mail.ru  ", "pop.mail.ru"},
        {"\x01\x1F"
         "a b\x1F",
         "a b"},
        {"\0x\0"s, "x"},
        {"!\x21", "!!"},
        {"\xA0\xC8\xE2\xE0\xED\xA0", "\xA0\xC8\xE2\xE0\xED\xA0"}, // no-break space is kept
        {"\x7F", "\x7F"},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(Trim(item.input), item.expected);
    }
}

} // namespace
} // namespace velmorant
