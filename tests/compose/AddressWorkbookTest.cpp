// Reading the address list of a workbook with LibreOffice, as .xls and .xlsx.

#include "compose/AddressWorkbook.h"

#include "platform/workbook/CalcOffice.h"
#include "platform/workbook/SpreadsheetApplication.h"
#include "tests/platform/workbook/CasesOffice.h"
#include "tests/support/TestFiles.h"
#include "text/Windows1251Utf8.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velmorant {
namespace {

namespace fs = std::filesystem;

class AddressWorkbook : public ::testing::Test {
protected:
    // The office comes from a shared helper, while each test makes its own SpreadsheetApplication
    // on it.
    CalcOffice& office = test::OfficeOfTheCases();

    // A workbook whose first sheet holds the cells in column 1 from row 1 on.
    std::string Workbook(const std::string& name, const std::vector<std::string>& column) {
        SpreadsheetApplication application(office);
        application.Workbooks().Add();
        // Column 2 is filled in every row, so a reader that took the wrong column or ran on into
        // the next would return "not an address".
        std::vector<std::vector<std::string>> rows;
        for (const std::string& cell : column)
            rows.push_back({cell, "not an address"});
        application.WorkSheets(1).PutRows(1, 1, rows);
        application.save(folder + name);
        application.Quit();
        return folder + name;
    }

    // Must stay above folder, which is initialized from it.
    const test::TestFolder scratch;
    const std::string folder = scratch.Path();
};

TEST_F(AddressWorkbook, ColumnOneDownToTheFirstBlankCellTrimmed) {
    struct Case {
        const char* what;
        std::vector<std::string> column;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"five rows, row 1 is an address",
         {"a@example.ru", " \tb@example.ru  ", "c@example.ru", "d@example.ru", "e@example.ru"},
         {"a@example.ru", "b@example.ru", "c@example.ru", "d@example.ru", "e@example.ru"}},
        {"empty first cell", {"", "a@example.ru"}, {}},
        {"a cell of blanks ends the list",
         {"a@example.ru", "   ", "c@example.ru"},
         {"a@example.ru"}},
        {"a Cyrillic name",
         {"Иван Петров <ivan@example.ru>"},
         {Utf8ToWindows1251("Иван Петров <ivan@example.ru>")}},
    };
    for (const char* extension : {".xls", ".xlsx"}) {
        int number = 0;
        for (const Case& item : cases) {
            // The number gives each case its own file, from "адреса 1.xls" on. The space and the
            // Cyrillic letters check that such a path gets through.
            const std::string path =
                Workbook("адреса " + std::to_string(++number) + extension, item.column);
            SpreadsheetApplication application(office);
            EXPECT_EQ(ReadAddressColumn(application, path), item.expected)
                << item.what << ", " << extension;
        }
    }
}

TEST_F(AddressWorkbook, WorkbookIsLeftAsItWasAndUnlocked) {
    const std::string path = Workbook("list.xlsx", {"a@example.ru"});
    // Taken before the read, so that a save on closing would show as a later time.
    const auto written = fs::last_write_time(path);
    SpreadsheetApplication application(office);
    ReadAddressColumn(application, path);
    EXPECT_EQ(fs::last_write_time(path), written);
    // LibreOffice keeps a lock file of this name beside a document while it is open, so its
    // absence shows that the workbook was closed.
    EXPECT_FALSE(fs::exists(folder + ".~lock.list.xlsx#"));
    // The application is free for the next send.
    EXPECT_EQ(ReadAddressColumn(application, path), std::vector<std::string>{"a@example.ru"});
}

TEST_F(AddressWorkbook, MissingWorkbookIsAnErrorNamingIt) {
    SpreadsheetApplication application(office);
    try {
        ReadAddressColumn(application, folder + "нет.xls");
        FAIL() << "no error";
    } catch (const EWorkbookError& error) {
        // The message has to hold the full path, Cyrillic name included, so the user can tell
        // which file was meant.
        EXPECT_NE(std::string(error.what()).find(folder + "нет.xls"), std::string::npos)
            << error.what();
    }
}

} // namespace
} // namespace velmorant
