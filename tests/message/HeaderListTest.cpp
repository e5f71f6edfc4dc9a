/*
 * Pins a header kept as a list of lines, in which a line starting with a blank or tab continues
 * the one above. SetValue folds a long value into such lines and GetValue joins them again, so the
 * folding tests write a value, look at the single lines and read it back. Lines fills a list
 * directly where a test needs a given starting state. WrapLine, which breaks text at a column, is
 * tested by itself.
 */
#include "message/IdHeaderList.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velmorant {
namespace {

TIdHeaderList Lines(const std::vector<std::string>& lines) {
    TIdHeaderList list;
    for (const std::string& line : lines)
        list.Add(line);
    return list;
}

TEST(HeaderList, NamesAndLookup) {
    TIdHeaderList list = Lines({"Subject: hi", "no colon here", "Subject : spaced", "X-A:b"});
    // Names come back in upper case until NamesCaseSensitive is set, and a line without the
    // separator has an empty name.
    EXPECT_EQ(list.NameAt(0), "SUBJECT");
    EXPECT_EQ(list.NameAt(1), "");
    EXPECT_EQ(list.NameAt(3), "X-A");
    EXPECT_EQ(list.FindHeader("subject"), 0);
    EXPECT_EQ(list.FindHeader("Subject "), 2); // names are not trimmed
    EXPECT_EQ(list.FindHeader("x-a"), 3);
    EXPECT_EQ(list.FindHeader("To"), -1);
    list.NamesCaseSensitive = true;
    EXPECT_EQ(list.NameAt(0), "Subject");
}

TEST(HeaderList, GetValueUnfoldsContinuationLines) {
    TIdHeaderList list =
        Lines({"Subject:  first  ", "   second", "\tthird\t", "To: x@y", " ", "Cc:"});
    // Each continuation is trimmed and joined with one blank; the line holding only a blank adds
    // nothing to To.
    EXPECT_EQ(list.GetValue("SUBJECT"), "first second third");
    EXPECT_EQ(list.GetValue("To"), "x@y");
    EXPECT_EQ(list.GetValue("Cc"), "");
    EXPECT_EQ(list.GetValue("Bcc"), "");
    list.JoinContinuations = false;
    EXPECT_EQ(list.GetValue("Subject"), "first");
}

TEST(HeaderList, PartHeadersUseTheirOwnSeparator) {
    TIdHeaderList list = Lines({"Content-Type=text/plain; charset=koi8-r"});
    list.NameSeparator = "=";
    EXPECT_EQ(list.NameAt(0), "CONTENT-TYPE");
    EXPECT_EQ(list.GetValue("content-type"), "text/plain; charset=koi8-r");
}

std::string Words(int count) {
    std::string value;
    for (int i = 0; i < count; ++i)
        value += (i ? " word" : "word") + std::to_string(i);
    return value;
}

TEST(HeaderList, LongValueFoldsAtBlanksAndUnfoldsWithSingleBlanks) {
    TIdHeaderList list = Lines({"From: a@b", "Subject: old", " old continuation", "To: c@d"});
    // 10 words of 5 characters, 20 of 6 and 29 blanks make 199. With the name that is 208, at
    // least three lines of 78, so the list exceeds 4 lines once From and To are counted.
    const std::string value = Words(30); // about 200 characters
    ASSERT_GT(value.size(), 190u);
    list.SetValue("Subject", value);

    ASSERT_GT(list.Count(), 4u);
    EXPECT_EQ(list[0], "From: a@b");
    EXPECT_EQ(list[list.Count() - 1], "To: c@d");
    EXPECT_EQ(list[1].rfind("Subject: word0 ", 0), 0u);
    for (std::size_t i = 1; i + 1 < list.Count(); ++i) {
        EXPECT_LE(list[i].size(), 78u) << list[i];
        EXPECT_NE(list[i].back(), ' ') << list[i];
        if (i > 1) {
            EXPECT_EQ(list[i][0], ' ');
            EXPECT_NE(list[i][1], ' ');
        }
    }
    EXPECT_EQ(list.GetValue("Subject"), value);
}

TEST(HeaderList, FoldsAfterCommasAndNeverInsideQuotes) {
    TIdHeaderList list;
    std::string addresses;
    for (int i = 0; i < 8; ++i) {
        if (i > 0)
            addresses += ',';
        addresses += "user" + std::to_string(i) + "@example.org";
    }
    // Eight addresses of 17 characters and 7 commas pass the limit; the first line has room for
    // four, 4 + 4 * 18 = 76.
    list.SetValue("To", addresses);
    ASSERT_GT(list.Count(), 1u);
    EXPECT_EQ(list[0].back(), ','); // the comma stays with the earlier piece
    EXPECT_LE(list[0].size(), 78u);

    TIdHeaderList quoted;
    const std::string name = "\"" + Words(20) + "\" <a@b>";
    quoted.SetValue("From", name);
    // An odd number of quotes would mean that a line ends inside the quoted name, which stays
    // whole although its 131 characters exceed the limit.
    for (std::size_t i = 0; i < quoted.Count(); ++i)
        EXPECT_EQ(std::count(quoted[i].begin(), quoted[i].end(), '"') % 2, 0) << quoted[i];
    EXPECT_EQ(quoted.GetValue("From"), name);
}

TEST(HeaderList, ValueWithoutBreaksIsNeverCut) {
    // The only break is the blank after the name, so the value goes whole onto the next line.
    TIdHeaderList list;
    const std::string token(300, 'x');
    list.SetValue("Message-Id", token);
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{"Message-Id:", " " + token}));
    EXPECT_EQ(list.GetValue("Message-Id"), token);
}

