// The letters of tests/letters-today/ through a processing run: letters in Dovecot, the workbook
// in LibreOffice read back by an independent reader. Every letter is picked by its decoded
// subject and gives the field values of its true text, as Python's email package reads it
// (reference.py there), characters Windows-1251 has not got included.

#include "tests/processing/RunFixture.h"
#include "tests/support/TestFiles.h"
#include "tests/text/LettersTodayReference.h"
#include "text/JoinLines.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>

namespace velmorant {
namespace {

using Table = std::vector<std::vector<std::string>>;

// The value a field takes from a text: the rest of the last line that holds its name, after the
// name's first occurrence there; "" when no line holds it.
std::string FieldValue(const std::string& text, const std::string& name) {
    std::string value;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (const std::size_t at = line.find(name); at != std::string::npos) {
            value = line.substr(at + name.size());
        }
    }
    return value;
}

class LettersTodayRun : public test::RunFixture {};

TEST_F(LettersTodayRun, EveryLetterIsPickedAndGivesTheFieldsOfItsTrueText) {
    const std::vector<std::string> fields = {"Имя", "Телефон", "Город", "Бюджет", "Комментарий"};
    test::WriteRules(folder.Path(), "Заявка", "", fields);
    const auto letters = test::PythonPieces();
    ASSERT_GE(letters.size(), 15u);
    Table expected;
    for (const auto& [name, python] : letters) {
        test::MailServers::Get().Deliver(
            kBox, test::ReadBytes(test::LettersTodaySourceDir() + "/tests/letters-today/" + name));
        std::vector<std::string> row = {python.address};
        for (const std::string& field : fields) {
            row.push_back(FieldValue(python.shown, field));
        }
        // The reader leaves out the empty cells at a row's end.
        while (!row.empty() && row.back().empty()) {
            row.pop_back();
        }
        expected.push_back(row);
    }
    std::sort(expected.begin(), expected.end());

    EXPECT_EQ(Run(), "");
    EXPECT_TRUE(view.messages.empty()) << JoinLines(view.messages, "\n");
    Table rows = test::Rows(Workbook());
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), (std::vector<std::string>{"EMAIL", "Имя", "Телефон", "Город", "Бюджет",
                                                      "Комментарий"}));
    rows.erase(rows.begin());
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, expected);
    // Every letter was processed, so none is left on the server.
    EXPECT_TRUE(test::MailServers::Get().List(kBox).empty());
    for (int row = 1; row < view.GridRows(); ++row) {
        EXPECT_EQ(view.Cell(5, row), "Да") << view.Cell(1, row);
    }
}

} // namespace
} // namespace velmorant
