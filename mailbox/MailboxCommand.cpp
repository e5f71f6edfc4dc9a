/*
 * Carries the steps a mailbox command takes around its own work: connecting, restoring the window
 * and ending in a refusal. Refuse resets cursor and status through Finish before it throws.
 */
#include "mailbox/MailboxCommand.h"

#include "base/CommandRefused.h"
#include "clients/IdPOP3.h"
#include "mailbox/LetterList.h"
#include "mailbox/MailServerConnection.h"
#include "mailbox/MailboxSession.h"
#include "mailbox/MailboxView.h"

namespace velmorant {

MailboxCommand::MailboxCommand(MailboxView& view, MailboxSession& session)
    : view(view), session(session), connection(session.Connection()) {}

void MailboxCommand::Connect(std::initializer_list<ConnectStep> steps) {
    connection.Open(view, steps);
    if (!Pop3().IsConnected()) {
        Refuse(kNoIncomingServerMessage);
    }
}

void MailboxCommand::Finish() {
    view.SetBusyCursor(false);
    view.SetStatusText("");
}

void MailboxCommand::Refuse(const std::string& message) {
    Finish();
    throw CommandRefused(message);
}

int MailboxCommand::LocateRowLetter(int row) {
    // The ids are fetched afresh because POP3 numbers hold for one session only, so an earlier
    // number could name another letter.
    const RowLetter letter = session.Letters().Locate(Pop3().FetchUIDL()).Find(row);
    if (letter.kind != RowLetter::Found) {
        connection.Disconnect();
        Refuse(RowLetterMessage(letter));
    }
    return letter.number;
}

TIdPOP3& MailboxCommand::Pop3() {
    return connection.Pop3();
}

} // namespace velmorant
