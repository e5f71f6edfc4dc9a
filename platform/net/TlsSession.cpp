/*
 * Runs a TLS client over a descriptor it does not own, through a small custom BIO. The constructor
 * prepares the context, the certificate checks and the BIO; Handshake must succeed before the
 * certificate has been checked. Handshake, Receive and Send share one pattern: clear OpenSSL's
 * error queue, make the call, and on WANT_READ or WANT_WRITE wait for that direction and repeat.
 * The BIO callbacks pass a blocked socket up as a retry flag, and errno carries system errors past
 * OpenSSL to the code that builds the exceptions.
 */
#include "platform/net/TlsSession.h"

#include "platform/net/TcpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

namespace velmorant {

namespace {

using Clock = std::chrono::steady_clock;

// A socket BIO that sends with MSG_NOSIGNAL: a server that goes away must surface as an error,
// not as SIGPIPE ending the program.
int Descriptor(BIO* bio) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
}

int SocketWrite(BIO* bio, const char* data, std::size_t size, std::size_t* written) {
    BIO_clear_retry_flags(bio);
    ssize_t result = send(Descriptor(bio), data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (result >= 0) {
        *written = static_cast<std::size_t>(result);
        return 1;
    }
    // The retry flag is what makes SSL_get_error answer WANT_WRITE; without it a full send buffer
    // would look like a broken connection.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        BIO_set_retry_write(bio);
    return 0;
}

int SocketRead(BIO* bio, char* data, std::size_t size, std::size_t* read) {
    BIO_clear_retry_flags(bio);
    ssize_t result = recv(Descriptor(bio), data, size, MSG_DONTWAIT);
    if (result > 0) {
        *read = static_cast<std::size_t>(result);
        return 1;
    }
    // End of stream gets no retry flag and a zero errno. Receive and Fail read that zero as "the
    // peer closed", so an old errno must not remain here.
    if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_read(bio);
    else if (result == 0)
        errno = 0;
    return 0;
}

long SocketControl(BIO*, int command, long, void*) {
    // OpenSSL flushes the BIO during the handshake and needs a success. Nothing is buffered here,
    // so there is nothing to do; other commands are answered as unsupported.
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int SocketCreate(BIO* bio) {
    // OpenSSL refuses to read or write through a BIO that is not marked as initialised. The
    // descriptor follows later, from the session's constructor.
    BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD* SocketMethod() {
    // Built once, on first use, and shared by all sessions for the life of the program.
    static BIO_METHOD* method = [] {
        BIO_METHOD* created =
            BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "velmorant socket");
        BIO_meth_set_write_ex(created, SocketWrite);
        BIO_meth_set_read_ex(created, SocketRead);
        BIO_meth_set_ctrl(created, SocketControl);
        BIO_meth_set_create(created, SocketCreate);
        return created;
    }();
    return method;
}

bool IsAddressLiteral(const std::string& host) {
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), address) == 1 ||
           inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// Takes the oldest entry off the thread's queue. An empty answer means nothing was queued, which
// lets Fail go on to its next source.
std::string QueuedErrorText() {
    unsigned long error = ERR_get_error();
    if (error == 0)
        return std::string();
    const char* reason = ERR_reason_error_string(error);
    if (reason)
        return reason;
    char text[256];
    ERR_error_string_n(error, text, sizeof text);
    return text;
}

int RemainingMs(bool bounded, Clock::time_point deadline) {
    if (!bounded)
        return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

} // namespace

TlsSession::TlsSession(int descriptor, const std::string& host, const ConnectionWaitHook* waitHook)
    : descriptor_(descriptor), host_(host), waitHook_(waitHook) {
    context_.reset(SSL_CTX_new(TLS_client_method()));
    if (!context_)
        throw TlsError("TLS with " + host_ + " could not start: " + QueuedErrorText());
    SSL_CTX_set_min_proto_version(context_.get(), TLS1_2_VERSION);
    // Servers that close without the closing alert are common; a line protocol never takes an
    // unterminated last line, so a plain end of stream is read as a close.
    SSL_CTX_set_options(context_.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
    // With SSL_VERIFY_PEER a client's handshake fails on a bad certificate; without it the
    // handshake would go on regardless.
    SSL_CTX_set_verify(context_.get(), SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_set_default_verify_paths(context_.get()) != 1)
        throw TlsError("TLS with " + host_ +
                       " could not load the trusted certificates: " + QueuedErrorText());
    ssl_.reset(SSL_new(context_.get()));
    if (!ssl_)
        throw TlsError("TLS with " + host_ + " could not start: " + QueuedErrorText());
    // An address must match an IP entry of the certificate, and SNI carries host names only, so
    // the two kinds of host are set up differently.
    if (IsAddressLiteral(host_)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_.get()), host_.c_str());
    } else {
        SSL_set_tlsext_host_name(ssl_.get(), host_.c_str());
        // A wildcard must be a whole label: "*.example.com" can match, "w*.example.com" cannot.
        SSL_set_hostflags(ssl_.get(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        SSL_set1_host(ssl_.get(), host_.c_str());
    }
    BIO* bio = BIO_new(SocketMethod());
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(descriptor_)));
    // One BIO serves both directions, and the SSL object takes over its single reference. Freeing
    // it leaves the descriptor open, since the method has no destroy callback.
    SSL_set_bio(ssl_.get(), bio, bio);
}

TlsSession::~TlsSession() = default;

void TlsSession::OpenSslDeleter::operator()(ssl_ctx_st* context) const {
    SSL_CTX_free(context);
}

void TlsSession::OpenSslDeleter::operator()(ssl_st* ssl) const {
    SSL_free(ssl);
}

// Looks for the most telling reason first: the certificate check, OpenSSL's queue, errno, and
// finally the bare error number. The check's result is used only for the handshake, where it can
// be the cause. The queue is emptied before the throw so that leftovers do not colour a later call
// on this thread.
void TlsSession::Fail(const std::string& operation, int sslError) {
    std::string reason;
    long verification = SSL_get_verify_result(ssl_.get());
    if (operation == "handshake" && verification != X509_V_OK)
        reason = X509_verify_cert_error_string(verification);
    if (reason.empty())
        reason = QueuedErrorText();
    if (reason.empty() && sslError == SSL_ERROR_SYSCALL)
        reason = errno != 0 ? std::strerror(errno) : "the server closed the connection";
    if (reason.empty())
        reason = "TLS error " + std::to_string(sslError);
    ERR_clear_error();
    throw TlsError("TLS " + operation + " with " + host_ + " failed: " + reason);
}

void TlsSession::Handshake(int waitMs) {
    const bool bounded = waitMs > 0;
    // The deadline spans the whole handshake: with waitMs 10000, a first wait of 4 s leaves about
    // 6 s for the following ones.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        // SSL_get_error also looks at the thread's queue, so a stale entry could turn a plain
        // WANT_READ into a failure.
        ERR_clear_error();
        int result = SSL_connect(ssl_.get());
        if (result == 1)
            return;
        int error = SSL_get_error(ssl_.get(), result);
        short events = error == SSL_ERROR_WANT_READ    ? POLLIN
                       : error == SSL_ERROR_WANT_WRITE ? POLLOUT
                                                       : 0;
        if (events == 0)
            Fail("handshake", error);
        if (!WaitForDescriptor(descriptor_, events, RemainingMs(bounded, deadline), WaitHook()))
            throw TlsError("TLS handshake with " + host_ + " failed: the server did not answer");
    }
}

