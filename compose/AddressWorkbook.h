#pragma once

// The address list of a send to many recipients: column 1 of the first sheet of a workbook.

#include <string>
#include <vector>

namespace velmorant {

class SpreadsheetApplication;

// The addresses in rows 1, 2, ... of column 1 of the workbook's first sheet, down to the first
// cell that is empty once trimmed; each trimmed and in Windows-1251. The column is read in one
// call (one call a cell costs the office about 0.7 ms). The workbook is opened read-only and
// closed again; failures throw EWorkbookError naming the path.
std::vector<std::string> ReadAddressColumn(SpreadsheetApplication& application,
                                           const std::string& path);

} // namespace velmorant
