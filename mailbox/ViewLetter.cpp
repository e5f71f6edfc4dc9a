#include "mailbox/ViewLetter.h"

#include "clients/IdPOP3.h"
#include "mailbox/AttachmentStore.h"
#include "mailbox/DroppedAttachments.h"
#include "mailbox/LetterIds.h"
#include "mailbox/MailServerConnection.h"
#include "mailbox/MailboxView.h"
#include "mailbox/MessageList.h"
#include "message/IdMessage.h"
#include "message/LetterText.h"

namespace velmorant {

void ShowLetterHeading(MailboxView& view, int row, ReceivedLabel received) {
    view.SetLabelText(MailboxLabel::LetterNumber, std::to_string(row));
    view.SetTextLines({});
    view.SetLabelText(MailboxLabel::Sender, view.GridCell(kSenderColumn, row));
    if (received == ReceivedLabel::Copied) {
        view.SetLabelText(MailboxLabel::Received, view.GridCell(kReceivedColumn, row));
    }
    view.SetLabelText(MailboxLabel::Subject, view.GridCell(kSubjectColumn, row));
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

ShownText ShowLetterContent(MailboxView& view, TIdMessage& message, AttachmentStore& attachments) {
    ShownText text = ReadLetterText(message);
    view.SetTextLines(ShownLines(text.lines));
    SaveLetterAttachments(message, attachments, view);
    return text;
}

void ViewLetter::Run() {
    view.SetStatusText("Проверка соединения с интернетом...");
    if (!connection.IsConnectedToInternet()) {
        Refuse(kNoInternetMessage);
        return;
    }
    if (!Connect({ConnectStep::Status, ConnectStep::Busy, ConnectStep::CheckSettings,
                  ConnectStep::SigningIn, ConnectStep::Repaint, ConnectStep::Connect})) {
        return;
    }
    if (view.LetterCount() < 1 || !view.RowIds().Listed()) {
        // The connection stays open; the next command's connect closes it.
        Refuse(kNotListedMessage);
        return;
    }
    view.SetStatusText("Чтение письма...");
    view.SetBusyCursor(true);
    message.Clear();
    view.ClearAttachmentItems();

    const int row = view.GridRow();
    const std::optional<int> number = LocateRowLetter(row);
    if (!number) {
        return;
    }
    // A letter the server no longer gives leaves the text and the attachments empty.
    DroppedAttachmentWatch dropped(Pop3());
    const bool fetched = Pop3().FetchMessage(*number, message);

    ShowLetterHeading(view, row, ReceivedLabel::Copied);
    if (fetched) {
        ShowLetterContent(view, message, attachments);
    }
    Finish();
    connection.Disconnect();
    // The rest of the letter is shown; the user learns which attachments are missing from it.
    if (!dropped.Dropped().empty()) {
        view.ShowMessage(DroppedAttachmentsMessage(dropped.Dropped()));
    }
}

} // namespace velmorant
