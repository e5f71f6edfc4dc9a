// The charset decoder and the HTML converter on the letters of tests/letters-today/, against
// Python's email package reading the same letters (reference.py there): every decoded word of
// the subject and the sender's name, and every text part, must read as Python reads it.

#include "tests/text/LettersTodayReference.h"
#include "text/CharsetDecoder.h"
#include "text/CyrillicCodePages.h"
#include "text/HtmlText.h"
#include "text/Utf8.h"
#include "text/Windows1251Utf8.h"

#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmorant {
namespace {

using test::LetterPieces;
using test::Part;
using test::PythonPieces;
using test::Word;

// A header word as the program reads it: by its charset; without one, UTF-8 if it is valid,
// else KOI8-R through the program's table.
std::string HeaderWord(const Word& word) {
    if (word.charset == "-" || word.charset == "unknown-8bit") {
        if (IsValidUtf8(word.bytes))
            return word.bytes;
        return Windows1251ToUtf8(Koi_WinConvert(word.bytes));
    }
    const std::optional<std::string> decoded = DecodeCharset(word.bytes, word.charset);
    EXPECT_TRUE(decoded.has_value()) << "unknown charset " << word.charset;
    return decoded.value_or(std::string());
}

std::string HeaderText(const std::vector<Word>& words) {
    std::string text;
    for (const Word& word : words)
        text += HeaderWord(word);
    return text;
}

// A plain text as lines joined by LF, without the empty lines at its end.
std::string PlainLines(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

std::string PartText(const Part& part) {
    const std::optional<std::string> decoded = DecodeCharset(part.bytes, part.charset);
    EXPECT_TRUE(decoded.has_value()) << "unknown charset " << part.charset;
    if (part.subtype == "html") {
        const HtmlText html = HtmlToText(decoded.value_or(std::string()));
        EXPECT_TRUE(html.complete);
        return html.text;
    }
    return PlainLines(decoded.value_or(std::string()));
}

TEST(LettersToday, DecodedAsPythonReadsThem) {
    const std::map<std::string, LetterPieces> letters = PythonPieces();
    ASSERT_GE(letters.size(), 15u);
    for (const auto& [name, letter] : letters) {
        SCOPED_TRACE(name);
        EXPECT_EQ(HeaderText(letter.subjectWords), letter.subject);
        EXPECT_EQ(HeaderText(letter.nameWords), letter.name);
        ASSERT_FALSE(letter.parts.empty());
        for (const Part& part : letter.parts) {
            SCOPED_TRACE(part.subtype + " part in " + part.charset);
            EXPECT_EQ(PartText(part), part.text);
        }
    }
}

// The later tests of the headers command, the view and the processing run rely on this.
TEST(LettersToday, EveryLetterCarriesTheRequestAndItsFields) {
    for (const auto& [name, letter] : PythonPieces()) {
        SCOPED_TRACE(name);
        EXPECT_NE(letter.subject.find("Заявка"), std::string::npos);
        for (const char* field : {"Имя: ", "Телефон: ", "Город: "})
            EXPECT_NE(letter.shown.find(field), std::string::npos) << field;
    }
}

} // namespace
} // namespace velmorant
