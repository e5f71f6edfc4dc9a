/*
 * Connects a client: takes the assigned handler or creates one, aims it at the target, opens it,
 * then fires OnConnected.
 */
#include "protocol/IdTCPClient.h"

#include "base/ScopeGuard.h"

namespace velmorant {

void TIdTCPClientCustom::Connect() {
    if (IsConnected())
        throw EIdAlreadyConnected();
    TIdIOHandler& handler = EnsureIOHandler();
    handler.Aim(target_);
    {
        const OnScopeFailure closeHandler([&handler] { handler.Close(); });
        handler.Open();
    }
    Connected();
}

} // namespace velmorant
