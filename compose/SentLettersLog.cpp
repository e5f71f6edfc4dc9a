#include "compose/SentLettersLog.h"

#include "mailbox/RecordLog.h"
#include "text/Windows1251Utf8.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

namespace velmorant {

namespace {

const std::string kRule = kRecordRule;
constexpr char kLineEnd[] = "\r\n";

// A fixed text of the record in the file's code page.
std::string Label(const char* utf8) {
    return Utf8ToWindows1251(utf8);
}

} // namespace

std::string FormatSentLetterRecord(const SentLetterRecord& record) {
    std::string text = kRule;
    text += Label("Отправлено: ") + record.sentAt + kLineEnd;
    text += Label("От: ") + record.from + kLineEnd;
    text += Label("Кому: ") + record.to + kLineEnd;
    text += Label("Тема: ") + record.subject + kLineEnd;
    text += Label("Вложение: ") + record.attachment + kLineEnd;
    text += kLineEnd;
    for (const std::string& line : record.lines)
        text += line + kLineEnd;
    text += kRule + kLineEnd;
    return text;
}

void SaveLetterTo(const std::string& folder, const SentLetterRecord& record, RecordSync sync) {
    AppendRecord(folder + kSentLettersLogName, FormatSentLetterRecord(record), sync);
}

void SyncSentLettersLog(const std::string& folder) {
    SyncRecordFile(folder + kSentLettersLogName);
}

std::string LocalDateTimeText() {
    const QLocale locale = QLocale::system();
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // The long format ends in the zone name ("t"), which the log does not show.
    timeFormat.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b")));
    const QDateTime now = QDateTime::currentDateTime();
    const QString text = locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                         locale.toString(now.time(), timeFormat.trimmed());
    return Utf8ToWindows1251(text.toStdString());
}

} // namespace velmorant
