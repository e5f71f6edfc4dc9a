#include "mailbox/MessageList.h"

#include "mailbox/MailboxView.h"
#include "message/IdMessage.h"
#include "text/CyrillicCodePages.h"
#include "text/Trim.h"
#include "text/Windows1251Utf8.h"

#include <QLocale>
#include <cstdio>

namespace velmorant {

std::string DeletedMark() {
    return Utf8ToWindows1251("Да");
}

std::string ListDate(TDateTime date) {
    if (date == 0) {
        return std::string();
    }
    const DateTimeParts parts = DecodeDateTime(date);
    const std::string month = Utf8ToWindows1251(
        QLocale::system().monthName(parts.month, QLocale::ShortFormat).toStdString());
    char day[4];
    char time[16];
    std::snprintf(day, sizeof day, "%02d", parts.day);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", parts.hour, parts.minute, parts.second);
    return std::string(day) + " " + month + " " + std::to_string(parts.year) + " " + time;
}

void WriteListRow(MailboxView& view, int row, const TIdMessage& header, int size) {
    std::string subject = header.Subject;
    Koi_WinConvertInPlace(subject);
    const std::string sender = header.FromList.Count() > 0 ? header.FromList[0].Address : "";

    view.SetGridCell(kNumberColumn, row, std::to_string(row));
    view.SetGridCell(kSenderColumn, row, sender);
    view.SetGridCell(kSubjectColumn, row, TrimView(subject));
    view.SetGridCell(kReceivedColumn, row, ListDate(header.Date));
    view.SetGridCell(kSizeColumn, row, std::to_string(size));
    view.SetGridCell(kDeletedColumn, row, "");
}

std::string LetterTotalText(int count) {
    return Utf8ToWindows1251("(всего: ") + std::to_string(count) + ")";
}

} // namespace velmorant
