#pragma once

// What the main window's server commands share: the window, the connection, and the steps that
// come before each command's own work.

#include <optional>
#include <string>

namespace velmorant {

class MailboxView;
class MailServerConnection;
class TIdPOP3;

// The window's texts of the commands (UTF-8).
inline constexpr char kConnectingStatus[] = "Соединение с почтовым сервером...";
inline constexpr char kSigningInStatus[] = "Подключение...";

class MailboxCommand {
public:
    MailboxCommand(MailboxView& view, MailServerConnection& connection)
        : view(view), connection(connection) {}

protected:
    // Checks the settings and connects both clients, writing "Подключение..." and letting the
    // window repaint before the connect when signingInStatus is set. False, after saying so and
    // setting the normal cursor and an empty status, when the POP3 client is not connected.
    bool Connect(bool signingInStatus);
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
