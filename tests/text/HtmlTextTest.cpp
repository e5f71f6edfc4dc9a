/*
 * Checks both results of HtmlToText, the extracted text and the complete flag. The table tests go
 * through ExpectTexts, which demands the exact text and a complete conversion. The later tests
 * generate deep nesting, floods of names and broken markup; there the flag must turn false while
 * the text ahead of the trouble survives. Milder inputs of the same kind must still complete,
 * which holds the depth and error limits from both sides.
 */
#include "text/HtmlText.h"

#include "text/Utf8.h"

#include <gtest/gtest.h>
#include <string>

namespace velmorant {
namespace {

struct Case {
    const char* name;
    std::string html;
    std::string text;
};

// Takes a half-open range because the case tables differ in length.
void ExpectTexts(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->name);
        const HtmlText result = HtmlToText(c->html);
        EXPECT_EQ(result.text, c->text);
        // Matching text is not enough: a conversion that stopped early could give the same text if
        // only markup was left.
        EXPECT_TRUE(result.complete);
    }
}

TEST(HtmlText, WebFormTablesReadAsFieldLines) {
    // A nested table breaks the line of its outer cell: a, then the inner row "b c", then d on its
    // own line, although a and d share a row.
    const Case cases[] = {
        {"cells of a row are separated by a blank", "<td><b>Имя:</b></td><td>Олег</td>",
         "Имя: Олег"},
        {"each row is a line",
         "<table border=0><tr><td><b>Имя:</b></td><td>Олег</td></tr>\n"
         "<tr><td><b>Телефон:</b></td><td>+7&nbsp;(903)&nbsp;555-44-33</td></tr>\n"
         "<tr><th>Город:</th><td><span>Санкт-</span><span>Петербург</span></td></tr></table>",
         "Имя: Олег\nТелефон: +7 (903) 555-44-33\nГород: Санкт-Петербург"},
        {"unclosed cells and rows of an old form",
         "<TABLE BORDER=1><TR><TD><B>Имя:<TD>Олег\n<TR><TD><B>Город:</B><TD>Тверь</TABLE>",
         "Имя: Олег\nГород: Тверь"},
        {"nested tables",
         "<table><tr><td>a<table><tr><td>b</td><td>c</td></tr></table></td>"
         "<td>d</td></tr></table>",
         "a\nb c\nd"},
        {"empty cells leave no blanks", "<tr><td></td><td>&nbsp;</td><td>x</td><td></td></tr>",
         "x"},
    };
    ExpectTexts(std::begin(cases), std::end(cases));
}

TEST(HtmlText, LinesFromBlocksAndBreaks) {
    // Tags that meet at a block boundary end the line once, while breaks can add at most one empty
    // line: four br between a and b leave a single one.
    const Case cases[] = {
        {"br lines", "<b>Имя:</b> Олег<br>\n<b>Город:</b>   Омск<br/>Конец",
         "Имя: Олег\nГород: Омск\nКонец"},
        {"blocks", "<div>a</div><div>b<p>c</p>d</div><h1>e</h1><ul><li>f</li></ul>",
         "a\nb\nc\nd\ne\n- f"},
        {"runs of breaks make one empty line", "a<br><br><br><br>b<br><br>", "a\n\nb"},
        {"Gmail's empty line", "<div>Добрый день!</div><div><br></div><div>Имя: Олег</div>",
         "Добрый день!\n\nИмя: Олег"},
        {"Outlook's empty paragraph",
         "<p class=MsoNormal>Добрый день!<o:p></o:p></p><p class=MsoNormal><o:p>&nbsp;</o:p>"
         "</p><p class=MsoNormal>Имя: Олег<o:p></o:p></p>",
         "Добрый день!\n\nИмя: Олег"},
        {"no empty lines at either end", "<br><br><p></p>text<br><div><br></div>", "text"},
        {"inline whitespace collapses", "  a \t\r\n b <span> c </span>\n", "a b c"},
        {"no blank between inline elements", "<b>Имя:</b>Олег", "Имя:Олег"},
        {"a no-break space is kept", "a&nbsp;&nbsp;b", "a  b"},
        {"a fragment with text outside blocks", "Имя: Олег<div>Телефон: 1</div>Город: Омск",
         "Имя: Олег\nТелефон: 1\nГород: Омск"},
        {"lists", "<ul><li>one<li>two<ol><li>x</li><li>y</li></ol></li><li>three</ul>",
         "- one\n- two\n1. x\n2. y\n- three"},
        {"preformatted lines keep their blanks", "a<pre>\n  one\n\n    two\r\n</pre>b",
         "a\n  one\n\n    two\nb"},
    };
    ExpectTexts(std::begin(cases), std::end(cases));
}

TEST(HtmlText, HiddenContentIsDroppedAndEntitiesDecoded) {
    // The numeric entities cover both bases: 1048 is И and hexadecimal 41F is П. The input is
    // already UTF-8, so obeying a declared koi8-r would decode it a second time and garble the
    // name.
    const Case cases[] = {
        {"head, title and style",
         "<html><head><title>Заявка</title><style>td { padding: 4px }</style></head>"
         "<body>Текст</body></html>",
         "Текст"},
        {"script, even with markup inside",
         "a<script>document.write('<p>Имя: Скрипт</p>')</script>b", "ab"},
        {"comments, also Outlook's conditional ones",
         "a<!-- <td>Имя:</td> -->b<!--[if gte mso 9]><xml><o:x/></xml><![endif]-->c", "abc"},
        {"entities", "&laquo;Форма&raquo; &amp; &lt;ok&gt; &quot;q&quot; &#1048;&#x41F; &euro;",
         "«Форма» & <ok> \"q\" ИП €"},
        {"the charset a document declares is not followed",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">"
         "<meta charset=\"windows-1251\"><p>Имя: Олег</p>",
         "Имя: Олег"},
    };
    ExpectTexts(std::begin(cases), std::end(cases));
}

