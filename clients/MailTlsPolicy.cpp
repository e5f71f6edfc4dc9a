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
// plain socket one; returns the mode for its port. A handler of the caller's own that reaches
// no network (bytes in memory) is kept, and the client left without TLS: it has no network
// connection to protect.
std::optional<TIdUseTLS> PrepareClient(TIdExplicitTLSClient& client, int implicitTLSPort) {
    client.SetConnectTimeout(ProgramConnectTimeoutMs);
    client.SetReadTimeout(ProgramReadTimeoutMs);
    TIdIOHandler* handler = client.IOHandler();
    if (!dynamic_cast<TIdIOHandlerTLS*>(handler)) {
        if (handler && !handler->ReachesNetwork())
            return std::nullopt;
        client.SetIOHandler(std::make_unique<TIdIOHandlerTLS>());
    }
    return client.Port() == implicitTLSPort ? utUseImplicitTLS : utUseExplicitTLS;
}

} // namespace

void ApplyMailTlsPolicy(TIdPOP3& client) {
    if (const auto mode = PrepareClient(client, TIdPOP3::ImplicitTLSPort))
        client.SetUseTLS(*mode);
}

void ApplyMailTlsPolicy(TIdSMTP& client) {
    if (const auto mode = PrepareClient(client, TIdSMTP::ImplicitTLSPort))
        client.SetUseTLS(*mode);
}

} // namespace velmorant
