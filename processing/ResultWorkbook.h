#pragma once

// The workbook a processing run fills: row 1 holds "EMAIL" and the field names, and each
// processed letter adds one row below the unbroken run of filled cells in column 1 (its sender's
// address in column 1, the value of the field named in row 1 in each further column). A row
// below that run which already holds something in those columns is passed over, so no cell of
// the user's is ever written over. All texts are UTF-8.

#include "processing/RulesFile.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmorant {

class CalcOffice;
class SpreadsheetApplication;
class Workbook;
class Worksheet;

// The sheet name made of a subject filter (Windows-1251): each character a sheet name cannot
// hold (: \ / ? * [ ], and an apostrophe at either end) becomes "_", and the name is cut to 31
// characters.
std::string SheetNameFor(const std::string& subjectFilter);

class ResultWorkbook {
public:
    virtual ~ResultWorkbook() = default;

    // Opens the workbook at path, creating it when no file exists there; a workbook whose row 1
    // is empty gets the header row, the sender cell and the sheet name first. Returns the field
    // names as row 1 holds them from column 2 on, one for each field of the rules.
    virtual std::vector<std::string> Open(const std::string& path,
                                          const ProcessingRules& rules) = 0;
    // Writes the next row: the address in column 1, and in column 2 + k the value k where
    // there is one; a column without a value is left as it is.
    virtual void WriteRow(const std::string& address,
                          const std::vector<std::optional<std::string>>& values) = 0;
    // Writes the workbook to its path, replacing the file whole, and closes it.
    virtual void Save() = 0;
    // Closes the workbook without saving; the file stays as it was. Never throws.
    virtual void Discard() noexcept = 0;
};

// The workbook through the spreadsheet application. Every row takes as few array calls as its
// values allow (one when every field has a value), the filled rows are counted with column
// calls, and the header row is read once.
class SpreadsheetResultWorkbook : public ResultWorkbook {
public:
    SpreadsheetResultWorkbook();
    // Uses another office (which must outlive this object).
    explicit SpreadsheetResultWorkbook(CalcOffice& office);
    ~SpreadsheetResultWorkbook() override;

    std::vector<std::string> Open(const std::string& path, const ProcessingRules& rules) override;
    void WriteRow(const std::string& address,
                  const std::vector<std::optional<std::string>>& values) override;
    void Save() override;
    void Discard() noexcept override;

    // The row the next WriteRow fills.
    int NextRow() const { return nextRow_; }

private:
    std::unique_ptr<SpreadsheetApplication> NewApplication();
    // Whether the row's cells in the address and field columns are all blank.
    bool RowIsFree(Worksheet& sheet, int row);

    CalcOffice* office_ = nullptr;
    std::unique_ptr<SpreadsheetApplication> excel_;
    std::unique_ptr<Workbook> workbook_;
    std::string path_;
    int nextRow_ = 0;
    int width_ = 1;       // the address and field columns
    int reusableRow_ = 0; // the new workbook's sender cell, which the first row replaces
    // Rows from aheadStart_ on, read ahead in one call.
    int aheadStart_ = 0;
    std::vector<std::vector<std::string>> ahead_;
};

} // namespace velmorant
