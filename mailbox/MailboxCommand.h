#pragma once

// What the main window's server commands share: the window, the session with its connection, and
// the steps that come before each command's own work.

#include "mailbox/MailServerConnection.h"

#include <string>

namespace velmorant {

class MailboxSession;
class MailboxView;
class TIdPOP3;

class MailboxCommand {
public:
    MailboxCommand(MailboxView& view, MailboxSession& session);

protected:
    // Takes the command's steps to connect (MailServerConnection::Open); refuses
    // (kNoIncomingServerMessage) when the POP3 client is not connected.
    void Connect(std::initializer_list<ConnectStep> steps);
    // Sets the normal cursor and empties the status panel.
    void Finish();
    // Ends the command: empty status, normal cursor, then CommandRefused with the message.
    [[noreturn]] void Refuse(const std::string& message);
    // The number the letter of the listed row has on the server in this connection. Without
    // one, closes the connection and refuses with why.
    int LocateRowLetter(int row);

    TIdPOP3& Pop3();

    MailboxView& view;
    MailboxSession& session;
    MailServerConnection& connection;
};

} // namespace velmorant
