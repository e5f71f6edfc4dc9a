#include "mailbox/MailboxCommand.h"

#include "clients/IdPOP3.h"
#include "mailbox/LetterIds.h"
#include "mailbox/MailServerConnection.h"
#include "mailbox/MailboxView.h"

namespace velmorant {

bool MailboxCommand::Connect(std::initializer_list<ConnectStep> steps) {
    connection.Open(view, steps);
    if (!Pop3().IsConnected()) {
        Refuse(kNoIncomingServerMessage);
        return false;
    }
    return true;
}

void MailboxCommand::Finish() {
    view.SetBusyCursor(false);
    view.SetStatusText("");
}

void MailboxCommand::Refuse(const std::string& message) {
    view.ShowMessage(message);
    Finish();
}

std::optional<int> MailboxCommand::LocateRowLetter(int row) {
    const RowLetter letter = view.RowIds().Locate(Pop3().FetchUIDL()).Find(row);
    if (letter.kind != RowLetter::Found) {
        Refuse(RowLetterMessage(letter));
        connection.Disconnect();
        return std::nullopt;
    }
    return letter.number;
}

TIdPOP3& MailboxCommand::Pop3() {
    return connection.Pop3();
}

} // namespace velmorant
