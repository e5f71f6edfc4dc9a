/*
 * Checks which text of a read letter is shown, in which charset it is read, and whether it was
 * read to its end. Each letter is a string framed by AsRetrieved and parsed by ReadRetrieved;
 * LetterText or ReadLetterText then works on the resulting message. The expected lines are UTF-8
 * whatever the letter used, so a row checks the choice of parts and the conversion together. The
 * later tests build letters nested past the limits.
 */
#include "message/LetterText.h"

#include "message/IdMessage.h"
#include "tests/message/LetterSupport.h"
#include "text/HtmlText.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velmorant {
namespace {

using test::AsRetrieved;
using test::ReadRetrieved;

// Neither constant is valid UTF-8, as its lead byte is not followed by a continuation byte (0x80
// to 0xBF), so neither can pass for undeclared UTF-8. The two differ at every position, so the
// wrong table cannot give the expected word.
const std::string kKoiPrivet = "\xF0\xD2\xC9\xD7\xC5\xD4"; // "Привет" in KOI8-R
const std::string kWinPrivet = "\xCF\xF0\xE8\xE2\xE5\xF2"; // "Привет" in Windows-1251

// Each call parses into a message of its own, so nothing of one case reaches the next.
std::vector<std::string> TextOf(const std::string& letter) {
    TIdMessage message;
    ReadRetrieved(message, AsRetrieved(letter));
    return LetterText(message);
}

// head lands straight after the quoted boundary, so it must begin with ";" to add a parameter.
// parts brings its own "--b1" lines and must end with a line break, or the closing "--b1--" would
// not start a line.
std::string Mixed(const std::string& head, const std::string& parts) {
    return "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b1\"" + head + "\n\n" +
           parts + "--b1--\n";
}

// The charset comes from the part, else from the letter, else from a default: KOI8-R for a
// single-part letter, Windows-1251 for a part of a multipart one. A label that cannot be right or
// is not known counts as no label.
TEST(LetterText, FollowsTheLetterKindAndTheCharsets) {
    struct Case {
        const char* name;
        std::string letter;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"single koi8-r text/plain goes through the KOI8-R table",
         "Subject: x\nContent-Type: text/plain; charset=koi8-r\n\n" + kKoiPrivet + "\nline 2\n",
         {"Привет", "line 2"}},
        // Before the letters were read by their charset this one came out garbled.
        {"single windows-1251 text/plain is read as Windows-1251",
         "Subject: x\nContent-Type: text/plain; charset=windows-1251\n\n" + kWinPrivet + "\n",
         {"Привет"}},
        {"a letter without Content-Type counts as KOI8-R text/plain",
         "Subject: x\n\n" + kKoiPrivet + "\n",
         {"Привет"}},
        {"undeclared UTF-8 stays UTF-8", "Subject: x\n\nПривет, мир\n", {"Привет, мир"}},
        {"US-ASCII that holds 8-bit bytes counts as undeclared",
         "Subject: x\nContent-Type: text/plain; charset=us-ascii\n\n" + kKoiPrivet + "\n",
         {"Привет"}},
        {"an unknown charset counts as undeclared",
         "Subject: x\nContent-Type: text/plain; charset=x-nobody-knows\n\n" + kKoiPrivet + "\n",
         {"Привет"}},
        {"single text/html is shown as text",
         "Subject: x\nContent-Type: text/html; charset=utf-8\n\n<p>Имя: <b>Олег</b></p>"
         "<script>x()</script><table><tr><td>Город:</td><td>Омск</td></tr></table>\n",
         {"Имя: Олег", "Город: Омск"}},
        {"single image shows nothing", "Subject: x\nContent-Type: image/png\n\nxyz\n", {}},
        {"a part's own koi8-r is read as KOI8-R",
         Mixed("", "--b1\nContent-Type: text/plain; charset=koi8-r\n\n" + kKoiPrivet + "\n"),
         {"Привет"}},
        {"a KOI8-R letter charset converts every part that declares nothing",
         Mixed("; charset=koi8-r", "--b1\nContent-Type: text/plain\n\n" + kKoiPrivet +
                                       "\n--b1\nContent-Type: text/plain\n\nsecond\n"),
         {"Привет", "second"}},
        {"a part that declares nothing in a letter without charset is Windows-1251",
         Mixed("", "--b1\nContent-Type: text/plain\n\n" + kWinPrivet + "\n"),
         {"Привет"}},
        {"a part's charset goes before the letter's",
         Mixed("; charset=koi8-r",
               "--b1\nContent-Type: text/plain; charset=windows-1251\n\n" + kWinPrivet + "\n"),
         {"Привет"}},
    };
    for (const Case& item : cases) {
        // EXPECT lets the remaining rows run after a failure, and the row's name tells which one
        // failed.
        EXPECT_EQ(TextOf(item.letter), item.expected) << item.name;
    }
}

