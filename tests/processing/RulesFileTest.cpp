#include "processing/RulesFile.h"

#include "platform/workbook/CalcOffice.h"
#include "processing/ui/UnitRules.h"
#include "tests/platform/ui/GuiTestSupport.h"
#include "tests/support/TestFiles.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace velmorant {
namespace {

using test::ReadBytes;
using test::TestApplication;
using test::TestFolder;
using test::WriteBytes;

TEST(RulesFile, EachLineIsItsMarkerAndTheTrimmedRest) {
    struct Case {
        std::string line;
        std::optional<RulesLine> parsed;
    };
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
    EXPECT_EQ(ReadRulesFile(path), expected);
}

class RulesDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestApplication(); }
    TestFolder folder;
    CalcOffice office;
    TRules dialog{folder.Path(), office};
};

TEST_F(RulesDialog, LoadingReplacesTheFieldListAndOnlyTheFieldsTheFileNames) {
    dialog.Edit4->setText(QStringLiteral("old.xls"));
    dialog.Edit1->setText(QStringLiteral("old@sender"));
    dialog.SetFieldLines({"old field"});

    dialog.LoadRulesFile(); // no file: nothing changes
    EXPECT_EQ(dialog.FieldLines(), std::vector<std::string>{"old field"});

    WriteBytes(dialog.RulesFilePath(), "#  \xC7\xE0\xFF\xE2\xEA\xE0 \r\n*   \xC8\xEC\xFF  \r\n% "
                                       "note\r\n* \xC3\xEE\xF0\xEE\xE4:\r\n");
    for (int opening = 0; opening < 3; ++opening) {
        dialog.LoadRulesFile();
        EXPECT_EQ(dialog.FieldLines(),
                  (std::vector<std::string>{"\xC8\xEC\xFF", "\xC3\xEE\xF0\xEE\xE4:"}));
    }
    EXPECT_EQ(dialog.Memo1->toPlainText(), QStringLiteral("Имя\nГород:"));
    EXPECT_EQ(dialog.Edit2->text(), QStringLiteral("Заявка"));
    EXPECT_EQ(dialog.Edit4->text(), QStringLiteral("old.xls"));
    EXPECT_EQ(dialog.Edit1->text(), QStringLiteral("old@sender"));
}

TEST_F(RulesDialog, HandMadeFileInAnotherOrderLoadsTheSameValues) {
    const std::string ordered = "& orders.xls\r\n# Order\r\n@ a@b.ru\r\n* One\r\n* Two\r\n";
    const std::string shuffled = "* One\r\n@ a@b.ru\r\n* Two\r\n# Order\r\n& orders.xls\r\n";
    std::vector<QStringList> loaded;
    for (const std::string& content : {ordered, shuffled}) {
        WriteBytes(dialog.RulesFilePath(), content);
        dialog.LoadRulesFile();
        loaded.push_back({dialog.Edit4->text(), dialog.Edit2->text(), dialog.Edit1->text(),
                          dialog.Memo1->toPlainText()});
    }
    EXPECT_EQ(loaded[0], loaded[1]);
    EXPECT_EQ(loaded[0], (QStringList{"orders.xls", "Order", "a@b.ru", "One\nTwo"}));
}

} // namespace
} // namespace velmorant
