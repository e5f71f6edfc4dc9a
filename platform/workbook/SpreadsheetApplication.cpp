/*
 * Presents LibreOffice documents as an application with workbooks and worksheets, one workbook
 * being active at a time. A document that is made or loaded through the office is handed to Adopt,
 * which lists it in the shared ApplicationState and makes it active. Workbook and Worksheet
 * handles share that state and their OpenWorkbook record, so a handle can outlive the closing of
 * its workbook; DocumentOf then throws. Sheets, rows and columns are counted from 1. Saves go
 * through SaveWorkbookAs, and Workbook::close can have the written file checked on the way.
 */
#include "platform/workbook/SpreadsheetApplication.h"

#include "platform/workbook/CalcDocument.h"
#include "platform/workbook/CalcOffice.h"
#include "platform/workbook/WorkbookSave.h"

#include <algorithm>

namespace velmorant {

namespace workbook_detail {

struct OpenWorkbook {
    std::unique_ptr<CalcDocument> document;
    // Set by Worksheet::Activate alone, so a loaded workbook starts at sheet 1 here. ActiveSheet
    // and the cell check in Workbook::close rely on it.
    int activeSheet = 1;
};

struct ApplicationState {
    // Held by reference: the office must outlive the application and every handle still in use.
    CalcOffice& office;
    // Kept in the order of opening; Forget takes the last entry as the most recently opened.
    std::vector<std::shared_ptr<OpenWorkbook>> workbooks;
    std::shared_ptr<OpenWorkbook> active;