TEST(HtmlText, BadBytesNeverSpoilTheRest) {
    const std::string replacement(kReplacementCharacter);
    // The length 20 keeps the embedded NUL: 6 bytes of Имя, the NUL, 2 for colon and blank, 8 of
    // Олег, then 01, 1F and the exclamation mark. Those three control bytes vanish, while 7F
    // stays.
    const Case cases[] = {
        // libxml2 would read everything after a byte that is not UTF-8 as Latin-1.
        {"a byte that is not UTF-8", "Имя: \xFF Олег <b>Город</b>",
         "Имя: " + replacement + " Олег Город"},
        {"NUL and control characters", std::string("Имя\0: Олег\x01\x1F!", 20) + "\x7F",
         "Имя: Олег!\x7F"},
        {"byte order mark", "\xEF\xBB\xBFТекст", "Текст"},
        {"empty", "", ""},
        {"only markup", "<html><body><p></p></body></html>", ""},
    };
    ExpectTexts(std::begin(cases), std::end(cases));
}

// count must not be negative, as it turns unsigned in the size given to reserve.
std::string Repeated(const std::string& piece, int count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

TEST(HtmlText, NestingPastTheLimitStopsTheTextAndSaysSo) {
    const HtmlText deep = HtmlToText("before" + Repeated("<div>", 200000) + "inside");
    EXPECT_FALSE(deep.complete);
    EXPECT_EQ(deep.text, "before");

    // Ten levels stay free because libxml2 puts html and body elements of its own around a
    // fragment.
    const HtmlText fits = HtmlToText(Repeated("<div>", kMaxHtmlDepth - 10) + "inside");
    EXPECT_TRUE(fits.complete);
    EXPECT_EQ(fits.text, "inside");
}

// libxml2 checks every attribute of a tag against all the others before it: twenty thousand
// different ones would take seconds, and so would a hundred thousand different element names.
struct NameFlood {
    const char* name;
    std::string html;
};

// The number makes each name different: " a", "=1" and a count of 3 give " a0=1 a1=1 a2=1".
std::string Numbered(const std::string& before, const std::string& after, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += before + std::to_string(i) + after;
    return text;
}

TEST(HtmlText, FloodsOfNamesStopTheTextAndSaySo) {
    // The last flood has only 200 names, but each is 92 to 94 characters long (x, 90 times y, one
    // to three digits): it probes the length of names where the one before probes their number.
    const NameFlood floods[] = {
        {"attributes of one tag", "<p" + Numbered(" a", "=1", 20000) + ">Конец</p>"},
        {"attributes of a misplaced html tag", "<html><body>x<html" + Numbered(" a", "=1", 20000) +
                                                   "><p>Конец</p>" + Numbered("<x", "></x>", 50)},
        {"element names", Numbered("<x", "></x>", 20000) + "<p>Конец</p>"},
        {"long element names", Numbered("<x" + std::string(90, 'y'), ">", 200) + "Конец"},
    };
    for (const NameFlood& flood : floods) {
        SCOPED_TRACE(flood.name);
        const HtmlText result = HtmlToText("<p>Начало</p>" + flood.html);
        EXPECT_FALSE(result.complete);
        // Twelve bytes are six Cyrillic letters at two bytes each. Only the beginning is compared,
        // as the exact stopping point is left open.
        EXPECT_EQ(result.text.substr(0, 12), "Начало");
        EXPECT_EQ(result.text.find("Конец"), std::string::npos);
    }
}

// Every complaint costs libxml2 a formatted message; HTML broken at nearly every byte stops.
TEST(HtmlText, HtmlBrokenEverywhereStopsTheTextAndSaysSo) {
    const HtmlText result = HtmlToText("<p>Начало</p>" + std::string(400000, '&') + "<p>Конец</p>");
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(result.text.substr(0, 12), "Начало");
    EXPECT_EQ(result.text.find("Конец"), std::string::npos);

    // Broken, but not at every byte.
    std::string sloppy;
    // Each round has a bare ampersand and end tags for b and i that were never opened, so errors
    // keep coming, but with sound text between them.
    for (int i = 0; i < 20000; ++i)
        sloppy += "<p class=MsoNormal>A&B <o:p>&nbsp;</o:p></b></i>";
    EXPECT_TRUE(HtmlToText(sloppy + "Конец").complete);
}

TEST(HtmlText, OutputIsValidUtf8EvenFromBrokenEntities) {
    // 55296 is the surrogate D800 in decimal, and hexadecimal 110000 is one past the last code
    // point. What they become is left open as long as the output is valid; the unknown entity must
    // stay as written.
    const HtmlText result = HtmlToText("&#0;&#xD800;&#x110000;&#55296;&#150;&bogus; x");
    EXPECT_TRUE(IsValidUtf8(result.text));
    EXPECT_NE(result.text.find("&bogus; x"), std::string::npos);
}

} // namespace
} // namespace velmorant
