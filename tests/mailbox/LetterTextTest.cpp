/*
 * Checks which parts of a parsed letter become text, when that text goes through the KOI8-R table,
 * and how long lines are cut for display. TextOf takes a letter from source text through the
 * parser to LetterText, whose results are compared as raw bytes. ShownLines is tested apart from
 * this, on UTF-8 lines.
 */
#include "mailbox/LetterText.h"

#include "mailbox/ViewLetter.h"
#include "message/IdMessage.h"
#include "tests/message/LetterSupport.h"
#include "text/CyrillicCodePages.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velmorant {
namespace {

using test::AsRetrieved;
using test::ReadRetrieved;

// Both words are spelled as bytes because this source is UTF-8 and a plain literal would hold
// other bytes.
const std::string kKoiPrivet = "\xF0\xD2\xC9\xD7\xC5\xD4"; // "Привет" in KOI8-R
const std::string kWinPrivet = "\xCF\xF0\xE8\xE2\xE5\xF2"; // "Привет" in Windows-1251

std::vector<std::string> TextOf(const std::string& letter) {
    TIdMessage message;
    ReadRetrieved(message, AsRetrieved(letter));
    return LetterText(message);
}

TEST(LetterText, FollowsTheLetterKindAndTheLettersOwnCharset) {
    struct Case {
        const char* name;
        std::string letter;
        std::vector<std::string> expected;
    };
    // This head names no charset, so in the case that uses it only the part declares KOI8-R. The
    // last case writes its own head with the charset on the multipart line.
    const std::string multipartHead = "MIME-Version: 1.0\n"
                                      "Content-Type: multipart/mixed; boundary=\"b1\"";
    const Case cases[] = {
        {"single koi8-r text/plain is converted",
         "Subject: x\nContent-Type: text/plain; charset=koi8-r\n\n" + kKoiPrivet + "\nline 2\n",
         {kWinPrivet, "line 2"}},
        {"single windows-1251 text/plain is converted all the same (garbled)",
         "Subject: x\nContent-Type: text/plain; charset=windows-1251\n\n" + kWinPrivet + "\n",
         {Koi_WinConvert(kWinPrivet)}},
        {"a letter without Content-Type counts as text/plain",
         "Subject: x\n\n" + kKoiPrivet + "\n",
         {kWinPrivet}},
        {"single text/html shows nothing",
         "Subject: x\nContent-Type: text/html; charset=koi8-r\n\n<p>" + kKoiPrivet + "</p>\n",
         {}},
        {"multipart with koi8-r only on the part stays as it is",
         multipartHead + "\n\n--b1\nContent-Type: text/plain; charset=koi8-r\n\n" + kKoiPrivet +
             "\n--b1--\n",
         {kKoiPrivet}},
        {"multipart with a KOI8-R letter charset converts every text part",
         "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b1\"; charset=koi8-r\n\n"
         "--b1\nContent-Type: text/plain\n\n" +
             kKoiPrivet + "\n--b1\nContent-Type: text/plain\n\nsecond\n--b1--\n",
         {kWinPrivet, "second"}},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(TextOf(item.letter), item.expected) << item.name;
    }
}

TEST(LetterText, AttachmentsAreNoText) {
    // The second part decodes to the bytes 00 01 02, and neither they nor the file name may appear
    // among the lines.
    const std::string letter =
        "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b1\"\n\n"
        "--b1\nContent-Type: text/plain\n\nbody\n"
        "--b1\nContent-Type: application/octet-stream; name=\"a.bin\"\n"
        "Content-Transfer-Encoding: base64\n\nAAEC\n--b1--\n";
    EXPECT_EQ(TextOf(letter), std::vector<std::string>{"body"});
}

// A line too long to show is cut with a mark; the window never gets it whole.
TEST(ShownLines, LongLinesAreCutWithAMark) {
    // A line of exactly kMaxShownLine bytes is shown whole; one byte more and it is cut.
    const std::string longest(kMaxShownLine, 'a');
    // Ж takes the two bytes D0 96. After kMaxShownLine - 1 letters only D0 would still fit, so the
    // cut must step back one byte to leave valid UTF-8.
    const std::string cyrillicUtf8 = std::string(kMaxShownLine - 1, 'a') + "\xD0\x96zz";
    const std::vector<std::string> shown =
        ShownLines({"short", longest, longest + "b", std::string(5000000, 'c'), cyrillicUtf8});
    // The checks below index up to 4, so a wrong size has to end the test here.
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
