/*
 * Turns the session's shown letter into text for two uses: a Windows-1251 record appended to the
 * archive, and a reply draft that stays in UTF-8. Both write the received date through
 * ReceivedText, so its form is the same in each. Saving checks the session first, then builds and
 * appends the record, and reports success last.
 */
#include "mailbox/LetterArchive.h"

#include "base/CommandRefused.h"
#include "mailbox/LetterList.h"
#include "mailbox/MailboxSession.h"
#include "mailbox/MailboxView.h"
#include "mailbox/RecordLog.h"
#include "text/Windows1251Utf8.h"

namespace velmorant {

namespace {

std::string ReceivedText(const MailboxSession& session) {
    return ListDate(session.Shown().received, session.Months());
}

} // namespace

std::string LetterFromRecord(const MailboxSession& session) {
    const ShownLetter& shown = session.Shown();
    std::vector<std::string> lines;
    lines.reserve(shown.lines.size());
    for (const std::string& line : shown.lines) {
        lines.push_back(Utf8ToWindows1251Referenced(line));
    }
    return FormatRecord({{"Получено", Utf8ToWindows1251Referenced(ReceivedText(session))},
                         {"От", Utf8ToWindows1251Referenced(shown.sender)},
                         {"Тема", Utf8ToWindows1251Referenced(shown.subject)}},
                        lines);
}

void SaveLetterFrom(MailboxView& view, const MailboxSession& session, const std::string& folder) {
    if (session.LetterCount() < 1) {
        throw CommandRefused(kNotListedMessage);
    }
    // Letters can be listed while none has been read yet; number 0 marks that state.
    if (session.Shown().number == 0) {
        throw CommandRefused("Нет прочитанного письма!");
    }
    AppendRecord(folder + kArchiveFileName, LetterFromRecord(session));
    view.ShowMessage("Письмо сохранено!");
}

ReplyDraft MakeReply(const MailboxSession& session) {
    const ShownLetter& shown = session.Shown();
    ReplyDraft reply;
    // The empty last string is the blank line between the heading and the quoted text.
    reply.lines = {
        "-----Исходное письмо-----", "От: " + shown.sender, "Получено: " + ReceivedText(session),
        "Тема: " + shown.subject,    std::string(),
    };
    reply.lines.insert(reply.lines.end(), shown.lines.begin(), shown.lines.end());
    reply.address = shown.sender;
    // The prefix is added whatever the subject holds: "RE: План" becomes "RE: RE: План".
    reply.subject = "RE: " + shown.subject;
    return reply;
}

} // namespace velmorant
