// The charset decoder and the HTML converter on the letters of tests/letters-today/, against
// Python's email package reading the same letters (reference.py there): every decoded word of
// the subject and the sender's name, and every text part, must read as Python reads it.

#include "text/CharsetDecoder.h"
#include "text/CyrillicCodePages.h"
#include "text/HtmlText.h"
#include "text/Utf8.h"
#include "text/Windows1251Utf8.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmorant {
namespace {

namespace fs = std::filesystem;

std::string SourceDir() {
    const char* dir = std::getenv("VELMORANT_SOURCE_DIR");
    return dir != nullptr ? dir : ".";
}

std::string FromHex(const std::string& hex) {
    std::string bytes;
    if (hex == "-")
        return bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

struct Word {
    std::string charset; // "-" for none
    std::string bytes;
};

struct Part {
    std::string subtype;
    std::string charset;
    std::string bytes;
    std::string text; // as Python reads it
};

struct LetterPieces {
    std::vector<Word> subjectWords;
    std::vector<Word> nameWords;
    std::string subject;
    std::string name;
    std::vector<Part> parts;
    std::string shown;
};

// Every letter of the folder, read by reference.py in one run.
std::map<std::string, LetterPieces> PythonPieces() {
    const fs::path folder = fs::path(SourceDir()) / "tests" / "letters-today";
    std::string command = "/usr/bin/python3 " + (folder / "reference.py").string() + " --parts";
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".eml")
            command += " " + entry.path().string();
    }
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        throw std::runtime_error("cannot run " + command);
    std::string output;
    char buffer[65536];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe.get()))
        output.append(buffer, got);

    std::map<std::string, LetterPieces> letters;
    LetterPieces* letter = nullptr;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "letter") {
            std::string name;
            fields >> name;
            letter = &letters[name];
            continue;
        }
        if (letter == nullptr)
            throw std::runtime_error("unexpected line from reference.py: " + line);
        std::string a, b, c, d;
        fields >> a >> b >> c >> d;
        if (kind == "subject-word")
            letter->subjectWords.push_back({a, FromHex(b)});
        else if (kind == "name-word")
            letter->nameWords.push_back({a, FromHex(b)});
        else if (kind == "subject")
            letter->subject = FromHex(a);
        else if (kind == "name")
            letter->name = FromHex(a);
        else if (kind == "part")
            letter->parts.push_back({a, b, FromHex(c), FromHex(d)});
        else if (kind == "shown")
            letter->shown = FromHex(a);
    }
    return letters;
}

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
