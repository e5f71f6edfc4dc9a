/*
 * Fills a data folder for the demo and recognizes such a folder later. The marker file ties the
 * two together: it is written last, so a new folder whose settings or rules failed to be written
 * is not taken for a demo folder. Paths are made by plain joining, so folder must end in "/".
 */
#include "app/DemoMailbox.h"

#include "processing/RulesFile.h"
#include "settings/SettingsFile.h"
#include "text/Windows1251Utf8.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>

namespace velmorant {

namespace {

constexpr char kMarkerText[] =
    "Демонстрационный ящик: эту папку данных сделала команда scripts/run.sh --demo.\n"
    "Её настройки указывают на тестовые почтовые серверы, а не на вашу почту.\n";

} // namespace

bool IsDemoFolder(const std::string& folder) {
    // Any failure of stat counts as no demo folder.
    struct stat status {};
    return ::stat((folder + kDemoMarkerFileName).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

void WriteDemoFolder(const std::string& folder, const DemoServers& servers) {
    // An existing folder is accepted and keeps its mode.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::runtime_error("Не удалось создать папку " + folder + ": " +
                                 std::strerror(errno));
    }
    WriteSettingsFile(folder + kSettingsFileName,
                      {servers.host, servers.pop3Port, servers.host, servers.smtpPort,
                       servers.login, servers.password, Utf8ToWindows1251("Отдел заявок")});
    ProcessingRules rules;
    rules.workbookName = Utf8ToWindows1251(kDemoWorkbookName);
    rules.subject = Utf8ToWindows1251(kDemoSubject);
    for (const char* field : kDemoFields) {
        rules.fields.push_back(Utf8ToWindows1251(field));
    }
    WriteRulesFile(folder + kRulesFileName, rules);

    const std::string marker = folder + kDemoMarkerFileName;
    std::ofstream file(marker, std::ios::binary | std::ios::trunc);
    file << kMarkerText;
    // Closing flushes the buffer, so a full disk shows in the stream's state before it is tested.
    file.close();
    if (!file) {
        throw std::runtime_error("Не удалось записать файл " + marker);
    }
}

} // namespace velmorant
