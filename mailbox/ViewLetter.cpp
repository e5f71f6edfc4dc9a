#include "mailbox/ViewLetter.h"

#include "clients/IdPOP3.h"
#include "mailbox/AttachmentStore.h"
#include "mailbox/DroppedAttachments.h"
#include "mailbox/LetterList.h"
#include "mailbox/MailServerConnection.h"
#include "mailbox/MailboxSession.h"
#include "mailbox/MailboxView.h"
#include "message/IdMessage.h"
#include "message/LetterText.h"

namespace velmorant {

void ShowLetterHeading(MailboxSession& session, int row, ReceivedLabel received) {
    const LetterRow& letter = session.Letters().Row(row);
    ShownLetter& shown = session.Shown();
    shown.number = row;
    shown.lines.clear();
    shown.sender = letter.sender;
    if (received == ReceivedLabel::Copied) {
        shown.received = letter.date;
    }
    shown.subject = letter.subject;
}

std::vector<std::string> ShownLines(const std::vector<std::string>& lines) {
    std::vector<std::string> shown;
    shown.reserve(lines.size());
    for (const std::string& line : lines) {
        if (line.size() <= kMaxShownLine) {
            shown.push_back(line);
            continue;
        }
        std::size_t cut = kMaxShownLine;
        // Never inside a UTF-8 sequence; a single-byte text loses at most three more bytes.
        for (int back = 0;
             back < 3 && cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80;
             ++back) {
            --cut;
        }
        shown.push_back(line.substr(0, cut) + kCutLineMark);
    }
    return shown;
}

ShownText ShowLetterContent(MailboxView& view, MailboxSession& session,
                            AttachmentStore& attachments) {
    ShownText text = ReadLetterText(session.Message());
    ShownLetter& shown = session.Shown();
    shown.lines = ShownLines(text.lines);
    try {
        SaveLetterAttachments(session.Message(), attachments, shown.attachments);
    } catch (...) {
        // The files saved before the failure are listed.
        view.ShownLetterChanged();
        throw;
    }
    view.ShownLetterChanged();
    return text;
}

void ViewLetter::Run() {
    view.SetStatusText("Проверка соединения с интернетом...");
    if (!connection.IsConnectedToInternet()) {
        Refuse(kNoInternetMessage);
    }
    Connect({ConnectStep::Status, ConnectStep::Busy, ConnectStep::CheckSettings,
             ConnectStep::SigningIn, ConnectStep::Repaint, ConnectStep::Connect});
    if (session.LetterCount() < 1 || !session.Letters().Listed()) {
        // The connection stays open; the next command's connect closes it.
        Refuse(kNotListedMessage);
    }
    view.SetStatusText("Чтение письма...");
    view.SetBusyCursor(true);
    TIdMessage& message = session.Message();
    message.Clear();
    session.Shown().attachments.clear();
    view.ShownLetterChanged();

    const int row = session.CurrentRow();
    const int number = LocateRowLetter(row);
    // A letter the server no longer gives leaves the text and the attachments empty.
    DroppedAttachmentWatch dropped(Pop3());
    const bool fetched = Pop3().FetchMessage(number, message);

    ShowLetterHeading(session, row, ReceivedLabel::Copied);
    if (fetched) {
        ShowLetterContent(view, session, session.Attachments());
    } else {
        view.ShownLetterChanged();
    }
    Finish();
    connection.Disconnect();
    // The rest of the letter is shown; the user learns which attachments are missing from it.
    if (!dropped.Dropped().empty()) {
        view.ShowMessage(DroppedAttachmentsMessage(dropped.Dropped()));
    }
}

} // namespace velmorant
