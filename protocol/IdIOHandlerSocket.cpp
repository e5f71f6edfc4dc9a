/*
 * Connects to Host and Port over TCP and moves bytes through the socket, with each connect,
 * receive and send run inside WithTransportErrors so that socket failures surface as the protocol
 * layer's exceptions.
 */
#include "protocol/IdIOHandlerSocket.h"

namespace velmorant {

void TIdIOHandlerSocket::TransportOpen() {
    if (Host().empty() || Port() <= 0)
        return;
    const std::string peer = Host() + ":" + std::to_string(Port());
    DoStatus(hsConnecting, "Connecting to " + peer + ".");
    const AddressPreference preference =
        IPVersion() == Id_IPv6 ? AddressPreference::IPv6First : AddressPreference::IPv4First;
    // A false result becomes EIdConnectTimeout, so hsConnected is not reported for it.
    const bool connected = WithTransportErrors(
        [&] { return socket_.Connect(Host(), Port(), preference, UseNagle(), ConnectTimeout()); });
    if (!connected)
        throw EIdConnectTimeout();
    DoStatus(hsConnected, "Connected to " + peer + ".");
}

long TIdIOHandlerSocket::TransportReceive(char* buffer, std::size_t capacity, int waitMs) {
    // The socket's result is returned unchanged, so both layers must use the same no-data value.
    static_assert(TcpSocket::kNoData == kNoData);
    return WithTransportErrors([&] { return socket_.Receive(buffer, capacity, waitMs); });
}

void TIdIOHandlerSocket::TransportSend(const char* data, std::size_t size) {
    // A peer that stops taking bytes is bounded like one that stops sending them.
    WithTransportErrors([&] { socket_.Send(data, size, ReadTimeout()); });
}

} // namespace velmorant
