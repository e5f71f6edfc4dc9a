#pragma once

#include <string>

namespace velmorant {

// The LibreOffice export filter for a workbook saved at path, chosen by the name's extension
// (letter case ignored): ".xls" genuine Excel 97 (BIFF8), ".xlsx" Office Open XML, ".ods"
// OpenDocument. Any other name keeps the format the workbook was loaded in (loadFilter); a new
// workbook saved under such a name throws EWorkbookError.
std::string SaveFilterFor(const std::string& path, const std::string& loadFilter);

} // namespace velmorant
