#pragma once

// The main window's two mail clients and the preparation every server command makes: the online
// test, the check of the settings and the connection of both clients with the settings' values.
// The clients live as long as the window; each command connects them and says goodbye again.

#include "clients/MailTlsPolicy.h"
#include "platform/system/InternetConnection.h"
#include "settings/SettingsFile.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

namespace velmorant {

class ConnectionView;
class TIdPOP3;
class TIdSMTP;

inline constexpr char kNoInternetMessage[] = "Нет соединения с интернетом!";
inline constexpr char kMissingSettingsMessage[] =
    "Не все поля для соединения с почтовым сервером указаны! ";
inline constexpr char kNoIncomingServerMessage[] = "Нет подключения к серверу входящих сообщений!";
inline constexpr char kNoOutgoingServerMessage[] = "Нет подключения к серверу исходящих сообщений!";

// The window's status texts while a command connects (UTF-8).
inline constexpr char kConnectingStatus[] = "Соединение с почтовым сервером...";
inline constexpr char kSigningInStatus[] = "Подключение...";

// The steps a command takes to connect, in the order the command gives them.
enum class ConnectStep {
    Busy,          // the busy cursor
    Status,        // the command's first status text
    SigningIn,     // "Подключение..." in the status panel
    Repaint,       // pending window events let through, so the window shows what changed
    CheckSettings, // VvodHost
    Connect,       // ConnectToHost
    // The same two for a command that reads the mailbox alone: the outgoing server's settings
    // are not asked for and its client is not connected.
    CheckIncomingSettings,
    ConnectIncoming,
};

class MailServerConnection {
public:
    MailServerConnection();
    ~MailServerConnection();
    MailServerConnection(const MailServerConnection&) = delete;
    MailServerConnection& operator=(const MailServerConnection&) = delete;

    // The POP3 client logs in as it connects.
    TIdPOP3& Pop3() { return *pop3_; }
    TIdSMTP& Smtp() { return *smtp_; }

    // Whether the computer is online: the probe's answer when one is set, else the system's.
    bool IsConnectedToInternet() const;
    // Puts the probe's answer in the system's place (tests); an empty probe brings the system's
    // answer back. Returns the probe set before.
    InternetProbe SetInternetProbe(InternetProbe probe);

    // Run while either client waits for its server, so that a window can keep painting; nothing
    // by default.
    void SetWaitHook(std::function<void()> hook);

    // Whether a server that offers no TLS may be spoken to in plain text under "Автоматически":
    // by default, when the address connected to is a loopback address (tests put a test of
    // their own in its place).
    void SetPrivatePeerTest(PrivatePeerTest test);

    // When a setting the servers need is empty, or the saved password could not be decrypted:
    // says so, sets the normal cursor and opens the settings dialog. The caller goes on to
    // connect in every case.
    static void VvodHost(ConnectionView& view, ServersNeeded servers = ServersNeeded::Both);

    // Connects the POP3 client and, for Both, the SMTP client with the trimmed settings, each
    // closed first when still connected from before, with the connection security chosen for
    // its server. Offline: says so and touches neither client. A client that did not connect is
    // reported; a password that could not be decrypted (std::runtime_error, before either client
    // is touched), a port that is not a whole number and the clients' connection and login
    // failures are thrown.
    void ConnectToHost(ConnectionView& view, ServersNeeded servers = ServersNeeded::Both);

    // Takes the steps in order; status is the text of ConnectStep::Status. Whether the clients
    // are connected afterwards is for the caller to test.
    void Open(ConnectionView& view, std::initializer_list<ConnectStep> steps,
              const std::string& status = kConnectingStatus);

    // Disconnects the POP3 client, then the SMTP client. With quit, each says goodbye first (the
    // POP3 server then makes the deletions of the session final); without, the POP3 server keeps
    // every letter, which is how a command that failed before its work was saved must leave.
    // Both are closed in every case; a failed POP3 goodbye then passes on (its deletions were not
    // made final), an SMTP connection that was already gone does not.
    void Disconnect(bool quit = true);

private:
    std::unique_ptr<TIdPOP3> pop3_;
    std::unique_ptr<TIdSMTP> smtp_;
    InternetProbe internetProbe_;
    std::function<void()> waitHook_;
    PrivatePeerTest privatePeerTest_ = PeerIsLoopback;
};

} // namespace velmorant
