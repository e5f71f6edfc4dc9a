#include "mailbox/MessageList.h"

#include "clients/IdPOP3.h"
#include "mailbox/LetterIds.h"
#include "mailbox/MailboxView.h"
#include "message/HeaderText.h"
#include "message/IdMessage.h"
#include "platform/system/FileIdentity.h"
#include "protocol/ConnectionLost.h"
#include "text/ErrorText.h"
#include "text/Trim.h"

#include <QLocale>
#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <vector>

namespace velmorant {

std::string DeletedMark() {
    return "Да";
}

MonthNames UserMonthNames() {
    const QLocale locale = QLocale::system();
    MonthNames months;
    for (int month = 1; month <= 12; ++month) {
        months[month - 1] = locale.monthName(month, QLocale::ShortFormat).toStdString();
    }
    return months;
}

std::string ListDate(TDateTime date, const MonthNames& months) {
    if (date == 0) {
        return std::string();
    }
    const DateTimeParts parts = DecodeDateTime(date);
    const std::string& month = months.at(static_cast<std::size_t>(parts.month - 1));
    char day[4];
    char time[16];
    std::snprintf(day, sizeof day, "%02d", parts.day);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", parts.hour, parts.minute, parts.second);
    return std::string(day) + " " + month + " " + std::to_string(parts.year) + " " + time;
}

ListRow WriteListRow(MailboxView& view, int row, const TIdMessage& header, int size,
                     const MonthNames& months) {
    ListRow written;
    written.sender = DecodedSender(header).address;
    written.subject = Trim(DecodedSubject(header));
    written.headerDigest = HexDigest(header.HeaderLines.Text());

    view.SetGridCell(kNumberColumn, row, std::to_string(row));
    view.SetGridCell(kSenderColumn, row, written.sender);
    view.SetGridCell(kSubjectColumn, row, written.subject);
    view.SetGridCell(kReceivedColumn, row, ListDate(header.Date, months));
    view.SetGridCell(kSizeColumn, row, std::to_string(size));
    view.SetGridCell(kDeletedColumn, row, "");
    return written;
}

namespace {

// The count STAT gave, checked before any row is made for it: within what a list can hold and,
// when the server keeps unique ids, backed by one for every letter.
void CheckListedCount(int count, const LetterIdList& ids) {
    const std::size_t letters = static_cast<std::size_t>(count);
    if (letters > TIdPOP3::kMaxLetters) {
        throw std::runtime_error("Сервер сообщил о " + std::to_string(count) +
                                 " письмах; в списке может быть не больше " +
                                 std::to_string(TIdPOP3::kMaxLetters) +
                                 " писем. Заголовки не прочитаны.");
    }
    if (!ids) {
        return;
    }
    const auto backed = static_cast<std::size_t>(std::count_if(
        ids->begin(), ids->end(), [count](const auto& entry) { return entry.first <= count; }));
    if (backed < letters) {
        throw std::runtime_error("Сервер сообщил о " + std::to_string(count) +
                                 " письмах, но уникальные номера назвал только для " +
                                 std::to_string(backed) + ". Заголовки не прочитаны.");
    }
}

} // namespace

int ListLetters(MailboxView& view, TIdPOP3& pop3, TIdMessage& header, const ListingSteps& steps) {
    const int count = pop3.MessageCount();
    CheckListedCount(count, LetterIdList());
    // The ids come from the same connection as the numbers they belong to.
    const LetterIdList ids = count > 0 ? pop3.FetchUIDL() : LetterIdList();
    CheckListedCount(count, ids);
    view.SetLetterCount(count);
    view.SetLabelText(MailboxLabel::LetterTotal, LetterTotalText(count));
    view.SetGridRowCount(count + 1);
    view.RowIds().SetListed(count, ids);
    view.ShowProgress(count);
    const MonthNames months = steps.monthNames ? *steps.monthNames : UserMonthNames();
    const bool pipelined = pop3.OffersPipelining();
    std::map<int, int> sizes;
    if (pipelined && count > 0) {
        sizes = pop3.MessageSizes();
    }
    const int batch = pipelined ? kListingBatch : 1;
    struct Listed {
        int number;
        int size;
        ListRow row;
        std::string unreadable;
    };
    std::vector<Listed> listed;
    for (int first = 1; first <= count; first += batch) {
        const int last = std::min(count, first + batch - 1);
        if (pipelined) {
            std::vector<std::string> commands;
            for (int number = first; number <= last; ++number) {
                commands.push_back("TOP " + std::to_string(number) + " 0");
            }
            pop3.SendAhead(commands);
        }
        listed.clear();
        for (int number = first; number <= last; ++number) {
            std::string unreadable;
            try {
                pop3.FetchHeader(number, header);
            } catch (const std::exception& failure) {
                // One letter never stops the listing: while the connection is still in step,
                // its row holds what is known of it.
                if (IsConnectionLost(failure) || !pop3.IsConnected()) {
                    throw;
                }
                unreadable = ErrorText(failure);
            }
            int size = -1;
            if (!pipelined) {
                size = pop3.MessageSize(number);
            } else if (const auto found = sizes.find(number); found != sizes.end()) {
                size = found->second;
            }
            listed.push_back({number, size, WriteListRow(view, number, header, size, months),
                              std::move(unreadable)});
            if (steps.selectEachRow) {
                view.SetGridRow(number);
                view.SelectGridRow(kSizeColumn);
            }
            view.RepaintGrid();
            view.StepProgress();
        }
        for (const Listed& letter : listed) {
            if (!letter.unreadable.empty()) {
                if (steps.unreadableRow) {
                    steps.unreadableRow(letter.number, letter.size, letter.unreadable);
                }
            } else if (steps.afterRow) {
                steps.afterRow(letter.number, letter.size, letter.row);
            }
        }
        if (steps.afterBatch) {
            steps.afterBatch();
        }
    }
    return count;
}

std::string LetterTotalText(int count) {
    return "(всего: " + std::to_string(count) + ")";
}

} // namespace velmorant
