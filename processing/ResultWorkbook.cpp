#include "processing/ResultWorkbook.h"

#include "platform/system/TextFile.h"
#include "platform/workbook/CalcOffice.h"
#include "platform/workbook/FileInUse.h"
#include "platform/workbook/SpreadsheetApplication.h"
#include "text/AsciiText.h"
#include "text/Trim.h"
#include "text/Windows1251Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace velmorant {

namespace {

constexpr std::size_t kMaxSheetNameLength = 31;
// How far row 1 is looked at to tell whether it is empty: every column an .xls sheet has.
constexpr int kHeaderScanColumns = 256;
// Rows below the column's run are read this many at a time to find free ones.
constexpr int kLookAheadRows = 256;

bool Blank(const std::string& text) {
    return TrimView(text).empty();
}

// 65536 as "65 536", as numbers are written in Russian text.
std::string Grouped(std::size_t number) {
    std::string digits = std::to_string(number);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), " ");
    }
    return digits;
}

std::string ExtensionOf(const std::string& path) {
    return LowerCase(std::filesystem::path(path).extension().string());
}

// What to tell the user when the workbook cannot take what the run would write.
std::string WorkbookFullMessage(const std::string& path, const std::string& what) {
    std::string text = "Рабочая книга " + path + " не вмещает больше: " + what +
                       ". Письма остались на сервере. Укажите в правилах обработки новую "
                       "рабочую книгу";
    if (ExtensionOf(path) == ".xls") {
        text += " или сохраните эту книгу в формате .xlsx (в нём помещается 1 048 576 строк и "
                "16 384 столбца) и укажите её";
    }
    return text + ", затем запустите обработку снова.";
}

} // namespace

std::string WorkbookChangedMessage(const std::string& path) {
    return "Рабочую книгу " + path +
           " изменила или открыла другая программа, пока читались письма. Файл оставлен как "
           "есть, строки этой обработки в него не записаны, письма остались на сервере. Закройте "
           "книгу в другой программе и запустите обработку снова.";
}

WorkbookLimits WorkbookLimitsFor(const std::string& path) {
    const std::string extension = ExtensionOf(path);
    if (extension == ".xls") {
        return {65536, 256, 32767};
    }
    if (extension == ".ods") {
        // The format sets no limit of its own; the office's sheet does (RowLimit, ColumnLimit).
        return {1048576, 16384, 0};
    }
    return {1048576, 16384, 32767};
}

std::size_t CellCharacters(const std::string& utf8) {
    std::size_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) {
            // A four-byte sequence is a character beyond U+FFFF: two UTF-16 units.
            units += byte >= 0xF0 ? 2 : 1;
        }
    }
    return units;
}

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

namespace {

// The cells of a header row as the saved file must hold them.
std::vector<SavedCell> HeaderCells(const std::vector<std::string>& header) {
    std::vector<SavedCell> cells;
    for (std::size_t column = 0; column < header.size(); ++column) {
        cells.push_back({1, static_cast<int>(column) + 1, header[column]});
    }
    return cells;
}

// The header's field names for a new workbook: the rules' fields (Windows-1251) in UTF-8.
std::vector<std::string> FieldNames(const ProcessingRules& rules) {
    std::vector<std::string> names;
    for (const std::string& field : rules.fields) {
        names.push_back(Windows1251ToUtf8(field));
    }
    return names;
}

} // namespace

SpreadsheetResultWorkbook::SpreadsheetResultWorkbook(CalcOffice& office) : office_(office) {}

SpreadsheetResultWorkbook::~SpreadsheetResultWorkbook() {
    Discard();
}

void SpreadsheetResultWorkbook::StartOffice() {
    office_.StartInBackground();
}

std::unique_ptr<SpreadsheetApplication> SpreadsheetResultWorkbook::NewApplication() {
    return std::make_unique<SpreadsheetApplication>(office_);
}

void SpreadsheetResultWorkbook::CheckWidth() const {
    if (width_ > limits_.columns) {
        throw std::runtime_error(WorkbookFullMessage(
            path_, "в её листе не больше " + Grouped(static_cast<std::size_t>(limits_.columns)) +
                       " столбцов, а правила задают " + std::to_string(width_ - 1) +
                       " полей и столбец адреса"));
    }
}

void SpreadsheetResultWorkbook::ThrowSheetFull() const {
    throw std::runtime_error(WorkbookFullMessage(
        path_, "в её листе не больше " + Grouped(static_cast<std::size_t>(limits_.rows)) +
                   " строк, и все они заняты"));
}

