/*
 * Finds or creates the workbook the rules name, building its path from the folder and the decoded
 * name.
 */
#include "processing/RulesWorkbook.h"

#include "platform/system/TextFile.h"
#include "platform/workbook/SpreadsheetApplication.h"
#include "text/AsciiText.h"
#include "text/Windows1251Utf8.h"

namespace velmorant {

std::string WithWorkbookExtension(const std::string& name) {
    // "Table" ends in "BLE" and becomes "Table.xls"; the size test keeps size() - 3 from wrapping
    // on shorter names.
    const std::string ending = UpperCase(name.size() > 3 ? name.substr(name.size() - 3) : name);
    return ending == "XLS" ? name : name + ".xls";
}

std::string WorkbookPath(const std::string& folder, const std::string& name) {
    return folder + Windows1251ToUtf8(name);
}

std::string EnsureRulesWorkbook(CalcOffice& office, const std::string& folder,
                                const std::string& name) {
    // Tested before any extension is added, so an existing file such as "Table.xlsx" is kept under
    // its own name.
    if (FileExists(WorkbookPath(folder, name))) {
        return name;
    }
    const std::string extended = WithWorkbookExtension(name);
    const std::string path = WorkbookPath(folder, extended);
    if (FileExists(path)) {
        return extended;
    }
    SpreadsheetApplication excel(office);
    excel.Workbooks().Add();
    excel.save(path);
    excel.Workbooks().Close();
    excel.Quit();
    return extended;
}

} // namespace velmorant
