/*
 * Picks the LibreOffice filter name for a save from the target's file name, with the filter of the
 * load as fallback.
 */
#include "platform/workbook/SaveFilter.h"

#include "platform/workbook/WorkbookError.h"
#include "text/AsciiText.h"

#include <filesystem>

namespace velmorant {

std::string SaveFilterFor(const std::string& path, const std::string& loadFilter) {
    // Only the last suffix counts: "a.ods.bak" gives ".bak", matches no case and falls through to
    // loadFilter.
    const std::string extension = LowerCase(std::filesystem::path(path).extension().string());
    if (extension == ".xls") {
        return "MS Excel 97";
    }
    if (extension == ".xlsx") {
        return "Calc MS Excel 2007 XML";
    }
    if (extension == ".ods") {
        return "calc8";
    }
    if (!loadFilter.empty()) {
        return loadFilter;
    }
    throw EWorkbookError(
        "Не удалось сохранить рабочую книгу " + path +
        ": формат не определить по имени (нужно расширение .xls, .xlsx или .ods).");
}

} // namespace velmorant