TEST(HeaderList, ValueWithItsOwnLineBreakBecomesTwoLines) {
    TIdHeaderList list;
    // A line break followed by a tab counts as a fold and is kept, tab included; reading turns it
    // into one blank.
    list.SetValue("Content-Type", "text/plain;\r\n\tcharset=\"koi8-r\"");
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list[0], "Content-Type: text/plain;");
    EXPECT_EQ(list[1], "\tcharset=\"koi8-r\"");
    EXPECT_EQ(list.GetValue("Content-Type"), "text/plain; charset=\"koi8-r\"");
}

TEST(HeaderList, LineBreakThatIsNoFoldCannotAddAHeaderLine) {
    // A recipient cell or a pasted subject may hold a line break; it must not become a header.
    struct Case {
        std::string value;
        std::string expected;
    };
    // Each CR or LF that belongs to no fold becomes a blank, so CRLF leaves two and a lone LF one.
    // Blanks from a break at the end are gone when the value is read.
    const Case cases[] = {
        {"a@example.com\r\nBcc: spy@example.net", "a@example.com  Bcc: spy@example.net"},
        {"a@example.com\nBcc: spy@example.net", "a@example.com Bcc: spy@example.net"},
        {"one\rtwo", "one two"},
        {"ends with a break\r\n", "ends with a break"},
    };
    for (bool wrap : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.value);
            TIdHeaderList list;
            list.WrapValues = wrap;
            list.SetValue("To", c.value);
            EXPECT_EQ(list.FindHeader("Bcc"), -1);
            for (const std::string& line : list.Lines())
                EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
            EXPECT_EQ(list.GetValue("To"), c.expected);
        }
    }
}

TEST(HeaderList, SetValueReplacesAddsAndRemoves) {
    TIdHeaderList list = Lines({"Subject: one", " more", "X: 1", "Subject: two"});
    // Only the first match is replaced, together with its continuation line, and the name is
    // written as the caller spelled it.
    list.SetValue("subject", "new");
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{"subject: new", "X: 1", "Subject: two"}));
    list.SetValue("To", "a@b");
    EXPECT_EQ(list[3], "To: a@b");
    list = Lines({"Subject: one", " more", "\tand more", "X: 1"});
    list.SetValue("Subject", "");
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{"X: 1"}));
    list.SetValue("Missing", "");
    EXPECT_EQ(list.Count(), 1u);

    TIdHeaderList plain;
    plain.WrapValues = false;
    plain.SetValue("Subject", Words(30));
    EXPECT_EQ(plain.Count(), 1u);
}

TEST(HeaderList, RemoveContinuationLines) {
    TIdHeaderList list = Lines({"A: 1", " a", "\tb", "B: 2", " c"});
    list.RemoveContinuationLines(0);
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{"A: 1", "B: 2", " c"}));
    // Index 2 is now " c", the last line: nothing follows it, and the line itself is not removed
    // although it is a continuation.
    list.RemoveContinuationLines(2);
    EXPECT_EQ(list.Count(), 3u);
}

TEST(WrapLine, BreaksAtTheLastBreakCharacterBeforeTheColumn) {
    // Among the first 6 characters, "aaa bb", the last blank is the 4th. The break goes after it,
    // so that blank ends the earlier line and the inserted text brings the blank that starts the
    // next.
    EXPECT_EQ(WrapLine("aaa bbb cccc", "\r\n ", " ", 6), "aaa \r\n bbb \r\n cccc");
    EXPECT_EQ(WrapLine("aaa,bbb", "\r\n ", ",", 5), "aaa,\r\n bbb");
    // The column falls inside the quotes, so the break moves out to the first blank after them.
    EXPECT_EQ(WrapLine("\"a b c d\" ef", "\r\n ", " ", 4), "\"a b c d\" \r\n ef");
    EXPECT_EQ(WrapLine("ab\r\n cd ef", "\r\n ", " ", 78), "ab\r\n cd ef");
    EXPECT_EQ(WrapLine("short", "\r\n ", " ", 78), "short");
    EXPECT_EQ(WrapLine("", "\r\n ", " ", 78), "");
}

} // namespace
} // namespace velmorant
