#include "processing/RulesWorkbook.h"

#include "platform/system/TextFile.h"
#include "platform/ui/WidgetText.h"
#include "platform/workbook/SpreadsheetApplication.h"

namespace velmorant {

namespace {

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

std::string WithWorkbookExtension(const std::string& name) {
    std::string ending = name.size() > 3 ? name.substr(name.size() - 3) : name;
    for (char& c : ending) {
        c = UpperAscii(c);
    }
    return ending == "XLS" ? name : name + ".xls";
}

std::string WorkbookPath(const std::string& folder, const std::string& name) {
    return folder + ToWidgetText(name).toStdString();
}

std::string EnsureRulesWorkbook(const std::string& folder, const std::string& name) {
    if (FileExists(WorkbookPath(folder, name))) {
        return name;
    }
    const std::string extended = WithWorkbookExtension(name);
    const std::string path = WorkbookPath(folder, extended);
    if (FileExists(path)) {
        return extended;
    }
    SpreadsheetApplication excel;
    excel.Workbooks().Add();
    excel.save(path);
    excel.Workbooks().Close();
    excel.Quit();
    return extended;
}

} // namespace velmorant
