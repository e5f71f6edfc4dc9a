#include "mailbox/MailServerConnection.h"

#include "clients/IdPOP3.h"
#include "clients/IdSMTP.h"
#include "clients/MailTlsPolicy.h"
#include "mailbox/MailboxView.h"
#include "platform/system/InternetConnection.h"
#include "protocol/ConnectionLost.h"
#include "text/Trim.h"

#include <charconv>
#include <exception>
#include <stdexcept>
#include <utility>

namespace velmorant {

namespace {

// The port field as a number; anything but a whole number of a port is an error that ends the
// command before the client is touched further.
int PortNumber(const std::string& field) {
    const std::string_view text = TrimView(field);
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || port < 1 ||
        port > 65535) {
        throw std::runtime_error("Неверный номер порта: \"" + std::string(text) + "\"");
    }
    return port;
}

// Closes a connection left open by an earlier command. It says goodbye, so that deletions made
// then become final; a connection the server has dropped meanwhile is simply closed.
template <typename Client>
void CloseLeftOpen(Client& client) {
    if (!client.IsConnected()) {
        return;
    }
    try {
        client.Disconnect(true);
    } catch (const std::exception& failure) {
        if (!IsConnectionLost(failure)) {
            throw;
        }
    }
}

// Connects one client with the server's host and port and the account of the settings, all
// trimmed; a client left connected from before is closed first. Tells the user when the client
// is not connected afterwards.
template <typename Client>
void ConnectClient(Client& client, const std::string& host, const std::string& port,
                   ConnectionSecurity security, const ConnectionSettings& settings,
                   ConnectionView& view, const char* notConnectedMessage,
                   const std::function<void()>& waitHook, const PrivatePeerTest& isPrivate) {
    CloseLeftOpen(client);
    client.SetHost(Trim(host));
    client.SetPort(PortNumber(port));
    client.SetUsername(Trim(settings.login));
    client.SetPassword(Trim(settings.password));
    ApplyMailTlsPolicy(client, security, isPrivate);
    if (TIdIOHandler* handler = client.IOHandler()) {
        handler->SetWaitHook(waitHook);
    }
    client.Connect();
    if (!client.IsConnected()) {
        view.ShowMessage(notConnectedMessage);
        view.SetStatusText("");
    }
}

} // namespace

MailServerConnection::MailServerConnection()
    : pop3_(std::make_unique<TIdPOP3>()), smtp_(std::make_unique<TIdSMTP>()) {
    pop3_->SetAutoLogin(true);
}

MailServerConnection::~MailServerConnection() {
    // The program is ending: the servers keep what was not said goodbye to.
    pop3_->Disconnect(false);
    smtp_->Disconnect(false);
}

bool MailServerConnection::IsConnectedToInternet() const {
    return internetProbe_ ? internetProbe_() : SystemReportsInternetConnection();
}

InternetProbe MailServerConnection::SetInternetProbe(InternetProbe probe) {
    return std::exchange(internetProbe_, std::move(probe));
}

void MailServerConnection::SetWaitHook(std::function<void()> hook) {
    waitHook_ = std::move(hook);
    for (TIdIOHandler* handler : {pop3_->IOHandler(), smtp_->IOHandler()}) {
        if (handler != nullptr) {
            handler->SetWaitHook(waitHook_);
        }
    }
}

void MailServerConnection::SetPrivatePeerTest(PrivatePeerTest test) {
    privatePeerTest_ = std::move(test);
}

void MailServerConnection::VvodHost(ConnectionView& view, ServersNeeded servers) {
    const ConnectionSettings settings = view.Settings();
    if (!HasRequiredSettings(settings, servers)) {
        view.ShowMessage(settings.passwordUnreadable ? kPasswordUnreadableMessage
                                                     : kMissingSettingsMessage);
        view.SetBusyCursor(false);
        view.OpenSettingsDialog();
    }
}

void MailServerConnection::Open(ConnectionView& view, std::initializer_list<ConnectStep> steps,
                                const std::string& status) {
    for (const ConnectStep step : steps) {
        switch (step) {
        case ConnectStep::Busy:
            view.SetBusyCursor(true);
            break;
        case ConnectStep::Status:
            view.SetStatusText(status);
            break;
        case ConnectStep::SigningIn:
            view.SetStatusText(kSigningInStatus);
            break;
        case ConnectStep::Repaint:
            view.ProcessPendingEvents();
            break;
        case ConnectStep::CheckSettings:
            VvodHost(view);
            break;
        case ConnectStep::Connect:
            ConnectToHost(view);
            break;
        case ConnectStep::CheckIncomingSettings:
            VvodHost(view, ServersNeeded::Incoming);
            break;
        case ConnectStep::ConnectIncoming:
            ConnectToHost(view, ServersNeeded::Incoming);
            break;
        }
    }
}

void MailServerConnection::ConnectToHost(ConnectionView& view, ServersNeeded servers) {
    if (!IsConnectedToInternet()) {
        view.ShowMessage(kNoInternetMessage);
        view.SetStatusText("");
        return;
    }
    const ConnectionSettings settings = view.Settings();
    // The servers must never be offered what is left of a password that could not be read.
    if (settings.passwordUnreadable) {
        throw std::runtime_error(kPasswordUnreadableMessage);
    }

    ConnectClient(*pop3_, settings.incomingHost, settings.incomingPort, settings.incomingSecurity,
                  settings, view, kNoIncomingServerMessage, waitHook_, privatePeerTest_);
    if (servers == ServersNeeded::Incoming) {
        return;
    }
    ConnectClient(*smtp_, settings.outgoingHost, settings.outgoingPort, settings.outgoingSecurity,
                  settings, view, kNoOutgoingServerMessage, waitHook_, privatePeerTest_);
}

void MailServerConnection::Disconnect(bool quit) {
    std::exception_ptr failure;
    try {
        pop3_->Disconnect(quit);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        smtp_->Disconnect(quit);
    } catch (const std::exception& smtpFailure) {
        // The outgoing server's goodbye decides nothing; a dropped connection is no error.
        if (!failure && !IsConnectionLost(smtpFailure)) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace velmorant