// The plain alternative wins wherever it stands; HTML is the second choice, also when it is
// wrapped in a multipart/related. Text parts outside the alternative follow in letter order.
TEST(LetterText, ShowsOneAlternativeAndEveryOtherTextPart) {
    // Stops inside the preamble, so that each row goes on with its own "--a1" lines. No row
    // expects "preamble", so the text of a container must not be shown.
    const std::string alternative = "MIME-Version: 1.0\n"
                                    "Content-Type: multipart/alternative; boundary=\"a1\"\n\n"
                                    "preamble\n";
    struct Case {
        const char* name;
        std::string letter;
        std::vector<std::string> expected;
    };
    // The last row sends its word as base64 of Windows-1251, so the transfer encoding must be
    // undone before the charset is applied.
    const Case cases[] = {
        {"the plain alternative, though HTML comes first",
         alternative + "--a1\nContent-Type: text/html; charset=utf-8\n\n<p>HTML</p>\n"
                       "--a1\nContent-Type: text/plain; charset=utf-8\n\nplain\n--a1--\n",
         {"plain"}},
        {"the HTML alternative when there is no plain one",
         alternative + "--a1\nContent-Type: text/html; charset=utf-8\n\n<p>one</p><p>two</p>\n"
                       "--a1\nContent-Type: image/png\nContent-Transfer-Encoding: base64\n\n"
                       "AAEC\n--a1--\n",
         {"one", "two"}},
        {"a multipart/related alternative shows its HTML",
         alternative + "--a1\nContent-Type: multipart/related; boundary=\"r1\"\n\n"
                       "--r1\nContent-Type: text/html; charset=utf-8\n\n<div>related</div>\n"
                       "--r1\nContent-Type: image/png; name=\"a.png\"\n"
                       "Content-Transfer-Encoding: base64\n\nAAEC\n--r1--\n--a1--\n",
         {"related"}},
        {"mixed: the chosen alternative, then the next text part; no attachment",
         Mixed("", "--b1\nContent-Type: multipart/alternative; boundary=\"a2\"\n\n"
                   "--a2\nContent-Type: text/plain; charset=windows-1251\n"
                   "Content-Transfer-Encoding: base64\n\nz/Do4uXy\n"
                   "--a2\nContent-Type: text/html; charset=windows-1251\n\n<p>html</p>\n--a2--\n"
                   "--b1\nContent-Type: application/pdf; name=\"a.pdf\"\n"
                   "Content-Transfer-Encoding: base64\n\nAAEC\n"
                   "--b1\nContent-Type: text/plain; charset=utf-8\n\nfooter\n"),
         {"Привет", "footer"}},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(TextOf(item.letter), item.expected) << item.name;
    }
}

// Hostile nesting costs no stack: parts nested deeper than any mailer nests are not looked into.
TEST(LetterText, DeepNestingIsCutOff) {
    // Each round adds a text part and a container for the next round: round 0 writes "level 0"
    // under "--b0", then opens boundary "b1". No level is closed, so the letter ends with all of
    // them open.
    std::string letter = "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b0\"\n\n";
    const int levels = 2000;
    for (int level = 0; level < levels; ++level) {
        const std::string inner = "b" + std::to_string(level + 1);
        letter += "--b" + std::to_string(level) + "\nContent-Type: text/plain\n\nlevel " +
                  std::to_string(level) + "\n--b" + std::to_string(level) +
                  "\nContent-Type: multipart/alternative; boundary=\"" + inner + "\"\n\n";
    }
    const std::vector<std::string> text = TextOf(letter);
    // ASSERT, since front() on an empty vector is undefined.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.front(), "level 0");
    // The bound leaves the exact depth limit open, yet shows that far fewer than the 2000 texts
    // were collected.
    EXPECT_LT(text.size(), 100u);
}

// A text that was not read to its end says so, so that no row is made of part of it.
TEST(LetterText, TellsWhetherTheTextWasReadToItsEnd) {
    // The depth is taken from the parser's own constant, so the HTML stays ten levels too deep if
    // the limit changes. The text sits in the innermost element.
    std::string deepHtml;
    for (int level = 0; level < kMaxHtmlDepth + 10; ++level) {
        deepHtml += "<div>";
    }
    deepHtml += "Город: Тула";
    struct Case {
        const char* name;
        std::string letter;
        bool complete;
    };
    // One part cut short makes the whole letter incomplete, even when the plain text beside it was
    // read in full, as the last row shows.
    const Case cases[] = {
        {"plain text", "Content-Type: text/plain\n\nГород: Тула\n", true},
        {"HTML within the parser's depth",
         "Content-Type: text/html; charset=utf-8\n\n<div><p>Город: Тула</p></div>\n", true},
        {"HTML nested deeper than the parser follows",
         "Content-Type: text/html; charset=utf-8\n\n" + deepHtml + "\n", false},
        {"text parts nested deeper than they are looked for",
         [] {
             std::string letter = "MIME-Version: 1.0\nContent-Type: multipart/mixed; "
                                  "boundary=\"b0\"\n\n";
             // Round 99 opens boundary "b100", under which the only text then stands. A search
             // limit raised above this depth would read the text and turn the expected false into
             // true.
             for (int level = 0; level < 100; ++level) {
                 letter += "--b" + std::to_string(level) +
                           "\nContent-Type: multipart/mixed; boundary=\"b" +
                           std::to_string(level + 1) + "\"\n\n";
             }
             return letter + "--b100\nContent-Type: text/plain\n\nГород: Тула\n";
         }(),
         false},
        {"the deep HTML as a part beside plain text",
         Mixed("", "--b1\nContent-Type: text/plain\n\nИмя: Вера\n--b1\n"
                   "Content-Type: text/html; charset=utf-8\n\n" +
                       deepHtml + "\n"),
         false},
    };
    for (const Case& item : cases) {
        TIdMessage message;
        ReadRetrieved(message, AsRetrieved(item.letter));
        EXPECT_EQ(ReadLetterText(message).complete, item.complete) << item.name;
    }
}

} // namespace
} // namespace velmorant
