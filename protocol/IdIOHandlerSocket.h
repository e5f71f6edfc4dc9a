#pragma once

// The I/O handler over a TCP socket, and the one a connection creates by default.

#include "platform/net/TcpSocket.h"
#include "protocol/IdIOHandler.h"
#include "protocol/IdTransportErrors.h"

namespace velmorant {

// Transport failures come out as EIdSocketError (and EIdTLSError from the TLS handler).
class TIdIOHandlerSocket : public TIdIOHandler {
public:
    static std::string LocalHostName() { return TcpSocket::LocalHostName(); }

    void SetWaitHook(std::function<void()> hook) override { socket_.SetWaitHook(std::move(hook)); }
    bool PeerIsLoopback() const override { return socket_.PeerIsLoopback(); }

protected:
    // Connects to Host:Port when both are set; a positive ConnectTimeout bounds the connect
    // (EIdConnectTimeout). With no host nothing is opened and every read finds the connection
    // closed.
    void TransportOpen() override;
    long TransportReceive(char* buffer, std::size_t capacity, int waitMs) override;
    void TransportSend(const char* data, std::size_t size) override;
    void TransportClose() override { socket_.Close(); }
    bool TransportAllocated() const override { return socket_.Allocated(); }

    TcpSocket& Socket() { return socket_; }

private:
    TcpSocket socket_;
};

class TIdIOHandlerStack : public TIdIOHandlerSocket {};

} // namespace velmorant
