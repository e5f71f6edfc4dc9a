#include "compose/AddressWorkbook.h"

#include "platform/workbook/SpreadsheetApplication.h"
#include "text/Trim.h"
#include "text/Windows1251Utf8.h"

namespace velmorant {

std::vector<std::string> ReadAddressColumn(SpreadsheetApplication& application,
                                           const std::string& path) {
    application.Workbooks().Open(path);
    std::vector<std::string> addresses;
    try {
        Worksheet sheet = application.WorkSheets(1);
        sheet.Activate();
        for (const std::string& cell : sheet.ColumnRun(1, 1))
            addresses.push_back(Trim(Utf8ToWindows1251(cell)));
    } catch (...) {
        application.Workbooks().Close();
        throw;
    }
    application.Workbooks().Close();
    return addresses;
}

} // namespace velmorant
