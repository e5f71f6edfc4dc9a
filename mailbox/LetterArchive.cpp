#include "mailbox/LetterArchive.h"

#include "mailbox/LetterIds.h"
#include "mailbox/MailboxView.h"
#include "mailbox/RecordLog.h"
#include "text/Trim.h"
#include "text/Windows1251Utf8.h"

namespace velmorant {

namespace {

std::string Stored(MailboxLabel label, const MailboxView& view) {
    return Utf8ToWindows1251Referenced(view.LabelText(label));
}

} // namespace

std::string LetterFromRecord(const MailboxView& view) {
    std::vector<std::string> lines = view.TextLines();
    for (std::string& line : lines) {
        line = Utf8ToWindows1251Referenced(line);
    }
    return FormatRecord({{"Получено", Stored(MailboxLabel::Received, view)},
                         {"От", Stored(MailboxLabel::Sender, view)},
                         {"Тема", Stored(MailboxLabel::Subject, view)}},
                        lines);
}

void SaveLetterFrom(MailboxView& view, const std::string& folder) {
    if (view.LetterCount() < 1) {
        view.ShowMessage(kNotListedMessage);
        return;
    }
    if (TrimView(view.LabelText(MailboxLabel::LetterNumber)).empty()) {
        view.ShowMessage("Нет прочитанного письма!");
        return;
    }
    AppendRecord(folder + kArchiveFileName, LetterFromRecord(view));
    view.ShowMessage("Письмо сохранено!");
}

ReplyDraft MakeReply(const MailboxView& view) {
    ReplyDraft reply;
    const std::string sender = view.LabelText(MailboxLabel::Sender);
    const std::string subject = view.LabelText(MailboxLabel::Subject);
    reply.lines = {
        "-----Исходное письмо-----",
        "От: " + sender,
        "Получено: " + view.LabelText(MailboxLabel::Received),
        "Тема: " + subject,
        std::string(),
    };
    for (std::string& line : view.TextLines()) {
        reply.lines.push_back(std::move(line));
    }
    reply.address = sender;
    reply.subject = "RE: " + subject;
    return reply;
}

} // namespace velmorant
