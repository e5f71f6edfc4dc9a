/*
 * Reads a mailbox into the session's letter list and turns its rows into cell texts. ListLetters
 * checks the server's count, sets up the rows, then goes through the letters in batches, filling
 * each row from the one message object the session lends it. The caller's steps run in a second
 * pass over the batch, when its headers and sizes are in. The window draws nothing by itself: it
 * is told of each change after the session holds it.
 */
#include "mailbox/MessageList.h"

#include "clients/IdPOP3.h"
#include "mailbox/LetterList.h"
#include "mailbox/MailboxSession.h"
#include "mailbox/MailboxView.h"
#include "message/HeaderText.h"
#include "message/IdMessage.h"
#include "platform/system/FileIdentity.h"
#include "protocol/ConnectionLost.h"
#include "text/ErrorText.h"
#include "text/Trim.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <vector>

namespace velmorant {

std::string DeletedMark() {
    return "Да";
}

std::string ListDate(TDateTime date, const MonthNames& months) {
    if (date == 0) {
        return std::string();
    }
    const DateTimeParts parts = DecodeDateTime(date);
    // Months count from 1 and the array from 0; at() throws for an index outside the twelve names.
    // With the numbered names, 5 March 2024 at 07:08:09 becomes "05 03 2024 07:08:09".
    const std::string& month = months.at(static_cast<std::size_t>(parts.month - 1));
    char day[4];
    char time[16];
    std::snprintf(day, sizeof day, "%02d", parts.day);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", parts.hour, parts.minute, parts.second);
    return std::string(day) + " " + month + " " + std::to_string(parts.year) + " " + time;
}

std::string ListCellText(const LetterRow& row, ListColumn column, const MonthNames& months) {
    switch (column) {
    case kNumberColumn:
        return std::to_string(row.number);
    case kSenderColumn:
        return row.sender;
    case kSubjectColumn:
        return row.subject;
    case kReceivedColumn:
        return ListDate(row.date, months);
    case kSizeColumn:
        return std::to_string(row.size);
    case kDeletedColumn:
        return row.deleted ? DeletedMark() : std::string();
    }
    // Reached only by a value that is none of the enumerators.
    return std::string();
}

std::string ReadListRow(LetterRow& row, const TIdMessage& header, int size) {
    row.sender = DecodedSender(header).address;
    row.subject = Trim(DecodedSubject(header));
    row.date = header.Date;
    row.size = size;
    row.deleted = false;
    return HexDigest(header.HeaderLines.Text());
}

namespace {

// The count STAT gave, checked before any row is made for it: within what a list can hold and,
// when the server keeps unique ids, backed by one for every letter.
void CheckListedCount(int count, const LetterIdList& ids) {
    // A negative count becomes a huge unsigned value, so the upper bound refuses it as well.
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
    // Ids for numbers above the count do not help: with a count of 3 and ids for 1, 2 and 5, only
    // two letters are backed and the listing is refused.
    const auto backed = static_cast<std::size_t>(std::count_if(
        ids->begin(), ids->end(), [count](const auto& entry) { return entry.first <= count; }));
    if (backed < letters) {
        throw std::runtime_error("Сервер сообщил о " + std::to_string(count) +
                                 " письмах, но уникальные номера назвал только для " +
                                 std::to_string(backed) + ". Заголовки не прочитаны.");
    }
}

} // namespace

int ListLetters(MailboxView& view, MailboxSession& session, TIdPOP3& pop3,
                const ListingSteps& steps) {
    TIdMessage& header = session.Message();
    LetterList& letters = session.Letters();
    const int count = pop3.MessageCount();
    // Without ids this tests the upper bound alone, so an excessive count is refused before UIDL
    // is asked for. The second call adds the test against the ids, still before the session
    // changes.
    CheckListedCount(count, LetterIdList());
    // The ids come from the same connection as the numbers they belong to.
    const LetterIdList ids = count > 0 ? pop3.FetchUIDL() : LetterIdList();
    CheckListedCount(count, ids);
    session.SetLetterCount(count);
    letters.SetListed(count, ids);
    view.LetterRowsChanged(1, count);
    view.ShowProgress(count);
    const bool pipelined = pop3.OffersPipelining();
    std::map<int, int> sizes;
    if (pipelined && count > 0) {
        sizes = pop3.MessageSizes();
    }
    const int batch = pipelined ? kListingBatch : 1;
    // What the second pass needs of each letter. The digest has to be kept here because the next
    // FetchHeader reuses the header object.
    struct Listed {
        int number;
        std::string digest;
        std::string unreadable;
    };
    std::vector<Listed> listed;
    // With 70 letters and batches of 32 the rounds cover 1 to 32, 33 to 64 and 65 to 70; an empty
    // mailbox makes no round.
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
        // Goes through the numbers in the order their TOP commands were sent, since pipelined
        // replies arrive in that order.
        for (int number = first; number <= last; ++number) {
            std::string unreadable;
            bool read = true;
            try {
                pop3.FetchHeader(number, header);
            } catch (const std::exception& failure) {
                // One letter never stops the listing: while the connection is still in step,
                // its row holds what is known of it.
                if (IsConnectionLost(failure) || !pop3.IsConnected()) {
                    throw;
                }
                unreadable = ErrorText(failure);
                read = false;
            }
            // Stays -1 when the single LIST reply had no entry for this letter.
            int size = -1;
            if (!pipelined) {
                size = pop3.MessageSize(number);
            } else if (const auto found = sizes.find(number); found != sizes.end()) {
                size = found->second;
            }
            LetterRow& row = letters.Row(number);
            std::string digest;
            if (read) {
                digest = ReadListRow(row, header, size);
            } else {
                row.size = size;
            }
            listed.push_back({number, std::move(digest), std::move(unreadable)});
            view.LetterRowsChanged(number, number);
            if (steps.selectEachRow) {
                session.SetCurrentRow(number);
                view.CurrentRowChanged(true);
            }
            view.StepProgress();
        }
        // Runs only after every reply of the batch has been read, so a command sent by a step
        // cannot get mixed up with outstanding TOP replies.
        for (const Listed& letter : listed) {
            // The reason doubles as the flag: a letter whose header was read carries an empty one.
            if (!letter.unreadable.empty()) {
                if (steps.unreadableRow) {
                    steps.unreadableRow(letter.number, letters.Row(letter.number).size,
                                        letter.unreadable);
                }
            } else if (steps.afterRow) {
                steps.afterRow(letters.Row(letter.number), letter.digest);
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