std::vector<std::string> SpreadsheetResultWorkbook::Open(const std::string& path,
                                                         const ProcessingRules& rules) {
    Discard();
    if (FileExists(path) || !office_.Starting()) {
        return OpenNow(path, rules);
    }
    // A folder that cannot take the new file stops the run before any letter is read.
    std::string probe = std::filesystem::path(path).parent_path().string();
    probe += (probe.empty() ? "" : "/") + std::string(".velmorant-XXXXXX");
    const int descriptor = ::mkstemp(probe.data());
    if (descriptor < 0) {
        throw std::runtime_error("Рабочую книгу " + path +
                                 " не удаётся создать: " + std::strerror(errno));
    }
    ::close(descriptor);
    ::unlink(probe.c_str());

    path_ = path;
    rules_ = rules;
    deferred_ = true;
    width_ = 1 + static_cast<int>(rules.fields.size());
    limits_ = WorkbookLimitsFor(path);
    CheckWidth();
    // As OpenNow sets up a new workbook: the header row, and row 2 for the first letter.
    names_ = FieldNames(rules);
    std::vector<std::string> header{"EMAIL"};
    header.insert(header.end(), names_.begin(), names_.end());
    written_ = HeaderCells(header);
    ahead_.clear();
    aheadStart_ = 0;
    nextRow_ = 2;
    reusableRow_ = 2;
    return names_;
}

void SpreadsheetResultWorkbook::MakeDeferredWorkbook() {
    if (!deferred_) {
        return;
    }
    deferred_ = false;
    std::vector<KeptRow> kept = std::move(kept_);
    std::vector<SavedCell> written = std::move(written_);
    const int nextRow = nextRow_;
    kept_.clear();
    written_.clear();
    if (FileExists(path_)) {
        // Made by someone else while the letters were read: the rows might fall on theirs.
        throw std::runtime_error("Рабочая книга " + path_ +
                                 " появилась, пока читались письма; запустите обработку снова.");
    }
    OpenNow(path_, rules_);
    if (nextRow - 1 > limits_.rows) {
        ThrowSheetFull();
    }
    kept_ = std::move(kept);
    written_ = std::move(written);
    nextRow_ = nextRow;
}

std::vector<std::string> SpreadsheetResultWorkbook::OpenNow(const std::string& path,
                                                            const ProcessingRules& rules) {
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
    // Read before the office reads the file: a change made after this is seen at the save.
    opened_ = IdentityOf(path);
    excel_ = NewApplication();
    workbook_ = std::make_unique<Workbook>(excel_->Workbooks().Add(path));
    excel_->WorkSheets(1).Activate();
    Worksheet sheet = excel_->ActiveSheet();

    const int fieldCount = static_cast<int>(rules.fields.size());
    width_ = 1 + fieldCount;
    written_.clear();
    limits_ = WorkbookLimitsFor(path);
    limits_.rows = std::min(limits_.rows, sheet.RowLimit());
    limits_.columns = std::min(limits_.columns, sheet.ColumnLimit());
    CheckWidth();
    ahead_.clear();
    aheadStart_ = 0;
    reusableRow_ = 0;
    const std::vector<std::string> header =
        sheet
            .GetRows(1, 1, 1,
                     std::min(limits_.columns, std::max(kHeaderScanColumns, 1 + fieldCount)))
            .front();
    std::vector<std::string> names(header.begin() + 1, header.begin() + 1 + fieldCount);

    if (!Blank(header.front())) {
        nextRow_ = 1 + static_cast<int>(sheet.ColumnRun(1, 1).size());
    } else if (!std::all_of(header.begin(), header.end(), Blank)) {
        // Field names without "EMAIL": row 1 is the header all the same and is never written.
        nextRow_ = 2 + static_cast<int>(sheet.ColumnRun(1, 2).size());
    } else {
        // A workbook never processed (a new one, or the empty one the rules form makes) is set
        // up first; otherwise no field would ever be found and the letters' data would be lost.
        names = FieldNames(rules);
        std::vector<std::string> headerRow{"EMAIL"};
        headerRow.insert(headerRow.end(), names.begin(), names.end());
        sheet.PutRows(1, 1, {headerRow});
        written_ = HeaderCells(headerRow);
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
    names_ = names;
    return names;
}

void SpreadsheetResultWorkbook::WriteRow(const std::string& address,
                                         const std::vector<std::optional<std::string>>& values) {
    // A value is never cut to fit: the letter it came from stays where it is instead.
    const auto checkLength = [&](const std::string& value, const std::string& column) {
        const std::size_t length = CellCharacters(value);
        if (limits_.cellCharacters != 0 && length > limits_.cellCharacters) {
            throw ValueTooLongError(column + " длиной " + Grouped(length) +
                                    " знаков не помещается в ячейку рабочей книги (в ячейке не "
                                    "больше " +
                                    Grouped(limits_.cellCharacters) + " знаков)");
        }
    };
    checkLength(address, "адрес отправителя");
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (values[k]) {
            checkLength(*values[k], "значение поля «" + (k < names_.size() ? names_[k] : "") + "»");
        }
    }
    std::optional<Worksheet> sheet;
    if (!deferred_) {
        sheet.emplace(excel_->ActiveSheet());
    }
    // A row that holds anything below a gap in column 1 is the user's: it is passed over, never
    // written into. What was read of the sheet ahead is still what the kept rows' writing leaves
    // there, as they lie above nextRow_.
    // Every row of a workbook not made yet is free.
    while (!deferred_ && nextRow_ <= limits_.rows && nextRow_ != reusableRow_ &&
           !RowIsFree(*sheet, nextRow_)) {
        ++nextRow_;
    }
    if (nextRow_ > limits_.rows) {
        ThrowSheetFull();
    }
    kept_.push_back({nextRow_, address, values});
    // Every kept row has a place for each field, so their shapes compare.
    kept_.back().values.resize(std::max(values.size(), static_cast<std::size_t>(width_ - 1)));
    written_.push_back({nextRow_, 1, address});
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (values[k]) {
            written_.push_back({nextRow_, 2 + static_cast<int>(k), *values[k]});
        }
    }
    ++nextRow_;
    if (kept_.size() >= kRowBatch) {
        if (deferred_ && kept_.size() < kDeferredRows && office_.Starting()) {
            return;
        }
        MakeDeferredWorkbook();
        WriteKeptRows();
    }
}

