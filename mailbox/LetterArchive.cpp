#include "mailbox/LetterArchive.h"

#include "mailbox/LetterIds.h"
#include "mailbox/MailboxView.h"
#include "mailbox/RecordLog.h"
#include "text/Trim.h"
#include "text/Windows1251Utf8.h"

namespace velmorant {

namespace {

std::string Text(const char* utf8) {
    return Utf8ToWindows1251(utf8);
}

} // namespace

std::string LetterFromRecord(const MailboxView& view) {
    return FormatRecord({{"Получено", view.LabelText(MailboxLabel::Received)},
                         {"От", view.LabelText(MailboxLabel::Sender)},
                         {"Тема", view.LabelText(MailboxLabel::Subject)}},
                        view.TextLines());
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
        Text("-----Исходное письмо-----"),
        Text("От: ") + sender,
        Text("Получено: ") + view.LabelText(MailboxLabel::Received),
        Text("Тема: ") + subject,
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
