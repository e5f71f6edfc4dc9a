/*
 * Checks the text form of the processing rules: one line parsed alone, a whole file read, and a
 * file written and read back. The write is confirmed twice, by its exact bytes and through
 * ReadRulesFile. The tests that touch the disk each work in a TestFolder of their own.
 */
#include "processing/RulesFile.h"

#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

namespace velmorant {
namespace {

using test::ReadBytes;
using test::TestFolder;
using test::WriteBytes;

TEST(RulesFile, EachLineIsItsMarkerAndTheTrimmedRest) {
    struct Case {
        std::string line;
        std::optional<RulesLine> parsed;
    };
    // The marker counts only as the very first character: " * leading blank" gives nothing, while
    // "**" is marker '*' with the value "*". A lone "@" is still a rule, with an empty value.
    const Case cases[] = {
        {"*   \xD4\xE0\xEC\xE8\xEB\xE8\xFF  ", RulesLine{'*', "\xD4\xE0\xEC\xE8\xEB\xE8\xFF"}},
        {"& orders.xls", RulesLine{'&', "orders.xls"}},
        {"# \xC7\xE0\xFF\xE2\xEA\xE0\r", RulesLine{'#', "\xC7\xE0\xFF\xE2\xEA\xE0"}},
        {"@ ", RulesLine{'@', ""}},
        {"@", RulesLine{'@', ""}},
        {"*\tA B\t", RulesLine{'*', "A B"}},
        {"**", RulesLine{'*', "*"}},
        {"% comment", std::nullopt},
        {" * leading blank", std::nullopt},
        {"", std::nullopt},
        {"\r", std::nullopt},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(ParseRulesLine(item.line), item.parsed) << item.line;
    }
}

TEST(RulesFile, ReadsTheMarkedLinesInFileOrder) {
    TestFolder folder;
    EXPECT_EQ(ReadRulesFile(folder / kRulesFileName), std::nullopt);

    // Eight lines give six entries: the '%' line and the blank one drop out, while "*last" counts
    // without a line end.
    WriteBytes(folder / kRulesFileName,
               "* second\r\n% skipped\r\n\r\n& book.xls\r\n@ \r\n# subject\r\n*first\r\n*last");
    const std::vector<RulesLine> expected = {
        {'*', "second"},  {'&', "book.xls"}, {'@', ""},
        {'#', "subject"}, {'*', "first"},    {'*', "last"},
    };
    EXPECT_EQ(ReadRulesFile(folder / kRulesFileName), expected);
}

TEST(RulesFile, WritesTheMarkedLinesWholeInOrderWithCrLfAndReadsThemBack) {
    TestFolder folder;
    const std::string path = folder / kRulesFileName;
    // The old content, 4098 bytes, is longer than the new, so any tail left from it would break
    // the byte comparison below.
    WriteBytes(path, std::string(4096, '*') + "\r\n");
    // Field lines are written as they stand, an empty one too; the other values are trimmed and
    // an empty sender still gets its line.
    const ProcessingRules rules{"  orders.xls ",
                                "\t\xC7\xE0\xFF\xE2\xEA\xE0 ",
                                "",
                                {"\xD4\xE0\xEC\xE8\xEB\xE8\xFF \xC8\xEC\xFF", "", "\x98"}};
    WriteRulesFile(path, rules);
    EXPECT_EQ(ReadBytes(path), "& orders.xls\r\n# \xC7\xE0\xFF\xE2\xEA\xE0\r\n@ \r\n"
                               "* \xD4\xE0\xEC\xE8\xEB\xE8\xFF \xC8\xEC\xFF\r\n* \r\n* \x98\r\n");
    const std::vector<RulesLine> expected = {
        {'&', "orders.xls"}, {'#', "\xC7\xE0\xFF\xE2\xEA\xE0"},
        {'@', ""},           {'*', "\xD4\xE0\xEC\xE8\xEB\xE8\xFF \xC8\xEC\xFF"},
        {'*', ""},           {'*', "\x98"},
    };
    // Reading trims values, so the fields come back unchanged only because none here has blanks at
    // its ends.
    EXPECT_EQ(ReadRulesFile(path), expected);
}

} // namespace
} // namespace velmorant
