#include "mailbox/ViewLetter.h"

#include "clients/IdPOP3.h"
#include "mailbox/AttachmentStore.h"
#include "mailbox/LetterIds.h"
#include "mailbox/LetterText.h"
#include "mailbox/MailServerConnection.h"
#include "mailbox/MailboxView.h"
#include "mailbox/MessageList.h"
#include "message/IdMessage.h"

namespace velmorant {

void ViewLetter::Run() {
    view.SetStatusText("Проверка соединения с интеренетом...");
    if (!MailServerConnection::IsConnectedToInternet()) {
        Refuse(kNoInternetMessage);
        return;
    }
    view.SetStatusText(kConnectingStatus);
    view.SetBusyCursor(true);
    if (!Connect(true)) {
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
    const bool fetched = Pop3().FetchMessage(*number, message);

    view.SetLabelText(MailboxLabel::LetterNumber, std::to_string(row));
    view.SetTextLines({});
    view.SetLabelText(MailboxLabel::Sender, view.GridCell(kSenderColumn, row));
    view.SetLabelText(MailboxLabel::Received, view.GridCell(kReceivedColumn, row));
    view.SetLabelText(MailboxLabel::Subject, view.GridCell(kSubjectColumn, row));
    if (fetched) {
        view.SetTextLines(LetterText(message));
        SaveLetterAttachments(message, attachments, view);
    }
    Finish();
    connection.Disconnect();
}

} // namespace velmorant
