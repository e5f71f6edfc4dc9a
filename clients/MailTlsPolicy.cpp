#include "clients/MailTlsPolicy.h"

#include "clients/IdPOP3.h"
#include "clients/IdSMTP.h"
#include "protocol/IdIOHandlerTLS.h"
#include "protocol/NetworkPolicy.h"

#include <memory>
#include <optional>

namespace velmorant {

namespace {

// Sets the time limits and gives the client a TLS-capable handler in place of none or of the
// plain socket one; returns the mode of the choice for its port. A handler of the caller's own
// that reaches no network (bytes in memory) is kept, and the client left without TLS: it has no
// network connection to protect.
std::optional<TIdUseTLS> PrepareClient(TIdExplicitTLSClient& client, int implicitTLSPort,
                                       ConnectionSecurity security, PrivatePeerTest isPrivate) {
    client.SetConnectTimeout(ProgramConnectTimeoutMs);
    client.SetReadTimeout(ProgramReadTimeoutMs);
    client.OnTLSNotAvailable = nullptr;
    TIdIOHandler* handler = client.IOHandler();
    if (!dynamic_cast<TIdIOHandlerTLS*>(handler)) {
        if (handler && !handler->ReachesNetwork())
            return std::nullopt;
        client.SetIOHandler(std::make_unique<TIdIOHandlerTLS>());
    }
    switch (security) {
    case ConnectionSecurity::ImplicitTLS:
        return utUseImplicitTLS;
    case ConnectionSecurity::StartTLS:
        return utUseRequireTLS;
    case ConnectionSecurity::None:
        return utNoTLSSupport;
    case ConnectionSecurity::Automatic:
        break;
    }
    if (client.Port() == implicitTLSPort)
        return utUseImplicitTLS;
    // Whether the server is private is known only once connected, from the address connected
    // to, not from the name the settings give.
    client.OnTLSNotAvailable = [&client, isPrivate = std::move(isPrivate)](bool& goOn) {
        goOn = isPrivate && isPrivate(client);
    };
    return utUseExplicitTLS;
}

template <typename Client>
void Apply(Client& client, ConnectionSecurity security, PrivatePeerTest isPrivate) {
    const auto mode =
        PrepareClient(client, Client::ImplicitTLSPort, security, std::move(isPrivate));
    if (!mode)
        return;
    // Switching to implicit TLS moves the regular port to the TLS one: the port is the user's.
    const int port = client.Port();
    client.SetUseTLS(*mode);
    client.SetPort(port);
}

} // namespace

bool PeerIsLoopback(const TIdTCPConnection& connection) {
    const TIdIOHandler* handler = connection.IOHandler();
    return handler != nullptr && handler->Opened() && handler->PeerIsLoopback();
}

void ApplyMailTlsPolicy(TIdPOP3& client, ConnectionSecurity security, PrivatePeerTest isPrivate) {
    Apply(client, security, std::move(isPrivate));
}

void ApplyMailTlsPolicy(TIdSMTP& client, ConnectionSecurity security, PrivatePeerTest isPrivate) {
    Apply(client, security, std::move(isPrivate));
}

} // namespace velmorant
