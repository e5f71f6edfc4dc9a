// The workbook a processing run fills, against a real LibreOffice; the files are checked with
// readers independent of it.

#include "processing/ResultWorkbook.h"

#include "platform/workbook/CalcOffice.h"
#include "platform/workbook/SpreadsheetApplication.h"
#include "processing/RulesWorkbook.h"
#include "tests/platform/workbook/CasesOffice.h"
#include "tests/platform/workbook/WorkbookTestSupport.h"
#include "tests/support/TestFiles.h"

#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <unistd.h>

namespace velmorant {
namespace {

using test::Inspect;
using test::Inspection;
using test::OfficeOfTheCases;
using test::ReadBytes;
using test::TestFolder;
using Cells = std::map<Inspection::Position, std::pair<std::string, std::string>>;

// Windows-1251 as the rules file holds it.
const std::string kCity = "\xc3\xee\xf0\xee\xe4:";       // "Город:"
const std::string kName = "\xc8\xec\xff";                // "Имя"
const std::string kRequest = "\xc7\xe0\xff\xe2\xea\xe0"; // "Заявка"

// Three fields stand behind the columns the cases expect: field number k, counted from 0, belongs
// to column 2 + k, after the senders in column 1. The subject holds a colon on purpose, since a
// new sheet is named after it. An empty sender stands for rules that name none.
ProcessingRules Rules(std::string sender = "boss@velmorant.test") {
    ProcessingRules rules;
    rules.subject = kRequest + ": \xf1\xe0\xe9\xf2"; // "Заявка: сайт"
    rules.sender = std::move(sender);
    rules.fields = {kCity, kName, "Tel"};
    return rules;
}

// Builds the whole cell map a file should hold. Positions are sheet, row and column, counted from
// 1, and a cell missing from the list is expected to be missing from the file.
Cells Text(std::initializer_list<std::pair<Inspection::Position, std::string>> cells) {
    Cells expected;
    for (const auto& [position, value] : cells) {
        // The same "s" goes with each value, so the comparison covers a cell's kind as well as its
        // text: "=1+1" has to come back as a string cell.
        expected[position] = {"s", value};
    }
    return expected;
}

// A workbook file made through the component, with the given texts on its first sheet.
void MakeWorkbook(CalcOffice& office, const std::string& path,
                  std::initializer_list<std::pair<std::pair<int, int>, std::string>> cells) {
    // The application is saved and quit before the function returns, so a case that then opens the
    // same path meets a finished file.
    SpreadsheetApplication excel(office);
    excel.Workbooks().Add();
    // These positions are row and column alone; the sheet number that Inspection puts first is
    // left out, because the texts go to the active sheet.
    for (const auto& [position, text] : cells) {
        excel.ActiveSheet().cells(position.first, position.second, text);
    }
    excel.save(path);
    excel.Quit();
}

// Open hands the header names back in UTF-8, although the rules hold them as Windows-1251 bytes.
// The file is inspected after Save, so the cells compared are those on disk.
TEST(ResultWorkbook, NewWorkbookGetsHeaderSenderCellAndSheetNameThenRowsBelow) {
    CalcOffice& office = OfficeOfTheCases();
    for (const std::string extension : {".xls", ".xlsx"}) {
        SCOPED_TRACE(extension);
        TestFolder folder{"Рабочие книги #1"};
        const std::string path = folder.File("Заявки" + extension);
        SpreadsheetResultWorkbook workbook(office);
        EXPECT_EQ(workbook.Open(path, Rules()), (std::vector<std::string>{"Город:", "Имя", "Tel"}));
        // One row for three rules at once: the leading blank of a value is kept, a missing value
        // leaves its cell out, and text that looks like a formula stays text.
        workbook.WriteRow("first@velmorant.test", {" Москва", std::nullopt, "=1+1"});
        // A letter with no values still takes a row, holding its sender alone; the next letter
        // goes to row 4, not over row 3.
        workbook.WriteRow("second@velmorant.test", {std::nullopt, std::nullopt, std::nullopt});
        // An empty string leaves no cell, just like a missing value: the expected map has nothing
        // at row 4, column 4.
        workbook.WriteRow("third@velmorant.test", {std::nullopt, "Пётр", ""});
        workbook.Save();

        const Inspection saved = Inspect(path);
        // The subject is "Заявка: сайт"; its colon appears in the sheet's name as an underscore, a
        // colon not being allowed in an Excel sheet name.
        EXPECT_EQ(saved.sheets, std::vector<std::string>{"Заявка_ сайт"});
        EXPECT_EQ(saved.cells, Text({{{1, 1, 1}, "EMAIL"},
                                     {{1, 1, 2}, "Город:"},
                                     {{1, 1, 3}, "Имя"},
                                     {{1, 1, 4}, "Tel"},
                                     {{1, 2, 1}, "first@velmorant.test"},
                                     {{1, 2, 2}, " Москва"},
                                     {{1, 2, 4}, "=1+1"},
                                     {{1, 3, 1}, "second@velmorant.test"},
                                     {{1, 4, 1}, "third@velmorant.test"},
                                     {{1, 4, 3}, "Пётр"}}));
    }
}

// Counterpart of the case above: with no row to take its place, the rules' sender stays in row 2,
// column 1 after the save.
TEST(ResultWorkbook, NoRowsLeaveTheSenderCellInTheNewWorkbook) {
    CalcOffice& office = OfficeOfTheCases();
    TestFolder folder{"Рабочие книги #1"};
    const std::string path = folder.File("w.xlsx");
    SpreadsheetResultWorkbook workbook(office);
    workbook.Open(path, Rules());
    workbook.Save();
    EXPECT_EQ(Inspect(path).cells.at({1, 2, 1}),
              (std::pair<std::string, std::string>{"s", "boss@velmorant.test"}));
}

// The file exists before Open, yet it has no header to respect, so it gets the header and the
// sheet name a new workbook would get. An existing file with a header is treated differently, as
// the next case shows.
TEST(ResultWorkbook, EmptyWorkbookOfTheRulesFormIsSetUpAsANewOne) {
    CalcOffice& office = OfficeOfTheCases();
    TestFolder folder{"Рабочие книги #1"};
    const std::string folderPath = folder.Path();
    // An ASSERT, because the rest of the case works on the file this call makes; the returned name
    // shows that ".xls" was added to "orders".
    ASSERT_EQ(EnsureRulesWorkbook(office, folderPath, "orders"), "orders.xls");
    SpreadsheetResultWorkbook workbook(office);
    // An empty sender in the rules does not hinder the set-up, and the first letter's row is still
    // row 2.
    EXPECT_EQ(workbook.Open(folderPath + "orders.xls", Rules("")),
              (std::vector<std::string>{"Город:", "Имя", "Tel"}));
    workbook.WriteRow("first@velmorant.test", {" Москва", "Иван", "1"});
    workbook.Save();

    const Inspection saved = Inspect(folderPath + "orders.xls");
    // Saving has to keep the binary .xls format of the file that was found, not just its
    // extension.
    EXPECT_EQ(saved.format, "xls-biff8");
    EXPECT_EQ(saved.sheets, std::vector<std::string>{"Заявка_ сайт"});
    EXPECT_EQ(saved.cells, Text({{{1, 1, 1}, "EMAIL"},
                                 {{1, 1, 2}, "Город:"},
                                 {{1, 1, 3}, "Имя"},
                                 {{1, 1, 4}, "Tel"},
                                 {{1, 2, 1}, "first@velmorant.test"},
                                 {{1, 2, 2}, " Москва"},
                                 {{1, 2, 3}, "Иван"},
                                 {{1, 2, 4}, "1"}}));
}

// In the first case column 1 is filled in rows 1 to 3. Row 4 has a note in column 3, a field
// column, so the new row goes to 5. Row 6 has a note in column 5, while the fields end at column
// 4, so the next row may use 6. In the third case column 1 is free at row 3, and row 4 is taken,
// which gives rows 3 and 5.
TEST(ResultWorkbook, ExistingWorkbookGetsRowsBelowColumnOnesRunNeverOverTheUsersCells) {
    CalcOffice& office = OfficeOfTheCases();
    struct Case {
        const char* what;
        std::initializer_list<std::pair<std::pair<int, int>, std::string>> before;
        int newRow;
        int nextRow;
    } const cases[] = {
        // Row 1's names are used as they stand, not the rules' names. Row 4 holds a note in a
        // field column and is passed over; a note beyond the field columns does not hold a row.
        {"header with EMAIL",
         {{{1, 1}, "EMAIL"},
          {{1, 2}, "Город"},
          {{1, 3}, "Имя "},
          {{2, 1}, "a@x"},
          {{3, 1}, "b@x"},
          {{4, 3}, "заметка"},
          {{6, 5}, "вне полей"}},
         5,
         6},
        {"header without EMAIL is never written over",
         {{{1, 2}, "Город"}, {{1, 3}, "Имя "}, {{2, 1}, "a@x"}, {{4, 3}, "заметка"}},
         3,
         5},
        {"a gap in column 1 is filled, the row below it kept",
         {{{1, 1}, "EMAIL"},
          {{1, 2}, "Город"},
          {{1, 3}, "Имя "},
          {{2, 1}, "a@x"},
          {{4, 1}, "keep@x"}},
         3,
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestFolder folder{"Рабочие книги #1"};
        const std::string path = folder.File("old.xlsx");
        MakeWorkbook(office, path, c.before);
        // Taken from the file as the office saved it, before the component under test opens it.
        // The expected result is this map plus the new cells, so a user's cell that was changed or
        // lost would show.
        const Cells before = Inspect(path).cells;

        SpreadsheetResultWorkbook workbook(office);
        // The names come from row 1 exactly as typed, with the blank after "Имя" and without the
        // colon the rules have. Column 4 has no heading, so the third name is empty, but the field
        // keeps its place.
        EXPECT_EQ(workbook.Open(path, Rules()), (std::vector<std::string>{"Город", "Имя ", ""}));
        // Values are matched to columns by position and not by name: the first goes to column 2,
        // the second to column 3.
        workbook.WriteRow("new@x", {" Москва", std::nullopt, std::nullopt});
        workbook.WriteRow("next@x", {std::nullopt, "Пётр", std::nullopt});
        workbook.Save();

        Cells expected = before;
        // Just the cells that got a value are added. For the "header without EMAIL" case this also
        // means that row 1, column 1 must remain without a cell.
        expected[{1, c.newRow, 1}] = {"s", "new@x"};
        expected[{1, c.newRow, 2}] = {"s", " Москва"};
        expected[{1, c.nextRow, 1}] = {"s", "next@x"};
        expected[{1, c.nextRow, 3}] = {"s", "Пётр"};
        const Inspection saved = Inspect(path);
        EXPECT_EQ(saved.cells, expected);
        // The sheet keeps the name it had; the subject names the sheet only when the workbook is
        // set up as new.
        EXPECT_EQ(saved.sheets, std::vector<std::string>{"Лист1"});
    }
}

// Rows kept and written in batches land where one by one they would: past a batch's end, around
// a user's row, with cells without a value left as they were.
TEST(ResultWorkbook, RowsWrittenInBatchesLandInTheirRows) {
    CalcOffice& office = OfficeOfTheCases();
    TestFolder folder{"Рабочие книги #1"};
    const std::string path = folder.File("many.xlsx");
    // Rows 2 and 4 are taken in column 1, rows 100 and 101 by notes in field columns 3 and 4. The
    // first free row is therefore 3, and the new rows have to flow around 4, 100 and 101.
    MakeWorkbook(office, path,
                 {{{1, 1}, "EMAIL"},
                  {{1, 2}, "Город"},
                  {{1, 3}, "Имя"},
                  {{1, 4}, "Tel"},
                  {{2, 1}, "old@x"},
                  {{4, 1}, "gap@x"},
                  {{100, 3}, "заметка"},
                  {{101, 4}, "ещё"}});
    const Cells before = Inspect(path).cells;
    SpreadsheetResultWorkbook workbook(office);
    workbook.Open(path, Rules());
    Cells expected = before;
    int row = 3;
    // Fifty rows more than one batch, so the rows cannot all be written together and some are left
    // over for Save.
    const int count = static_cast<int>(SpreadsheetResultWorkbook::kRowBatch) + 50;
    for (int index = 0; index < count; ++index) {
        // Rows of three shapes: every field, the middle one missing, the first alone.
        const std::string address = "r" + std::to_string(index) + "@x";
        std::vector<std::optional<std::string>> values{
            "c" + std::to_string(index), "n" + std::to_string(index), "t" + std::to_string(index)};
        // Indexes 120 to 129 form a run of one shape: the middle value is missing and the third is
        // kept. The range is tested first, so index 122, which leaves a remainder of 2, loses its
        // middle value and not its third.
        if (index % 3 == 1 || (index >= 120 && index < 130)) {
            values[1].reset();
        } else if (index % 3 == 2) {
            values[1].reset();
            values[2].reset();
        }
        workbook.WriteRow(address, values);
        // Works out the expected row independently of the component. Index 0 lands in row 3 and
        // index 1 in row 5; index 96 would meet row 100 and move on to 102. It is a loop and not a
        // single test because 100 and 101 follow each other.
        while (row == 4 || row == 100 || row == 101) {
            ++row;
        }
        expected[{1, row, 1}] = {"s", address};
        for (int k = 0; k < 3; ++k) {
            // A missing value adds nothing to the expected map, so a blank cell written in its
            // place by a batch would fail the comparison.
            if (values[static_cast<std::size_t>(k)]) {
                expected[{1, row, 2 + k}] = {"s", *values[static_cast<std::size_t>(k)]};
            }
        }
        ++row;
    }
    // Asked before Save, so the answer has to count the rows still held back as well as those
    // already written.
    EXPECT_EQ(workbook.NextRow(), row);
    workbook.Save();
    EXPECT_EQ(Inspect(path).cells, expected);
}

// Holds an office's start at its first step (the choice of its pipe name) until Release, or
// until the latch goes.
class OfficeStartLatch {
public:
    // Replaces the office's choice of a pipe name with one that waits first. It must be in place
    // before the start is asked for; a start already past that step would not be held.
    explicit OfficeStartLatch(CalcOffice& office) {
        // A shared_future can be copied along with the lambda, which a plain future does not
        // allow, and it can be waited on more than once: after the release, a further start passes
        // straight through.
        const std::shared_future<void> released = release_.get_future().share();
        office.Process().NextPipeName = [released, starts = 0]() mutable {
            released.wait();
            // The process id and a running number keep the names of parallel test processes, and
            // of repeated starts, apart.
            return "velmorant-latched-" + std::to_string(::getpid()) + "-" +
                   std::to_string(++starts);
        };
    }
    // Lets the start go on even when a case ends early. The latch is declared after its office and
    // is therefore destroyed before it, so the office does not go while its start still waits
    // here.
    ~OfficeStartLatch() { Release(); }
    OfficeStartLatch(const OfficeStartLatch&) = delete;
    OfficeStartLatch& operator=(const OfficeStartLatch&) = delete;
    // May be called more than once: the case calls it and the destructor calls it again. Setting a
    // promise's value twice would throw, hence the flag.
    void Release() {
        if (!released_) {
            released_ = true;
            release_.set_value();
        }
    }

private:
    std::promise<void> release_;
    // Used by Release alone; the waiting lambda looks at the future and not at this flag.
    bool released_ = false;
};

// A new workbook opened while its office still starts is made only when the office is up:
// the rows written meanwhile are kept, and land as they would have. A file that appears in the
// meantime is never written over.
TEST(ResultWorkbook, NewWorkbookWaitsForTheOfficeStartingInTheBackground) {
    for (const bool someoneElseMakesTheFile : {false, true}) {
        SCOPED_TRACE(someoneElseMakesTheFile ? "file made meanwhile" : "no file meanwhile");
        TestFolder folder{"Рабочие книги #1"};
        const std::string path = folder.File("new.xlsx");
        // An office of the case's own, not the shared one, because its start is held up here and
        // it is shut down at the end of each round.
        CalcOffice office;
        // The start waits at its first step until the test lets it go on, so the office is
        // surely still starting while the workbook is opened and written.
        OfficeStartLatch latch(office);
        // Comes after the latch, which has to be set before the start reaches the choice of its
        // pipe name.
        office.StartInBackground();
        SpreadsheetResultWorkbook workbook(office);
        // The header names of a new workbook follow from the rules alone, so Open can return them
        // while the office is still held.
        EXPECT_EQ(workbook.Open(path, Rules()), (std::vector<std::string>{"Город:", "Имя", "Tel"}));
        EXPECT_FALSE(std::filesystem::exists(path)) << "made before the office was up";
        // Ten rows more than a batch: a batch becomes full while the office is held, and WriteRow
        // must keep it rather than wait, since the release comes later on this same thread.
        const int count = static_cast<int>(SpreadsheetResultWorkbook::kRowBatch) + 10;
        for (int index = 0; index < count; ++index) {
            workbook.WriteRow("r" + std::to_string(index) + "@x",
                              {"c" + std::to_string(index), std::nullopt, "t"});
        }
        // Row 1 is the header, so count letters take rows 2 to 1 + count and the next free one is
        // 2 + count.
        EXPECT_EQ(workbook.NextRow(), 2 + count);
        EXPECT_FALSE(std::filesystem::exists(path));
        // Has to come before Save: the workbook is made when the office is up, and a thread
        // waiting for that could not release the latch itself.
        latch.Release();
        if (someoneElseMakesTheFile) {
            // Open found no file under this path. Save must notice the one that has appeared
            // since, throw, and leave its bytes untouched.
            test::WriteBytes(path, "theirs");
            EXPECT_THROW(workbook.Save(), std::runtime_error);
            EXPECT_EQ(ReadBytes(path), "theirs");
            workbook.Discard();
        } else {
            workbook.Save();
            const Inspection saved = Inspect(path);
            EXPECT_EQ(saved.sheets, std::vector<std::string>{"Заявка_ сайт"});
            EXPECT_EQ(saved.cells.at({1, 1, 1}).second, "EMAIL");
            EXPECT_EQ(saved.cells.at({1, 2, 1}).second, "r0@x");
            EXPECT_EQ(saved.cells.at({1, 2, 2}).second, "c0");
            EXPECT_EQ(saved.cells.count({1, 2, 3}), 0u);
            // The last letter has index count - 1 and stands in row 1 + count; together with the
            // empty row after it, this shows that no row was lost or doubled where one batch ends.
            EXPECT_EQ(saved.cells.at({1, 1 + count, 1}).second,
                      "r" + std::to_string(count - 1) + "@x");
            EXPECT_EQ(saved.cells.count({1, 2 + count, 1}), 0u);
        }
        office.Shutdown();
    }
}

// The limits are chosen by the file's extension, in either letter case, as "b.XLS" shows; the file
// itself need not exist.
TEST(ResultWorkbook, LimitsFollowTheFormatAndCellsCountUtf16Units) {
    EXPECT_EQ(WorkbookLimitsFor("/a/b.XLS").rows, 65536);
    EXPECT_EQ(WorkbookLimitsFor("/a/b.xls").columns, 256);
    EXPECT_EQ(WorkbookLimitsFor("/a/b.xls").cellCharacters, 32767u);
    EXPECT_EQ(WorkbookLimitsFor("/a/b.xlsx").rows, 1048576);
    EXPECT_EQ(WorkbookLimitsFor("/a/b.xlsx").columns, 16384);
    EXPECT_EQ(WorkbookLimitsFor("/a/b.xlsx").cellCharacters, 32767u);
    // LibreOffice keeps a 40,000-character cell of an .ods whole: the format sets no limit.
    EXPECT_EQ(WorkbookLimitsFor("/a/b.ods").rows, 1048576);
    // Zero means that the format sets no limit, not that a cell takes nothing; code comparing
    // lengths has to treat it apart.
    EXPECT_EQ(WorkbookLimitsFor("/a/b.ods").cellCharacters, 0u);
    EXPECT_EQ(CellCharacters("abc"), 3u);
    // Four characters that take eight bytes in UTF-8: the length in bytes must not be used for the
    // limit.
    EXPECT_EQ(CellCharacters("Ёлка"), 4u);
    EXPECT_EQ(CellCharacters("\xF0\x9F\x98\x80"), 2u); // one character beyond U+FFFF
}

// Repeats a whole string, which the std::string constructor taking a count and a char cannot do
// for a letter like "я" that takes two bytes in UTF-8.
std::string Repeated(const std::string& piece, std::size_t count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (std::size_t index = 0; index < count; ++index) {
        text += piece;
    }
    return text;
}

TEST(ResultWorkbook, ValueLongerThanACellIsRefusedBeforeAnythingOfTheRowIsWritten) {
    CalcOffice& office = OfficeOfTheCases();
    for (const std::string extension : {".xls", ".xlsx", ".ods"}) {
        SCOPED_TRACE(extension);
        TestFolder folder{"Рабочие книги #1"};
        const std::string path = folder.File("w" + extension);
        SpreadsheetResultWorkbook workbook(office);
        workbook.Open(path, Rules());
        // Exactly the limit in characters, but 65,534 bytes in UTF-8, so a check that counted
        // bytes would refuse it. One more character makes 32,768, the length the error message
        // gives.
        const std::string longest = Repeated("я", 32767);
        const std::string tooLong = longest + "!";
        if (extension == ".ods") {
            workbook.WriteRow("a@x", {std::nullopt, tooLong, std::nullopt});
        } else {
            try {
                // The first value fits and the second does not. Were the values checked one at a
                // time while writing, "Тверь" would already be in the sheet when the row is
                // refused.
                workbook.WriteRow("a@x", {"Тверь", tooLong, std::nullopt});
                ADD_FAILURE() << "a value longer than a cell was taken";
            } catch (const ValueTooLongError& error) {
                EXPECT_EQ(std::string(error.what()),
                          "значение поля «Имя» длиной 32 768 знаков не помещается в ячейку "
                          "рабочей книги (в ячейке не больше 32 767 знаков)");
            }
        }
        // The value right at the limit has to be accepted, and after a refusal the workbook must
        // still take further rows.
        workbook.WriteRow("b@x", {"Тверь", longest, std::nullopt});
        workbook.Save();
        // For .ods the case goes no further than showing that the long value is taken and the
        // workbook can be saved.
        if (extension == ".ods") {
            continue;
        }
        const Inspection saved = Inspect(path);
        // The refused row took no cell; the next letter's row is the first below the header.
        EXPECT_EQ(saved.cells.at({1, 2, 1}).second, "b@x");
        EXPECT_EQ(saved.cells.at({1, 2, 3}).second, longest);
        EXPECT_EQ(saved.cells.count({1, 3, 1}), 0u);
    }
}

TEST(ResultWorkbook, FullXlsSheetStopsTheWriteAndSaysWhatToDo) {
    CalcOffice& office = OfficeOfTheCases();
    TestFolder folder{"Рабочие книги #1"};
    const std::string path = folder.File("full.xls");
    {
        // Scoped so that the application is gone before the component opens the same file.
        SpreadsheetApplication excel(office);
        excel.Workbooks().Add();
        // All 65,536 rows an .xls sheet has are filled in column 1, the header included, so no
        // free row is left for a letter.
        std::vector<std::vector<std::string>> rows(65536, std::vector<std::string>{"x@x"});
        rows.front().front() = "EMAIL";
        // Writes the block in one call; cell by cell it would take 65,536 calls to the office.
        excel.ActiveSheet().PutRows(1, 1, rows);
        excel.save(path);
        excel.Quit();
    }
    const std::string before = ReadBytes(path);
    SpreadsheetResultWorkbook workbook(office);
    workbook.Open(path, Rules());
    try {
        workbook.WriteRow("new@x", {"1", "2", "3"});
        ADD_FAILURE() << "a row past the last one of an .xls was taken";
    } catch (const ValueTooLongError&) {
        // ValueTooLongError concerns one letter's value, while a full sheet stops every further
        // letter. A caller has to be able to tell them apart, so this type is caught separately,
        // ahead of the general one.
        ADD_FAILURE() << "a full sheet is no single letter's fault";
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        // The message is checked in parts: which workbook is full, the limit, and the two ways
        // out, a new workbook or the .xlsx format.
        EXPECT_NE(message.find("Рабочая книга " + path + " не вмещает больше"), std::string::npos)
            << message;
        EXPECT_NE(message.find("не больше 65 536 строк"), std::string::npos) << message;
        EXPECT_NE(message.find("новую рабочую книгу"), std::string::npos) << message;
        EXPECT_NE(message.find("в формате .xlsx"), std::string::npos) << message;
    }
    workbook.Discard();
    EXPECT_EQ(ReadBytes(path), before);
}

// Bytes are compared and not cells, so even a save that changed no cell would be noticed.
TEST(ResultWorkbook, DiscardLeavesTheFileAsItWas) {
    CalcOffice& office = OfficeOfTheCases();
    TestFolder folder{"Рабочие книги #1"};
    const std::string path = folder.File("old.xls");
    MakeWorkbook(office, path, {{{1, 1}, "EMAIL"}, {{1, 2}, "Город"}});
    const std::string before = ReadBytes(path);
    {
        // The inner block destroys the workbook object before the checks, so they also cover what
        // its destructor does after Discard.
        SpreadsheetResultWorkbook workbook(office);
        workbook.Open(path, Rules());
        workbook.WriteRow("new@x", {"1", "2", "3"});
        workbook.Discard();
    }
    EXPECT_EQ(ReadBytes(path), before);
    // The folder must hold nothing but the workbook: no temporary or other file may be left beside
    // it.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"old.xls"});
}

} // namespace
} // namespace velmorant