    // Drops a closed workbook; the most recently opened of the others becomes active.
    void Forget(const std::shared_ptr<OpenWorkbook>& workbook) {
        workbooks.erase(std::remove(workbooks.begin(), workbooks.end(), workbook), workbooks.end());
        // Closing a workbook that is not active leaves the active one alone. With A, B and C
        // opened in turn and a sheet of A activated, closing A makes C active.
        if (active == workbook) {
            active = workbooks.empty() ? nullptr : workbooks.back();
        }
    }
};

} // namespace workbook_detail

using workbook_detail::ApplicationState;
using workbook_detail::OpenWorkbook;

namespace {

// Calc's sheet height; a column run stops there at the latest.
constexpr int kMaxRows = 1048576;
const char* const kFirstSheetName = "Лист1";
constexpr int kMaxSheetNameLength = 31;

// True for empty text too. The cast matters: where char is signed, the bytes of Cyrillic UTF-8
// text are negative and would pass as blank.
bool BlankAfterTrim(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

void CheckCell(int row, int column) {
    if (row < 1 || column < 1) {
        throw EWorkbookError("Нет ячейки (" + std::to_string(row) + ", " + std::to_string(column) +
                             "): строки и столбцы считаются с 1.");
    }
}

// Opens the written file again and checks that the sheet holds the cells: the office may drop
// what its format cannot take with nothing but a warning, and such a file must not replace the
// old one.
void CheckSavedCells(CalcOffice& office, const std::string& written, int sheet,
                     const std::vector<SavedCell>& cells) {
    const std::unique_ptr<CalcDocument> copy =
        office.LoadDocument(written, CalcOffice::OpenMode::ReadOnly);
    if (sheet > copy->SheetCount()) {
        throw EWorkbookError("в записанном файле нет листа номер " + std::to_string(sheet) + ".");
    }
    // Needs at least one cell, since the iterators are dereferenced; Workbook::close skips the
    // check for an empty list. Rows and columns are searched separately to get the rectangle
    // around all cells, read in one call. Cells (5, 2) and (9, 1) give top 5, left column 1 and a
    // block of 5 rows by 2 columns, with cell (5, 2) at block[0][1].
    auto [first, last] =
        std::minmax_element(cells.begin(), cells.end(),
                            [](const SavedCell& a, const SavedCell& b) { return a.row < b.row; });
    auto [left, right] =
        std::minmax_element(cells.begin(), cells.end(), [](const SavedCell& a, const SavedCell& b) {
            return a.column < b.column;
        });
    const int top = first->row;
    const int leftColumn = left->column;
    const std::vector<std::vector<std::string>> block = copy->ReadBlock(
        sheet, top, leftColumn, last->row - top + 1, right->column - leftColumn + 1);
    for (const SavedCell& cell : cells) {
        const std::string& found = block.at(static_cast<std::size_t>(cell.row - top))
                                       .at(static_cast<std::size_t>(cell.column - leftColumn));
        // The comparison is exact, so the caller must give each text just as ReadBlock returns it
        // from the reopened file.
        if (found != cell.text) {
            throw EWorkbookError("LibreOffice записал файл не полностью: в строке " +
                                 std::to_string(cell.row) + ", столбце " +
                                 std::to_string(cell.column) +
                                 " нет того, что было записано. Старый файл оставлен как был.");
        }
    }
    copy->Close();
}

// The common gate to a document: handles keep the record alive after closing, so the closed state
// has to be tested at each use.
CalcDocument& DocumentOf(const std::shared_ptr<OpenWorkbook>& workbook) {
    if (workbook == nullptr || workbook->document == nullptr || workbook->document->Closed()) {
        throw EWorkbookError("Рабочая книга уже закрыта.");
    }
    return *workbook->document;
}

} // namespace

// Worksheet

Worksheet::Worksheet(std::shared_ptr<ApplicationState> application,
                     std::shared_ptr<OpenWorkbook> workbook, int number)
    : application_(std::move(application)), workbook_(std::move(workbook)), number_(number) {}

CalcDocument& Worksheet::Document() {
    return DocumentOf(workbook_);
}

void Worksheet::Activate() {
    // Goes first because it throws for a closed workbook, before the shared state could be pointed
    // at one.
    Document().ShowSheet(number_);
    workbook_->activeSheet = number_;
    application_->active = workbook_;
}

std::string Worksheet::Name() {
    return Document().SheetName(number_);
}

int Worksheet::RowLimit() {
    return Document().Size(number_).rows;
}

int Worksheet::ColumnLimit() {
    return Document().Size(number_).columns;
}

void Worksheet::Name(const std::string& newName) {
    // Calc takes longer names, but Excel refuses a workbook whose sheet name is longer.
    const auto characters = std::count_if(newName.begin(), newName.end(), [](char c) {
        // Counts characters, not bytes, by skipping UTF-8 continuation bytes (10xxxxxx): "Лист1"
        // is 9 bytes but 5 characters.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
    if (characters > kMaxSheetNameLength) {
        throw EWorkbookError("Нельзя дать листу имя «" + newName + "»: в имени листа не больше " +
                             std::to_string(kMaxSheetNameLength) + " знака.");
    }
    Document().RenameSheet(number_, newName);
}

std::string Worksheet::cells(int row, int column) {
    CheckCell(row, column);
    return Document().CellText(number_, row, column);
}

void Worksheet::cells(int row, int column, const std::string& text) {
    CheckCell(row, column);
    Document().SetCellText(number_, row, column, text);
}

std::vector<std::vector<std::string>> Worksheet::GetRows(int row, int column, int rowCount,
                                                         int columnCount) {
    CheckCell(row, column);
    return Document().ReadBlock(number_, row, column, rowCount, columnCount);
}

void Worksheet::PutRows(int row, int column, const std::vector<std::vector<std::string>>& rows) {
    CheckCell(row, column);
    Document().WriteBlock(number_, row, column, rows);
}

// Collects the cells from firstRow down to the first blank one, which is left out along with
// everything below it. A first row beyond the sheet's height gives an empty run.
std::vector<std::string> Worksheet::ColumnRun(int column, int firstRow) {
    CheckCell(firstRow, column);
    std::vector<std::string> run;
    int chunk = 256;
    // Short columns cost one small read, long ones few large reads. The row advances by the chunk
    // just read before the chunk doubles, so from row 1 the reads cover 1–256, 257–768, 769–1792;
    // swapping the two steps would skip rows.
    for (int row = firstRow; row <= kMaxRows; row += chunk, chunk = std::min(chunk * 2, 8192)) {
        // Trims the last read to the sheet's end: at row 1048576 just 1 row is left.
        const int count = std::min(chunk, kMaxRows - row + 1);
        for (std::vector<std::string>& cells :
             Document().ReadBlock(number_, row, column, count, 1)) {
            if (BlankAfterTrim(cells.front())) {
                return run;
            }
            run.push_back(std::move(cells.front()));
        }
    }
    return run;
}

// Workbook

Workbook::Workbook(std::shared_ptr<ApplicationState> application,
                   std::shared_ptr<OpenWorkbook> workbook)
    : application_(std::move(application)), workbook_(std::move(workbook)) {}

void Workbook::close(bool save, const std::string& path, const std::vector<SavedCell>& mustHold,
                     const std::function<void(const std::string& written)>& beforeReplace) {
    CalcDocument& document = DocumentOf(workbook_);
    if (save) {
        // The cells in mustHold are looked for on this sheet alone, so the sheet they were written
        // to must be the one last activated.
        const int sheet = workbook_->activeSheet;
        SaveWorkbookAs(document, path, [&](const std::string& written) {
            if (!mustHold.empty()) {
                CheckSavedCells(application_->office, written, sheet, mustHold);
            }
            // Runs after the cell check has passed, so the callback does not see a file that
            // failed it.
            if (beforeReplace) {
                beforeReplace(written);
            }
        });
    }
    // Reached only when the save did not throw; after a failed save the workbook stays listed and
    // open, and the call can be repeated. Forgetting comes before closing so that an error from
    // Close leaves no closing workbook in the list. The document reference stays valid, as
    // workbook_ still owns the record.
    application_->Forget(workbook_);
    document.Close();
}

// SpreadsheetApplication

Workbook SpreadsheetApplication::WorkbookCollection::Add() {
    std::unique_ptr<CalcDocument> document = application_.state_->office.NewDocument();
    // A new document's first sheet is named in LibreOffice's language; ours is always Лист1.
    document->RenameSheet(1, kFirstSheetName);
    return application_.Adopt(std::move(document));
}

// Differs from Open in the load mode alone; either way the workbook becomes the active one.
Workbook SpreadsheetApplication::WorkbookCollection::Add(const std::string& path) {
    return application_.Adopt(
        application_.state_->office.LoadDocument(path, CalcOffice::OpenMode::AsTemplate));
}

Workbook SpreadsheetApplication::WorkbookCollection::Open(const std::string& path) {
    return application_.Adopt(
        application_.state_->office.LoadDocument(path, CalcOffice::OpenMode::ReadOnly));
}

void SpreadsheetApplication::WorkbookCollection::Close() {
    ApplicationState& state = *application_.state_;
    // The list is taken over and the state emptied before the first document is closed, so the
    // application holds no workbooks even when this method throws.
    std::vector<std::shared_ptr<OpenWorkbook>> workbooks = std::move(state.workbooks);
    state.workbooks.clear();
    state.active.reset();
    std::string firstError;
    for (const std::shared_ptr<OpenWorkbook>& workbook : workbooks) {
        try {
            // An EWorkbookError from one document does not keep the rest from being closed; the
            // first message is thrown once the loop is done.
            workbook->document->Close();
        } catch (const EWorkbookError& error) {
            if (firstError.empty()) {
                firstError = error.what();
            }
        }
    }
    if (!firstError.empty()) {
        throw EWorkbookError(firstError);
    }
}

SpreadsheetApplication::SpreadsheetApplication(CalcOffice& office)
    : state_(std::make_shared<ApplicationState>(ApplicationState{office, {}, nullptr})),
      workbooks_(*this) {}

SpreadsheetApplication::~SpreadsheetApplication() {
    try {
        workbooks_.Close();
    } catch (const EWorkbookError&) {
        // The documents are closed as far as the office lets us; a destructor cannot report.
    }
}

// Takes ownership of the document. Appending at the end keeps the opening order that Forget
// depends on.
Workbook SpreadsheetApplication::Adopt(std::unique_ptr<CalcDocument> document) {
    auto workbook = std::make_shared<OpenWorkbook>();
    workbook->document = std::move(document);
    state_->workbooks.push_back(workbook);
    state_->active = workbook;
    return Workbook(state_, workbook);
}

std::shared_ptr<OpenWorkbook> SpreadsheetApplication::ActiveWorkbook() {
    if (state_->active == nullptr) {
        throw EWorkbookError("Нет открытой рабочей книги.");
    }
    return state_->active;
}

// The workbook stays open and active, and the written file gets no cell check here, unlike in
// Workbook::close.
void SpreadsheetApplication::save(const std::string& path) {
    SaveWorkbookAs(DocumentOf(ActiveWorkbook()), path);
}

// Closes the documents only; the office itself is not ended, and workbooks can be opened again
// afterwards.
void SpreadsheetApplication::Quit() {
    workbooks_.Close();
}

Worksheet SpreadsheetApplication::WorkSheets(int number) {
    std::shared_ptr<OpenWorkbook> workbook = ActiveWorkbook();
    if (number < 1 || number > DocumentOf(workbook).SheetCount()) {
        throw EWorkbookError("В рабочей книге нет листа номер " + std::to_string(number) + ".");
    }
    // The handle is bound to this workbook and number, so activating another workbook later does
    // not redirect it.
    return Worksheet(state_, workbook, number);
}

Worksheet SpreadsheetApplication::Sheets(const std::string& name) {
    std::shared_ptr<OpenWorkbook> workbook = ActiveWorkbook();
    const int number = DocumentOf(workbook).FindSheet(name);
    // Sheets count from 1, which leaves 0 free to mean that no sheet has the name.
    if (number == 0) {
        throw EWorkbookError("В рабочей книге нет листа «" + name + "».");
    }
    return Worksheet(state_, workbook, number);
}

Worksheet SpreadsheetApplication::ActiveSheet() {
    std::shared_ptr<OpenWorkbook> workbook = ActiveWorkbook();
    return Worksheet(state_, workbook, workbook->activeSheet);
}

} // namespace velmorant
