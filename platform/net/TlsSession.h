#pragma once

// The client side of a TLS session (OpenSSL) over an already connected socket descriptor.
// The server's certificate is verified against the system trust store (SSL_CERT_FILE and
// SSL_CERT_DIR are honoured) and must name the host; a name is also sent as SNI.

#include "platform/net/NetError.h"
#include "platform/net/TcpSocket.h"

#include <cstddef>
#include <memory>
#include <string>

struct ssl_st;
struct ssl_ctx_st;

namespace velmorant {

class TlsSession {
public:
    // descriptor must be a connected, non-blocking socket that outlives the session. The wait
    // hook, normally the socket's own, runs while the session waits; it must outlive the
    // session too.
    TlsSession(int descriptor, const std::string& host,
               const ConnectionWaitHook* waitHook = nullptr);
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;
    ~TlsSession();

    // Runs the handshake and the certificate checks; waitMs bounds each wait for the server
    // (0: without limit). Any failure raises TlsError.
    void Handshake(int waitMs);
    // As TcpSocket::Receive, on the decrypted stream.
    long Receive(char* buffer, std::size_t capacity, int waitMs);
    void Send(const char* data, std::size_t size, int waitMs);
    // Sends the closing alert without waiting for the server's.
    void Shutdown();

private:
    [[noreturn]] void Fail(const std::string& operation, int sslError);
    const ConnectionWaitHook& WaitHook() const;

    struct OpenSslDeleter {
        void operator()(ssl_ctx_st* context) const;
        void operator()(ssl_st* ssl) const;
    };

    int descriptor_;
    std::string host_;
    const ConnectionWaitHook* waitHook_;
    std::unique_ptr<ssl_ctx_st, OpenSslDeleter> context_;
    std::unique_ptr<ssl_st, OpenSslDeleter> ssl_;
};

} // namespace velmorant
