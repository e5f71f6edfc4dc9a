#include "mailbox/ViewLetter.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velmorant {
namespace {

// A line too long to show is cut with a mark; the window never gets it whole.
TEST(ShownLines, LongLinesAreCutWithAMark) {
    const std::string longest(kMaxShownLine, 'a');
    const std::string cyrillicUtf8 = std::string(kMaxShownLine - 1, 'a') + "\xD0\x96zz";
    const std::vector<std::string> shown =
        ShownLines({"short", longest, longest + "b", std::string(5000000, 'c'), cyrillicUtf8});
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0], "short");
    EXPECT_EQ(shown[1], longest);
    EXPECT_EQ(shown[2], longest + kCutLineMark);
    EXPECT_EQ(shown[3], std::string(kMaxShownLine, 'c') + kCutLineMark);
    // Not inside a UTF-8 sequence.
    EXPECT_EQ(shown[4], std::string(kMaxShownLine - 1, 'a') + kCutLineMark);
}

} // namespace
} // namespace velmorant
