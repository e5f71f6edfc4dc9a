#pragma once

// The workbook a processing run fills: row 1 holds "EMAIL" and the field names, and each
// processed letter adds one row below the unbroken run of filled cells in column 1 (its sender's
// address in column 1, the value of the field named in row 1 in each further column). A row
// below that run which already holds something in those columns is passed over, so no cell of
// the user's is ever written over. All texts are UTF-8.

#include "platform/system/FileIdentity.h"
#include "processing/RulesFile.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmorant {

class CalcOffice;
struct SavedCell;
class SpreadsheetApplication;
class Workbook;
class Worksheet;

// The sheet name made of a subject filter (Windows-1251): each character a sheet name cannot
// hold (: \ / ? * [ ], and an apostrophe at either end) becomes "_", and the name is cut to 31
// characters.
std::string SheetNameFor(const std::string& subjectFilter);

// What a workbook file can hold, by its format: rows and columns of a sheet, characters of a
// cell (counted as the formats count them, in UTF-16 units); 0 for no limit of the format's own.
struct WorkbookLimits {
    int rows;
    int columns;
    std::size_t cellCharacters;
};

// The limits of the format the path's extension names (.xls, .xlsx, .ods; any other as .xlsx).
WorkbookLimits WorkbookLimitsFor(const std::string& path);

// The length of a UTF-8 text in UTF-16 units, as the workbook formats count a cell's characters.
std::size_t CellCharacters(const std::string& utf8);

// A value longer than a cell of the workbook holds. Nothing of the row was written; the letter
// is to be left where it is, as cutting the value would lose the end of it.
class ValueTooLongError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The workbook file was changed, replaced or opened by another program after the run read it.
class WorkbookChangedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What WorkbookChangedError says of the workbook at the path.
std::string WorkbookChangedMessage(const std::string& path);

class ResultWorkbook {
public:
    virtual ~ResultWorkbook() = default;

    // Starts in the background what Open needs, so that Open waits less; returns at once.
    virtual void StartOffice() {}

    // Opens the workbook at path, creating it when no file exists there; a workbook whose row 1
    // is empty gets the header row, the sender cell and the sheet name first. Returns the field
    // names as row 1 holds them from column 2 on, one for each field of the rules.
    virtual std::vector<std::string> Open(const std::string& path,
                                          const ProcessingRules& rules) = 0;
    // Writes the next row: the address in column 1, and in column 2 + k the value k where
    // there is one; a column without a value is left as it is. Throws ValueTooLongError, before
    // writing anything, when a value does not fit in a cell, and a std::runtime_error telling the
    // user what to do when the sheet has no row left that its file format can hold.
    virtual void WriteRow(const std::string& address,
                          const std::vector<std::optional<std::string>>& values) = 0;
    // Writes the workbook to its path, replacing the file whole, and closes it. The file written
    // is opened again first and must hold every cell written since Open; the file at the path
    // must still be the one Open read (WorkbookChangedError otherwise: the user's edits are never
    // written over); then beforeReplace, when given, is called with the written file's path
    // just before it replaces the old one. Any of these failing leaves the old file as it was
    // and throws.
    virtual void
    Save(const std::function<void(const std::string& written)>& beforeReplace = nullptr) = 0;
    // Closes the workbook without saving; the file stays as it was. Never throws.
    virtual void Discard() noexcept = 0;
};

// The workbook through the spreadsheet application. Rows are kept and written in batches (up to
// kRowBatch rows, and before the save): adjacent rows with values in the same columns take one
// array call for each run of adjacent columns (one in all when every field has a value). The
// filled rows are counted with column calls, and the header row is read once. Nothing reaches
// the file before the save, so a batch not yet written is lost with the run only when the run
// ends early, and then no letter is deleted.
// A workbook file that does not exist yet, opened while the office is still starting, needs
// nothing of the office until its rows are written: its rows are kept (up to kDeferredRows)
// until the office is up, so the letters are read meanwhile, and the file is made then.
class SpreadsheetResultWorkbook : public ResultWorkbook {
public:
    // On the caller's office (which must outlive this object).
    explicit SpreadsheetResultWorkbook(CalcOffice& office);
    ~SpreadsheetResultWorkbook() override;

    void StartOffice() override;
    std::vector<std::string> Open(const std::string& path, const ProcessingRules& rules) override;
    void WriteRow(const std::string& address,
                  const std::vector<std::optional<std::string>>& values) override;
    void
    Save(const std::function<void(const std::string& written)>& beforeReplace = nullptr) override;
    void Discard() noexcept override;

    // The row the next WriteRow fills.
    int NextRow() const { return nextRow_; }

    static constexpr std::size_t kRowBatch = 256;
    static constexpr std::size_t kDeferredRows = 65536;

private:
    struct KeptRow {
        int row;
        std::string address;
        std::vector<std::optional<std::string>> values;
    };
    // Writes the kept rows into the sheet.
    void WriteKeptRows();
    // Throws when the rules' fields and the address do not fit in the sheet's columns.
    void CheckWidth() const;
    [[noreturn]] void ThrowSheetFull() const;
    // Open with the office: the file made when it does not exist, the header read or set up.
    std::vector<std::string> OpenNow(const std::string& path, const ProcessingRules& rules);
    // The deferred new workbook made in the office, its kept rows still to be written.
    void MakeDeferredWorkbook();
    std::unique_ptr<SpreadsheetApplication> NewApplication();
    // Whether the row's cells in the address and field columns are all blank.
    bool RowIsFree(Worksheet& sheet, int row);

    CalcOffice& office_;
    std::unique_ptr<SpreadsheetApplication> excel_;
    std::unique_ptr<Workbook> workbook_;
    std::string path_;
    WorkbookLimits limits_{};
    std::vector<std::string> names_; // the field columns' names, for messages
    // Every cell written since Open, which the saved file must hold.
    std::vector<SavedCell> written_;
    // The file as Open read it: the save replaces only that one.
    std::optional<FileIdentity> opened_;
    int nextRow_ = 0;
    int width_ = 1;       // the address and field columns
    int reusableRow_ = 0; // the new workbook's sender cell, which the first row replaces
    // Rows from aheadStart_ on, read ahead in one call.
    int aheadStart_ = 0;
    std::vector<std::vector<std::string>> ahead_;
    std::vector<KeptRow> kept_;
    // A new workbook not made yet (see above), and the rules it is to be made by.
    bool deferred_ = false;
    ProcessingRules rules_;
};

} // namespace velmorant
