#include "protocol/clients/MailTlsPolicy.h"

#include "protocol/IdIOHandlerTLS.h"
#include "protocol/NetworkPolicy.h"
#include "protocol/clients/IdPOP3.h"
#include "protocol/clients/IdSMTP.h"

#include <memory>

namespace velmorant {

namespace {

// Gives the client a TLS-capable handler (kept when it has one) and the time limits; returns
// the mode for its port.
TIdUseTLS PrepareClient(TIdExplicitTLSClient& client, int implicitTLSPort) {
    client.SetConnectTimeout(ProgramConnectTimeoutMs);
    client.SetReadTimeout(ProgramReadTimeoutMs);
    if (!dynamic_cast<TIdIOHandlerTLS*>(client.IOHandler()))
        client.SetIOHandler(std::make_unique<TIdIOHandlerTLS>());
    return client.Port() == implicitTLSPort ? utUseImplicitTLS : utUseExplicitTLS;
}

} // namespace

void ApplyMailTlsPolicy(TIdPOP3& client) {
    client.SetUseTLS(PrepareClient(client, TIdPOP3::ImplicitTLSPort));
}

void ApplyMailTlsPolicy(TIdSMTP& client) {
    client.SetUseTLS(PrepareClient(client, TIdSMTP::ImplicitTLSPort));
}

} // namespace velmorant
