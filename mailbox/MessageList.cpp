#include "mailbox/MessageList.h"

#include "clients/IdPOP3.h"
#include "mailbox/LetterIds.h"
#include "mailbox/MailboxView.h"
#include "message/HeaderText.h"
#include "message/IdMessage.h"
#include "text/Trim.h"

#include <QLocale>
#include <cstdio>

namespace velmorant {

std::string DeletedMark() {
    return "Да";
}

std::string ListDate(TDateTime date) {
    if (date == 0) {
        return std::string();
    }
    const DateTimeParts parts = DecodeDateTime(date);
    const std::string month =
        QLocale::system().monthName(parts.month, QLocale::ShortFormat).toStdString();
    char day[4];
    char time[16];
    std::snprintf(day, sizeof day, "%02d", parts.day);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", parts.hour, parts.minute, parts.second);
    return std::string(day) + " " + month + " " + std::to_string(parts.year) + " " + time;
}

ListRow WriteListRow(MailboxView& view, int row, const TIdMessage& header, int size) {
    ListRow written;
    written.sender = DecodedSender(header).address;
    written.subject = Trim(DecodedSubject(header));

    view.SetGridCell(kNumberColumn, row, std::to_string(row));
    view.SetGridCell(kSenderColumn, row, written.sender);
    view.SetGridCell(kSubjectColumn, row, written.subject);
    view.SetGridCell(kReceivedColumn, row, ListDate(header.Date));
    view.SetGridCell(kSizeColumn, row, std::to_string(size));
    view.SetGridCell(kDeletedColumn, row, "");
    return written;
}

int ListLetters(MailboxView& view, TIdPOP3& pop3, TIdMessage& header, const ListingSteps& steps) {
    const int count = pop3.MessageCount();
    view.SetLetterCount(count);
    view.SetLabelText(MailboxLabel::LetterTotal, LetterTotalText(count));
    view.SetGridRowCount(count + 1);
    // The ids come from the same connection as the numbers they belong to.
    view.RowIds().SetListed(count, count > 0 ? pop3.FetchUIDL() : LetterIdList());
    view.ShowProgress(count);
    for (int number = 1; number <= count; ++number) {
        pop3.FetchHeader(number, header);
        const int size = pop3.MessageSize(number);
        const ListRow row = WriteListRow(view, number, header, size);
        if (steps.selectEachRow) {
            view.SetGridRow(number);
            view.SelectGridRow(kSizeColumn);
        }
        view.RepaintGrid();
        view.StepProgress();
        if (steps.afterRow) {
            steps.afterRow(number, size, row);
        }
    }
    return count;
}

std::string LetterTotalText(int count) {
    return "(всего: " + std::to_string(count) + ")";
}

} // namespace velmorant
