/*
 * Writes sent letters to their log. A record is laid out as labelled texts followed by the
 * letter's lines, then appended to the file in the given folder; a caller that appends with
 * RecordSync::Caller makes one sync call after its last record. The time text for a record comes
 * from the user's locale.
 */
#include "compose/SentLettersLog.h"

#include "mailbox/RecordLog.h"
#include "text/Windows1251Utf8.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

namespace velmorant {

std::string FormatSentLetterRecord(const SentLetterRecord& record) {
    return FormatRecord({{"Отправлено", record.sentAt},
                         {"От", record.from},
                         {"Кому", record.to},
                         {"Тема", record.subject},
                         {"Вложение", record.attachment}},
                        record.lines);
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
    // One clock reading serves both halves; two readings around midnight could pair the old day
    // with the new time.
    const QDateTime now = QDateTime::currentDateTime();
    // Trimmed because a zone at the front leaves its blank behind: "t HH:mm:ss" has become "
    // HH:mm:ss".
    const QString text = locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                         locale.toString(now.time(), timeFormat.trimmed());
    return Utf8ToWindows1251(text.toStdString());
}

} // namespace velmorant
