#include "processing/RowLedger.h"

#include "platform/system/AtomicFile.h"
#include "platform/system/TextFile.h"
#include "settings/SettingsFile.h"
#include "text/Trim.h"

#include <charconv>
#include <stdexcept>

namespace velmorant {

namespace {

constexpr char kHeading[] = "velmorant-ledger 1";
constexpr char kMailboxPrefix[] = "mailbox ";
constexpr char kEndPrefix[] = "end ";
constexpr mode_t kPrivateFileMode = 0600;

// A UIDL id: 1 to 70 characters from 0x21 to 0x7E; longer ones are accepted up to a bound, since
// a server may stretch the rule.
bool IsLetterId(const std::string& line) {
    if (line.empty() || line.size() > 512) {
        return false;
    }
    for (const char character : line) {
        if (character < 0x21 || character > 0x7E) {
            return false;
        }
    }
    return true;
}

[[noreturn]] void Damaged(const std::string& path, const std::string& why) {
    throw std::runtime_error(
        "Файл учёта записанных писем " + path + " повреждён (" + why +
        "). Без него письма, уже записанные в книгу, могут быть записаны ещё раз: проверьте "
        "файл или переименуйте его и запустите обработку снова.");
}

} // namespace

std::string RowLedger::PathFor(const std::string& workbookPath) {
    return workbookPath + ".velmorant-ledger";
}

std::string RowLedger::MailboxName(const ConnectionSettings& settings) {
    return Trim(settings.login) + "@" + Trim(settings.incomingHost);
}

RowLedger RowLedger::Read(const std::string& path, const std::string& mailbox) {
    RowLedger ledger;
    ledger.path_ = path;
    ledger.mailbox_ = mailbox;
    const std::optional<std::string> bytes = ReadFileIfExists(path);
    if (!bytes) {
        return ledger;
    }
    ledger.fileExists_ = true;
    if (bytes->empty() || bytes->back() != '\n') {
        Damaged(path, "файл оборван");
    }
    const std::vector<std::string> lines = SplitLines(*bytes);
    if (lines.size() < 3 || lines.front() != kHeading) {
        Damaged(path, "нет заголовка «" + std::string(kHeading) + "»");
    }
    if (!lines[1].starts_with(kMailboxPrefix)) {
        Damaged(path, "нет строки ящика");
    }
    const std::string& end = lines.back();
    std::size_t count = 0;
    const char* first = end.data() + std::char_traits<char>::length(kEndPrefix);
    const char* last = end.data() + end.size();
    if (!end.starts_with(kEndPrefix) || std::from_chars(first, last, count).ptr != last ||
        first == last || count != lines.size() - 3) {
        Damaged(path, "последняя строка не «end N» с числом номеров");
    }
    std::set<std::string> ids;
    for (std::size_t index = 2; index + 1 < lines.size(); ++index) {
        if (!IsLetterId(lines[index])) {
            Damaged(path, "строка " + std::to_string(index + 1) + " не уникальный номер письма");
        }
        ids.insert(lines[index]);
    }
    if (lines[1].substr(std::char_traits<char>::length(kMailboxPrefix)) == mailbox) {
        ledger.ids_ = std::move(ids);
    } else {
        ledger.otherMailbox_ = true;
    }
    return ledger;
}

bool RowLedger::Contains(const std::string& id) const {
    return ids_.contains(id);
}

void RowLedger::Record(const std::set<std::string>& onServer,
                       const std::vector<std::string>& written) {
    std::set<std::string> ids;
    for (const std::string& id : ids_) {
        if (onServer.contains(id)) {
            ids.insert(id);
        }
    }
    for (const std::string& id : written) {
        if (IsLetterId(id)) {
            ids.insert(id);
        }
    }
    if (ids == ids_ && !otherMailbox_ && (fileExists_ || ids.empty())) {
        return;
    }
    std::string content = std::string(kHeading) + "\n" + kMailboxPrefix + mailbox_ + "\n";
    for (const std::string& id : ids) {
        content += id + "\n";
    }
    content += kEndPrefix + std::to_string(ids.size()) + "\n";
    WriteFileAtomically(path_, content, kPrivateFileMode);
    ids_ = std::move(ids);
    fileExists_ = true;
    otherMailbox_ = false;
}

} // namespace velmorant
