// Field values found in a letter's lines, and the sheet name a subject filter gives.

#include "processing/FieldValues.h"

#include "processing/ResultWorkbook.h"

#include <gtest/gtest.h>

namespace velmorant {
namespace {

using Values = std::vector<std::optional<std::string>>;

// Repeats a whole string because std::string(n, c) repeats a single byte, and "Я" takes two in
// UTF-8.
std::string Repeated(const std::string& text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i) {
        repeated += text;
    }
    return repeated;
}

// Results come in the order of the names. For "Город: Москва", the name "Город" gives ": Москва"
// while "Город:" gives " Москва". A later line replaces the value only if it contains the name:
// after "abc", an empty line leaves "bc" for "a".
TEST(FieldValues, ValueIsTheRestOfTheLastLineAfterTheNamesFirstOccurrence) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::vector<std::string> lines;
        // An empty string means the name was found with nothing after it; nullopt means it was not
        // found.
        Values expected;
    } const cases[] = {
        {"the colon and the blank belong to the value",
         {"Город", "Город:"},
         {"Город: Москва"},
         {": Москва", " Москва"}},
        {"the later line wins, also over an empty rest",
         {"Имя"},
         {"Имя Пётр", "текст", "Имя Иван", "Имя"},
         {""}},
        {"the first occurrence in a line counts; blanks are kept",
         {"Тел"},
         {"  Тел  Тел 8 800  "},
         {"  Тел 8 800  "}},
        {"case matters and a missing name gives nothing",
         {"город", "Индекс"},
         {"Город: Москва"},
         {std::nullopt, std::nullopt}},
        {"an empty name is never found", {"", "a"}, {"abc", ""}, {std::nullopt, "bc"}},
        {"no lines", {"Город"}, {}, {std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FindFieldValues(c.names, c.lines), c.expected);
    }
}

// The limit counts characters, not bytes: 40 one-byte letters become 31 letters, which take 62
// bytes in UTF-8. Forbidden characters turn into underscores one for one, so the length is kept.
// An apostrophe is replaced only at either end, so "'it's'" gives "_it's_".
TEST(SheetName, FilterLosesTheCharactersASheetNameCannotHoldAndIsCutTo31) {
    struct Case {
        std::string filter; // Windows-1251
        std::string sheet;  // UTF-8
    } const cases[] = {
        {"\xc7\xe0\xff\xe2\xea\xe0", "Заявка"},
        {"\xc7\xe0\xff\xe2\xea\xe0: \xf1\xe0\xe9\xf2", "Заявка_ сайт"},
        {"a\\b/c?d*e[f]g:h", "a_b_c_d_e_f_g_h"},
        {"'it's'", "_it's_"},
        {std::string(40, '\xdf'), Repeated("Я", 31)},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        EXPECT_EQ(SheetNameFor(c.filter), c.sheet);
    }
}

} // namespace
} // namespace velmorant