long TlsSession::Receive(char* buffer, std::size_t capacity, int waitMs) {
    const bool bounded = waitMs >= 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        ERR_clear_error();
        std::size_t received = 0;
        // Reading comes before waiting because decrypted bytes may already lie inside the SSL
        // object, where a poll on the descriptor would not see them.
        int result = SSL_read_ex(ssl_.get(), buffer, capacity, &received);
        if (result == 1)
            return static_cast<long>(received);
        int error = SSL_get_error(ssl_.get(), result);
        switch (error) {
        case SSL_ERROR_ZERO_RETURN:
            return 0;
        // A read may need to send protocol data first, so the wait follows the direction OpenSSL
        // names, not the one the method suggests.
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE:
            if (waitMs == 0)
                return TcpSocket::kNoData;
            if (!WaitForDescriptor(descriptor_, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT,
                                   RemainingMs(bounded, deadline), WaitHook()))
                return TcpSocket::kNoData;
            break;
        case SSL_ERROR_SYSCALL:
            // SocketRead leaves errno at 0 at end of stream, so a close without the alert ends
            // like one with it.
            if (errno == 0)
                return 0;
            throw SocketError(errno, std::string("Receive failed: ") + std::strerror(errno));
        default:
            Fail("read", error);
        }
    }
}

void TlsSession::Send(const char* data, std::size_t size, int waitMs) {
    // Here 0 means no limit, which WaitForDescriptor expects as -1. The limit applies to each wait
    // anew, not to the whole send.
    const int wait = waitMs > 0 ? waitMs : -1;
    std::size_t sent = 0;
    while (sent < size) {
        ERR_clear_error();
        std::size_t written = 0;
        int result = SSL_write_ex(ssl_.get(), data + sent, size - sent, &written);
        if (result == 1) {
            sent += written;
            continue;
        }
        int error = SSL_get_error(ssl_.get(), result);
        // On a retry sent has not moved, so the same pointer and length are passed again, as
        // OpenSSL requires for an unfinished write.
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            if (!WaitForDescriptor(descriptor_, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT,
                                   wait, WaitHook()))
                throw SocketError(ETIMEDOUT,
                                  std::string("Send failed: ") + std::strerror(ETIMEDOUT));
            continue;
        }
        if (error == SSL_ERROR_SYSCALL) {
            int systemError = errno != 0 ? errno : EPIPE;
            throw SocketError(systemError,
                              std::string("Send failed: ") + std::strerror(systemError));
        }
        Fail("write", error);
    }
}

const ConnectionWaitHook& TlsSession::WaitHook() const {
    // WaitHook returns a reference, so the empty hook must outlive the call. Being empty, it also
    // keeps WaitForDescriptor from slicing the wait.
    static const ConnectionWaitHook none;
    return waitHook_ != nullptr ? *waitHook_ : none;
}

void TlsSession::Shutdown() {
    ERR_clear_error();
    // The result is ignored because the connection is ending anyway; the queue is cleared
    // afterwards so that a failure here does not reach the next call.
    SSL_shutdown(ssl_.get());
    ERR_clear_error();
}

} // namespace velmorant
