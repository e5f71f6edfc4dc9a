#pragma once

// The workbook the rules name: a file in the program's folder, created empty when the rules are
// saved and it is missing. Names are the dialog's Windows-1251 bytes; folders are UTF-8 paths
// ending in "/".

#include <string>

namespace velmorant {

class CalcOffice;

// The name with ".xls" appended, unless its last three characters (the whole name when it is
// shorter) are "xls" in any letter case.
std::string WithWorkbookExtension(const std::string& name);

// The folder followed by the name, decoded to UTF-8.
std::string WorkbookPath(const std::string& folder, const std::string& name);

// Makes sure the workbook named by the trimmed name exists in the folder, and returns the name
// the rules keep for it:
// - a file of that name exists: the name as it is; nothing is touched;
// - a file exists under the name with ".xls" appended: that name; the workbook is kept as it is,
//   since it may already hold processed rows and must never be replaced by an empty one;
// - otherwise an empty workbook (first sheet "Лист1") is stored under WithWorkbookExtension's
//   name, which is returned.
// Throws EWorkbookError when the workbook cannot be created or stored.
std::string EnsureRulesWorkbook(CalcOffice& office, const std::string& folder,
                                const std::string& name);

} // namespace velmorant
