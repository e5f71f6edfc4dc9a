#pragma once

// One workbook document loaded in the office (CalcOffice makes them). Rows, columns and sheets
// count from 1. Every failure is an EWorkbookError.

#include <memory>
#include <string>
#include <vector>

namespace velmorant {

// One document loaded in the office. Closed without saving when destroyed.
class CalcDocument {
public:
    ~CalcDocument();
    CalcDocument(const CalcDocument&) = delete;
    CalcDocument& operator=(const CalcDocument&) = delete;

    int SheetCount();
    std::string SheetName(int sheet);
    // The number of the sheet with exactly that name, 0 when there is none.
    int FindSheet(const std::string& name);
    // Throws when the name is not allowed or another sheet bears it.
    void RenameSheet(int sheet, const std::string& name);
    // Makes the sheet the one shown when the saved file is opened.
    void ShowSheet(int sheet);
    // How many rows and columns the sheet has room for in the office (not what the file format
    // the document is saved in can hold, which may be less).
    struct SheetSize {
        int rows;
        int columns;
    };
    SheetSize Size(int sheet);

    // The cell's text as shown (a formula gives its result); "" for an empty cell.
    std::string CellText(int sheet, int row, int column);
    // Puts the text into the cell as text, never as a formula or a number.
    void SetCellText(int sheet, int row, int column, const std::string& text);
    // rowCount x columnCount cells' texts from (row, column), in one call.
    std::vector<std::vector<std::string>> ReadBlock(int sheet, int row, int column, int rowCount,
                                                    int columnCount);
    // The rows (all of the same, non-zero length) as text from (row, column), in one call.
    void WriteBlock(int sheet, int row, int column,
                    const std::vector<std::vector<std::string>>& rows);

    // Writes the document to path with the LibreOffice filter, replacing a file there. The
    // message of the error thrown is LibreOffice's reason alone.
    void StoreTo(const std::string& path, const std::string& filter);
    // The filter the document was loaded with ("" for a new document).
    const std::string& LoadFilter() const { return loadFilter_; }

    void Close();
    bool Closed() const { return handles_ == nullptr; }

private:
    friend class CalcOffice;
    struct Handles;
    CalcDocument(std::unique_ptr<Handles> handles, std::string loadFilter);
    Handles& Held();
    static void StoreHere(Handles& handles, const std::string& path, const std::string& filter);

    std::unique_ptr<Handles> handles_;
    std::string loadFilter_;
};

} // namespace velmorant
