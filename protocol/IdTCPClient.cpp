#include "protocol/IdTCPClient.h"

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
    try {
        handler.Open();
    } catch (...) {
        handler.Close();
        throw;
    }
    Connected();
}

} // namespace velmorant
