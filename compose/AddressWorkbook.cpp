#include "compose/AddressWorkbook.h"

#include "platform/workbook/SpreadsheetApplication.h"
#include "base/ScopeGuard.h"
#include "text/Trim.h"
#include "text/Windows1251Utf8.h"

namespace velmorant {

std::vector<std::string> ReadAddressColumn(SpreadsheetApplication& application,
                                           const std::string& path) {
    application.Workbooks().Open(path);
    std::vector<std::string> addresses;
    {
        // The error that stopped the reading is the one to report, not a failed close after it.
        const OnScopeFailure closeWorkbook([&application]() noexcept {
            try {
                application.Workbooks().Close();
            } catch (const std::exception&) {
            }
        });
        Worksheet sheet = application.WorkSheets(1);
        sheet.Activate();
        for (const std::string& cell : sheet.ColumnRun(1, 1))
            addresses.push_back(Trim(Utf8ToWindows1251(cell)));
    }
    application.Workbooks().Close();
    return addresses;
}

} // namespace velmorant