void SpreadsheetResultWorkbook::WriteKeptRows() {
    Worksheet sheet = excel_->ActiveSheet();
    const auto sameColumns = [](const KeptRow& one, const KeptRow& other) {
        for (std::size_t k = 0; k < one.values.size(); ++k) {
            if (one.values[k].has_value() != other.values[k].has_value()) {
                return false;
            }
        }
        return true;
    };
    std::size_t first = 0;
    while (first < kept_.size()) {
        // A block of adjacent rows with values in the same columns.
        std::size_t end = first + 1;
        while (end < kept_.size() && kept_[end].row == kept_[end - 1].row + 1 &&
               sameColumns(kept_[end], kept_[first])) {
            ++end;
        }
        // Cells without a value keep what they hold, so the block goes out in runs of adjacent
        // columns that have one; column 1 always has the address.
        const std::vector<std::optional<std::string>>& shape = kept_[first].values;
        std::size_t k = 0; // column 1 + k; k = 0 is the address
        while (k <= shape.size()) {
            if (k > 0 && !shape[k - 1]) {
                ++k;
                continue;
            }
            std::size_t stop = k + 1;
            while (stop <= shape.size() && shape[stop - 1]) {
                ++stop;
            }
            std::vector<std::vector<std::string>> block;
            block.reserve(end - first);
            for (std::size_t index = first; index < end; ++index) {
                KeptRow& row = kept_[index];
                std::vector<std::string> cells;
                cells.reserve(stop - k);
                for (std::size_t column = k; column < stop; ++column) {
                    cells.push_back(column == 0 ? std::move(row.address)
                                                : std::move(*row.values[column - 1]));
                }
                block.push_back(std::move(cells));
            }
            sheet.PutRows(kept_[first].row, 1 + static_cast<int>(k), block);
            k = stop;
        }
        first = end;
    }
    kept_.clear();
}

bool SpreadsheetResultWorkbook::RowIsFree(Worksheet& sheet, int row) {
    if (row < aheadStart_ || row >= aheadStart_ + static_cast<int>(ahead_.size())) {
        aheadStart_ = row;
        ahead_ = sheet.GetRows(row, 1, std::min(kLookAheadRows, limits_.rows - row + 1), width_);
    }
    const std::vector<std::string>& cells = ahead_[static_cast<std::size_t>(row - aheadStart_)];
    return std::all_of(cells.begin(), cells.end(), Blank);
}

void SpreadsheetResultWorkbook::Save(
    const std::function<void(const std::string& written)>& beforeReplace) {
    MakeDeferredWorkbook();
    WriteKeptRows();
    workbook_->close(true, path_, written_, [&](const std::string& written) {
        // As late as can be: a user who saved their own edits (or holds the file open to do so)
        // since Open keeps them, and this run's letters stay on the server.
        if (IsFileInUse(path_) || IdentityOf(path_) != opened_) {
            throw WorkbookChangedError(WorkbookChangedMessage(path_));
        }
        if (beforeReplace) {
            beforeReplace(written);
        }
    });
    workbook_.reset();
    excel_->Quit();
    excel_.reset();
}

void SpreadsheetResultWorkbook::Discard() noexcept {
    kept_.clear();
    deferred_ = false;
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
