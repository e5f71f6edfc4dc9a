#pragma once

// The TLS-capable I/O handler: a socket handler that can run its stream through TLS, either
// from the connect on (implicit TLS) or from a point the protocol chooses (STLS, STARTTLS).

#include "platform/net/TlsSession.h"
#include "protocol/IdIOHandlerSocket.h"

#include <memory>

namespace velmorant {

class TIdIOHandlerTLS : public TIdIOHandlerStack {
public:
    // With true, TLS starts as soon as the TCP connection is open.
    void SetTLSAtConnect(bool value) { tlsAtConnect_ = value; }
    bool TLSAtConnect() const { return tlsAtConnect_; }
    bool TLSActive() const { return session_ != nullptr; }

    // Runs the handshake on the open connection and verifies the server's certificate for
    // Host. Unread plain bytes are discarded first, so nothing sent before the handshake is
    // read as if it were protected. A failure raises EIdTLSError and closes the socket: the
    // connection never goes on in plain text.
    void StartTLS();

protected:
    void TransportOpen() override;
    long TransportReceive(char* buffer, std::size_t capacity, int waitMs) override;
    void TransportSend(const char* data, std::size_t size) override;
    void TransportClose() override;

private:
    bool tlsAtConnect_ = false;
    std::unique_ptr<TlsSession> session_;
};

} // namespace velmorant
