#include "protocol/IdTCPClient.h"

#include "base/ScopeGuard.h"

namespace velmorant {

void TIdTCPClientCustom::Connect() {
    if (IsConnected())
        throw EIdAlreadyConnected();
    TIdIOHandler& handler = EnsureIOHandler();
    handler.SetHost(host_);
    handler.SetPort(port_);
    handler.SetIPVersion(ipVersion_);
    if (connectTimeout_ > 0)
        handler.SetConnectTimeout(connectTimeout_);
    if (readTimeout_ > 0)
        handler.SetReadTimeout(readTimeout_);
    {
        const OnScopeFailure closeHandler([&handler] { handler.Close(); });
        handler.Open();
    }
    Connected();
}

} // namespace velmorant
