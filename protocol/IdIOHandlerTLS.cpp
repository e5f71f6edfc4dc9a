/*
 * Sends and receives through a TLS session while one exists and through the plain socket
 * otherwise. StartTLS creates that session over the already open descriptor, either straight from
 * TransportOpen or later at the protocol's request, and TransportClose ends it.
 */
#include "protocol/IdIOHandlerTLS.h"

#include "base/ScopeGuard.h"

namespace velmorant {

void TIdIOHandlerTLS::StartTLS() {
    if (!TransportAllocated())
        throw EIdNotConnected("Not Connected");
    DiscardInput();
    session_.reset();
    const OnScopeFailure closeSocket([this] { TIdIOHandlerStack::TransportClose(); });
    WithTransportErrors([&] {
        auto session =
            std::make_unique<TlsSession>(Socket().Descriptor(), Host(), &Socket().WaitHook());
        session->Handshake(ReadTimeout());
        // Stored after the handshake has succeeded, so a failed one never leaves TLSActive true.
        session_ = std::move(session);
    });
}

void TIdIOHandlerTLS::TransportOpen() {
    session_.reset();
    TIdIOHandlerStack::TransportOpen();
    if (tlsAtConnect_ && TransportAllocated())
        StartTLS();
}

long TIdIOHandlerTLS::TransportReceive(char* buffer, std::size_t capacity, int waitMs) {
    if (session_)
        return WithTransportErrors([&] { return session_->Receive(buffer, capacity, waitMs); });
    return TIdIOHandlerStack::TransportReceive(buffer, capacity, waitMs);
}

void TIdIOHandlerTLS::TransportSend(const char* data, std::size_t size) {
    if (session_) {
        WithTransportErrors([&] { session_->Send(data, size, ReadTimeout()); });
        return;
    }
    TIdIOHandlerStack::TransportSend(data, size);
}

void TIdIOHandlerTLS::TransportClose() {
    if (session_) {
        // The session runs over the socket's descriptor, so it is shut down before the socket
        // closes.
        session_->Shutdown();
        session_.reset();
    }
    TIdIOHandlerStack::TransportClose();
}

} // namespace velmorant
