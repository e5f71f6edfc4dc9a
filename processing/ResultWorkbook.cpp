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
        if (Blank(sheet.cells(2, 1))) {
            // The sender cell, which the first processed letter's address replaces.
            if (!rules.sender.empty()) {
                sheet.cells(2, 1, Windows1251ToUtf8(rules.sender));
            }
            nextRow_ = 2;
        } else {
            nextRow_ = 2 + static_cast<int>(sheet.ColumnRun(1, 2).size());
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
