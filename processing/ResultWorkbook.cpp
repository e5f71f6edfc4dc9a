#include "processing/ResultWorkbook.h"

#include "platform/system/TextFile.h"
#include "platform/workbook/CalcUno.h"
#include "platform/workbook/SpreadsheetApplication.h"
#include "text/Trim.h"
#include "text/Windows1251Utf8.h"

#include <algorithm>

namespace velmorant {

namespace {

constexpr std::size_t kMaxSheetNameLength = 31;
// How far row 1 is looked at to tell whether it is empty: every column an .xls sheet has.
constexpr int kHeaderScanColumns = 256;
// Rows below the column's run are read this many at a time to find free ones.
constexpr int kLookAheadRows = 256;
// The office's sheet height.
constexpr int kMaxRows = 1048576;

bool Blank(const std::string& text) {
    return TrimView(text).empty();
}

} // namespace

std::string SheetNameFor(const std::string& subjectFilter) {
    // One byte is one character in Windows-1251, so the cut counts bytes.
    std::string name = subjectFilter.substr(0, std::min(subjectFilter.size(), kMaxSheetNameLength));
    for (char& c : name) {
        if (std::string_view(":\\/?*[]").find(c) != std::string_view::npos) {
            c = '_';
        }
    }
    // The office also refuses an apostrophe at either end.
    if (!name.empty() && name.front() == '\'') {
        name.front() = '_';
    }
    if (!name.empty() && name.back() == '\'') {
        name.back() = '_';
    }
    return Windows1251ToUtf8(name);
}

SpreadsheetResultWorkbook::SpreadsheetResultWorkbook() = default;

SpreadsheetResultWorkbook::SpreadsheetResultWorkbook(CalcOffice& office) : office_(&office) {}

SpreadsheetResultWorkbook::~SpreadsheetResultWorkbook() {
    Discard();
}

std::unique_ptr<SpreadsheetApplication> SpreadsheetResultWorkbook::NewApplication() {
    return office_ != nullptr ? std::make_unique<SpreadsheetApplication>(*office_)
                              : std::make_unique<SpreadsheetApplication>();
}

std::vector<std::string> SpreadsheetResultWorkbook::Open(const std::string& path,
                                                         const ProcessingRules& rules) {
    Discard();
    path_ = path;
    if (!FileExists(path)) {
        // The new workbook is stored at once, so a folder that cannot take it stops the run
        // before any letter is read.
        std::unique_ptr<SpreadsheetApplication> blank = NewApplication();
        blank->Workbooks().Add();
        blank->save(path);
        blank->Workbooks().Close();
        blank->Quit();
    }
    excel_ = NewApplication();
    workbook_ = std::make_unique<Workbook>(excel_->Workbooks().Add(path));
    excel_->WorkSheets(1).Activate();
    Worksheet sheet = excel_->ActiveSheet();

    const int fieldCount = static_cast<int>(rules.fields.size());
    width_ = 1 + fieldCount;
    ahead_.clear();
    aheadStart_ = 0;
    reusableRow_ = 0;
    const std::vector<std::string> header =
        sheet.GetRows(1, 1, 1, std::max(kHeaderScanColumns, 1 + fieldCount)).front();
    std::vector<std::string> names(header.begin() + 1, header.begin() + 1 + fieldCount);

    if (!Blank(header.front())) {
        nextRow_ = 1 + static_cast<int>(sheet.ColumnRun(1, 1).size());
    } else if (!std::all_of(header.begin(), header.end(), Blank)) {
        // Field names without "EMAIL": row 1 is the header all the same and is never written.
        nextRow_ = 2 + static_cast<int>(sheet.ColumnRun(1, 2).size());
    } else {
        // A workbook never processed (a new one, or the empty one the rules form makes) is set
        // up first; otherwise no field would ever be found and the letters' data would be lost.
        std::vector<std::string> headerRow{"EMAIL"};
        names.clear();
        for (const std::string& field : rules.fields) {
            names.push_back(Windows1251ToUtf8(field));
            headerRow.push_back(names.back());
        }
        sheet.PutRows(1, 1, {headerRow});
        nextRow_ = 2;
        if (RowIsFree(sheet, 2)) {
            // The sender cell, which the first processed letter's address replaces.
            if (!rules.sender.empty()) {
                sheet.cells(2, 1, Windows1251ToUtf8(rules.sender));
            }
            reusableRow_ = 2;
        }
        const std::string sheetName = SheetNameFor(rules.subject);
        if (!sheetName.empty() && sheet.Name() != sheetName) {
            sheet.Name(sheetName);
        }
    }
    return names;
}

void SpreadsheetResultWorkbook::WriteRow(const std::string& address,
                                         const std::vector<std::optional<std::string>>& values) {
    Worksheet sheet = excel_->ActiveSheet();
    // A row that holds anything below a gap in column 1 is the user's: it is passed over, never
    // written into.
    while (nextRow_ != reusableRow_ && !RowIsFree(sheet, nextRow_)) {
        ++nextRow_;
    }
    // Cells without a value keep what they hold, so the row goes out in runs of adjacent
    // cells that have one; column 1 always has the address.
    std::vector<std::string> run{address};
    int runStart = 1;
    for (std::size_t k = 0; k <= values.size(); ++k) {
        const int column = 2 + static_cast<int>(k);
        if (k < values.size() && values[k]) {
            if (run.empty()) {
                runStart = column;
            }
            run.push_back(*values[k]);
        } else if (!run.empty()) {
            sheet.PutRows(nextRow_, runStart, {run});
            run.clear();
        }
    }
    ++nextRow_;
}

bool SpreadsheetResultWorkbook::RowIsFree(Worksheet& sheet, int row) {
    if (row < aheadStart_ || row >= aheadStart_ + static_cast<int>(ahead_.size())) {
        aheadStart_ = row;
        ahead_ = sheet.GetRows(row, 1, std::min(kLookAheadRows, kMaxRows - row + 1), width_);
    }
    const std::vector<std::string>& cells = ahead_[static_cast<std::size_t>(row - aheadStart_)];
    return std::all_of(cells.begin(), cells.end(), Blank);
}

void SpreadsheetResultWorkbook::Save() {
    workbook_->close(true, path_);
    workbook_.reset();
    excel_->Quit();
    excel_.reset();
}

void SpreadsheetResultWorkbook::Discard() noexcept {
    if (excel_ == nullptr) {
        return;
    }
    try {
        workbook_.reset();
        excel_->Quit();
    } catch (const std::exception&) {
        // The office may be gone with the document; nothing of the file has been touched.
    }
    excel_.reset();
}

} // namespace velmorant
