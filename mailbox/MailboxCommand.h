#pragma once

// What the main window's server commands share: the window, the connection, and the steps that
// come before each command's own work.

#include "mailbox/MailServerConnection.h"

#include <optional>
#include <string>

namespace velmorant {

class MailboxView;
class TIdPOP3;

class MailboxCommand {
public:
    MailboxCommand(MailboxView& view, MailServerConnection& connection)
        : view(view), connection(connection) {}

protected:
    // Takes the command's steps to connect (MailServerConnection::Open). False, after saying so
    // and setting the normal cursor and an empty status, when the POP3 client is not connected.
    bool Connect(std::initializer_list<ConnectStep> steps);
    // Sets the normal cursor and empties the status panel.
    void Finish();
    // Tells the user and ends the command: message, empty status, normal cursor.
    void Refuse(const std::string& message);
    // The number the letter of the grid's row has on the server in this connection. Without
    // one, tells the user why, ends the command and closes the connection.
    std::optional<int> LocateRowLetter(int row);

    TIdPOP3& Pop3();

    MailboxView& view;
    MailServerConnection& connection;
};

} // namespace velmorant
