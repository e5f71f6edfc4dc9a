#pragma once

// The spreadsheet application as the program's commands drive it, one call for each operation
// they use: Workbooks().Add() with or without a path, Workbooks().Open(path),
// Workbooks().Close(), save(path), Quit(), WorkSheets(n).Activate(), ActiveSheet().cells(...)
// to read and to write, Sheets(name).Select() and .Name(newName), and the held workbook's
// close(save, path). Underneath is LibreOffice Calc (CalcOffice.h, CalcDocument.h).
//
// Strings are UTF-8; rows, columns and sheet numbers count from 1. Cells are written only as
// text: "=HYPERLINK(...)" or "+7 999" stays the text it is. Every failure throws EWorkbookError
// with a message for the user; calls already made stay done. One thread drives an application.

#include "platform/workbook/WorkbookError.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmorant {

class CalcOffice;
class CalcDocument;

namespace workbook_detail {
struct OpenWorkbook;
struct ApplicationState;
} // namespace workbook_detail

// One sheet of an open workbook.
class Worksheet {
public:
    // Makes this sheet the active sheet, and its workbook the active workbook.
    void Activate();
    void Select() { Activate(); }

    std::string Name();
    // How many rows and columns the sheet has room for in the office; the file format it is
    // saved in may hold less.
    int RowLimit();
    int ColumnLimit();
    // Renames the sheet; throws when the name is not allowed (over 31 characters, or holding
    // one of : \ / ? * [ ]) or another sheet bears it.
    void Name(const std::string& newName);

    // The cell's text as shown; an empty cell gives "".
    std::string cells(int row, int column);
    // Puts the text into the cell as text.
    void cells(int row, int column, const std::string& text);

    // Array calls, one round trip each: rowCount x columnCount texts from (row, column), and
    // rows of equal length written as text from (row, column).
    std::vector<std::vector<std::string>> GetRows(int row, int column, int rowCount,
                                                  int columnCount);
    void PutRows(int row, int column, const std::vector<std::vector<std::string>>& rows);

    // The texts of the column from firstRow down to, not including, the first cell whose text,
    // trimmed of characters with codes 0 to 32, is empty. Read in a few large calls.
    std::vector<std::string> ColumnRun(int column, int firstRow = 1);

private:
    friend class SpreadsheetApplication;
    Worksheet(std::shared_ptr<workbook_detail::ApplicationState> application,
              std::shared_ptr<workbook_detail::OpenWorkbook> workbook, int number);
    CalcDocument& Document();

    std::shared_ptr<workbook_detail::ApplicationState> application_;
    std::shared_ptr<workbook_detail::OpenWorkbook> workbook_;
    int number_;
};

// A cell text a saved workbook must hold in its active sheet.
struct SavedCell {
    int row;
    int column;
    std::string text;
};

// A workbook held by the caller (what Workbooks().Add(path) returns).
class Workbook {
public:
    // With save, writes the workbook to path first, replacing the file there atomically (a
    // failed save throws, leaves the old file as it was and the workbook open). Then closes it.
    // With mustHold, the written file is opened again before it replaces the old one, and the
    // save fails unless its active sheet holds each of those texts. beforeReplace, when given,
    // is called last before the written file (its path the argument) replaces the old one, and
    // stops the save by throwing.
    void close(bool save, const std::string& path = "", const std::vector<SavedCell>& mustHold = {},
               const std::function<void(const std::string& written)>& beforeReplace = nullptr);

private:
    friend class SpreadsheetApplication;
    Workbook(std::shared_ptr<workbook_detail::ApplicationState> application,
             std::shared_ptr<workbook_detail::OpenWorkbook> workbook);

    std::shared_ptr<workbook_detail::ApplicationState> application_;
    std::shared_ptr<workbook_detail::OpenWorkbook> workbook_;
};

class SpreadsheetApplication {
public:
    class WorkbookCollection {
    public:
        // A new empty workbook, made active; its first sheet is named "Лист1".
        Workbook Add();
        // A new workbook holding a copy of the file at path, made active. The file itself is
        // neither locked nor changed.
        Workbook Add(const std::string& path);
        // The workbook file at path, read-only (it can still be saved elsewhere), made active.
        Workbook Open(const std::string& path);
        // Closes every workbook this application opened, without saving.
        void Close();

    private:
        friend class SpreadsheetApplication;
        explicit WorkbookCollection(SpreadsheetApplication& application)
            : application_(application) {}
        SpreadsheetApplication& application_;
    };

    // An application on the caller's office, which must outlive it. Creating the application is
    // cheap: the office starts on the first workbook call unless it is up already.
    explicit SpreadsheetApplication(CalcOffice& office);
    // Closes, without saving, the workbooks still open.
    ~SpreadsheetApplication();
    SpreadsheetApplication(const SpreadsheetApplication&) = delete;
    SpreadsheetApplication& operator=(const SpreadsheetApplication&) = delete;

    WorkbookCollection& Workbooks() { return workbooks_; }

    // Writes the active workbook to path (format by extension, replacing the file atomically).
    void save(const std::string& path);
    // Closes every workbook this application opened; the office itself goes on for others.
    void Quit();

    // The n-th sheet of the active workbook; throws when there is none.
    Worksheet WorkSheets(int number);
    // The sheet of the active workbook named exactly so; throws when there is none.
    Worksheet Sheets(const std::string& name);
    // The active sheet of the active workbook, which cell access without a sheet uses.
    Worksheet ActiveSheet();

private:
    Workbook Adopt(std::unique_ptr<CalcDocument> document);
    std::shared_ptr<workbook_detail::OpenWorkbook> ActiveWorkbook();

    std::shared_ptr<workbook_detail::ApplicationState> state_;
    WorkbookCollection workbooks_;
};

} // namespace velmorant
