/*
 * Turns a list of steps into the server side of a real TCP conversation. The builder methods
 * append to steps_, Start opens the listener and launches the thread, and Run plays the steps
 * against a Session that owns the current connection. Session methods answer with a string: empty
 * means the step succeeded, any other text ends the script. Nothing here is locked, so the script
 * has to be complete before Start, and results are read after Finish has joined the thread.
 */
#include "tests/support/ScriptedServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace velmorant::test {

namespace {

std::string CertificateFile(TestCertificate certificate) {
    switch (certificate) {
    case TestCertificate::Valid:
        return "server.pem";
    case TestCertificate::Expired:
        return "expired.pem";
    case TestCertificate::WrongHost:
        return "wrong-host.pem";
    case TestCertificate::UnknownAuthority:
        return "unknown-authority.pem";
    }
    return "server.pem";
}

std::string Printable(const std::string& bytes) {
    std::string text;
    for (char c : bytes) {
        if (c == '\r')
            text += "\\r";
        else if (c == '\n')
            text += "\\n";
        else
            text += c;
    }
    // The cut comes after escaping, so it counts escaped characters: one CR LF takes four of the
    // 200.
    if (text.size() > 200)
        text = text.substr(0, 200) + "...";
    return "\"" + text + "\"";
}

// Binds to loopback and leaves the port field zero, so the system picks a free port, which is
// handed back through port. Throws when a step fails.
UniqueFd Listen(bool ipv6, int backlog, int& port) {
    UniqueFd listener(socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener)
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    const int descriptor = listener.Get();
    int on = 1;
    setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage address{};
    socklen_t length;
    if (ipv6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_addr = in6addr_loopback;
        length = sizeof(sockaddr_in6);
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        v4->sin_family = AF_INET;
        v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof(sockaddr_in);
    }
    // The chain stops at the first call that fails, so errno below belongs to that call.
    // getsockname overwrites address with the port the system chose.
    if (bind(descriptor, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(descriptor, backlog) != 0 ||
        getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error(std::string("listen: ") + std::strerror(errno));
    }
    port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                      : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    return listener;
}

} // namespace

std::string TestCertificatesDirectory() {
    return VELMORANT_TEST_CERTIFICATES_DIR;
}

void TrustTestAuthority() {
    // OpenSSL reads these variables when a context loads its default verify paths, so call this
    // before the client sets up its context.
    setenv("SSL_CERT_FILE", (TestCertificatesDirectory() + "/ca.pem").c_str(), 1);
    setenv("SSL_CERT_DIR", TestCertificatesDirectory().c_str(), 1);
}

// One accepted connection, plain or TLS, with the bytes received and not yet matched.
class ScriptedServer::Session {
public:
    Session(UniqueFd connection, const Options& options)
        : connection_(std::move(connection)), descriptor_(connection_.Get()), options_(options) {
        // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us. A
        // receive or send that exceeds this fails with -1. A patience of 0 would mean no limit for
        // the socket, although poll would return at once.
        timeval patience{options.patienceMs / 1000, (options.patienceMs % 1000) * 1000};
        setsockopt(descriptor_, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        setsockopt(descriptor_, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    }
    ~Session() {
        // Runs before connection_ is destroyed, so the TLS close notice can still go out on the
        // open socket. SSL_shutdown is called once and does not wait for the client's own notice.
        if (ssl_) {
            SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
        if (context_)
            SSL_CTX_free(context_);
    }

    // Empty on success, else what went wrong.
    std::string StartTLS() {
        // The client has to wait for the server's go-ahead before it starts the handshake: bytes
        // already taken into pending_ never reach OpenSSL.
        context_ = SSL_CTX_new(TLS_server_method());
        // A client that drops the TCP connection without a TLS close notice then reads as an
        // ordinary close, so ReceiveOnce returns 0 and ExpectClose accepts it.
        SSL_CTX_set_options(context_, SSL_OP_IGNORE_UNEXPECTED_EOF);
        const std::string folder = TestCertificatesDirectory() + "/";
        const std::string certificate = folder + CertificateFile(options_.certificate);
        if (SSL_CTX_use_certificate_chain_file(context_, certificate.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context_, (folder + "server.key").c_str(),
                                        SSL_FILETYPE_PEM) != 1)
            return "cannot load the server certificate " + certificate;
        ssl_ = SSL_new(context_);
        // The SSL object only borrows the descriptor; connection_ stays its owner.
        SSL_set_fd(ssl_, descriptor_);
        // Errors left on this thread's queue by earlier calls would otherwise be reported as the
        // reason for a failed handshake.
        ERR_clear_error();
        if (SSL_accept(ssl_) != 1) {
            char reason[256];
            ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
            SSL_free(ssl_);
            // Keeps the destructor from calling SSL_shutdown on a handshake that failed; context_
            // is still freed there.
            ssl_ = nullptr;
            return std::string("TLS handshake failed on the server side: ") + reason;
        }
        return std::string();
    }

    // One receive into pending_; the number of bytes, 0 at the client's close, -1 on timeout
    // or failure.
    long ReceiveOnce() {
        char chunk[65536];
        long received;
        if (ssl_) {
            std::size_t count = 0;
            int result = SSL_read_ex(ssl_, chunk, sizeof chunk, &count);
            if (result == 1)
                received = static_cast<long>(count);
            else
                received = SSL_get_error(ssl_, result) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
        } else {
            received = recv(descriptor_, chunk, sizeof chunk, 0);
        }
        if (received > 0)
            pending_.append(chunk, static_cast<std::size_t>(received));
        return received;
    }

    // Receives until pending_ holds a whole line and leaves the rest for later steps. If "USER
    // box\r\nPASS secret\r\n" comes in one receive, two Expect steps are met, the second without
    // receiving again.
    std::string ExpectLine(const std::string& expected) {
        std::size_t end;
        while ((end = pending_.find('\n')) == std::string::npos) {
            long received = ReceiveOnce();
            if (received <= 0)
                return "expected " + Printable(expected) + ", but " + Ended(received) +
                       (pending_.empty() ? "" : " after " + Printable(pending_));
        }
        std::string line = pending_.substr(0, end + 1);
        pending_.erase(0, end + 1);
        if (line != expected + "\r\n")
            return "expected " + Printable(expected + "\r\n") + ", got " + Printable(line);
        return std::string();
    }

    // Lines go into captured as they arrive, so those before a timeout are kept. With endLine "."
    // the line ".\r\n" ends the capture, while "..\r\n" is kept with both dots.
    std::string CaptureUntil(const std::string& endLine, std::string& captured) {
        for (;;) {
            std::size_t end;
            while ((end = pending_.find('\n')) == std::string::npos) {
                long received = ReceiveOnce();
                if (received <= 0)
                    return "expected lines up to " + Printable(endLine) + ", but " +
                           Ended(received);
            }
            std::string line = pending_.substr(0, end + 1);
            pending_.erase(0, end + 1);
            if (line == endLine + "\r\n")
                return std::string();
            captured += line;
        }
    }

    std::string ExpectInOneWrite(const std::string& expected) {
        // Leftover bytes mean the client sent something together with an earlier line, so a single
        // receive could no longer show what one write held.
        if (!pending_.empty())
            return "expected " + Printable(expected) + " in one write, but " + Printable(pending_) +
                   " came with earlier bytes";
        long received = ReceiveOnce();
        if (received <= 0)
            return "expected " + Printable(expected) + " in one write, but " + Ended(received);
        std::string got = pending_;
        pending_.clear();
        if (got != expected)
            return "expected " + Printable(expected) + " in one write, got " + Printable(got);
        return std::string();
    }

    // Received bytes send the loop round once more, where the check on pending_ reports them.
    // Silence is a mismatch too: the client must really close.
    std::string ExpectClose() {
        for (;;) {
            if (!pending_.empty())
                return "expected the client to close, got " + Printable(pending_);
            long received = ReceiveOnce();
            if (received == 0)
                return std::string();
            if (received < 0)
                return "expected the client to close, but " + Ended(received);
        }
    }

    // Repeats until all bytes are taken, since a plain send may accept only part. Success means
    // the system took the bytes, not that the client read them.
    std::string Send(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            long result;
            if (ssl_) {
                std::size_t count = 0;
                result = SSL_write_ex(ssl_, bytes.data() + sent, bytes.size() - sent, &count) == 1
                             ? static_cast<long>(count)
                             : -1;
            } else {
                // The flag covers plain sends; TLS writes go through OpenSSL and depend on SIGPIPE
                // being ignored by the constructor.
                result = send(descriptor_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            }
            if (result <= 0)
                return "could not send " + Printable(bytes);
            sent += static_cast<std::size_t>(result);
        }
        return std::string();
    }

    // The limit is checked between sends: with 4096 bytes and a limit of 10000, three full sends
    // reach 12288 before the mismatch. The count includes bytes still in socket buffers, so limit
    // must be well above what those hold. bytes must not be empty, because a send of nothing
    // returns 0 and would pass as a close.
    std::string SendUntilClosed(const std::string& bytes, std::size_t limit) {
        std::size_t sent = 0;
        while (sent < limit) {
            // A client that stopped reading leaves the send blocked: wait for room as long as
            // for any other step.
            pollfd entry{descriptor_, POLLOUT, 0};
            // poll also returns 1 when the connection is broken; the send after it then fails and
            // ends the step.
            if (!ssl_ && poll(&entry, 1, options_.patienceMs) != 1)
                return "the client stopped reading after " + std::to_string(sent) +
                       " bytes but kept the connection open";
            long result;
            if (ssl_) {
                std::size_t count = 0;
                result = SSL_write_ex(ssl_, bytes.data(), bytes.size(), &count) == 1
                             ? static_cast<long>(count)
                             : -1;
            } else {
                result = send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            }
            if (result <= 0)
                return std::string(); // the client closed the connection: what was wanted
            sent += static_cast<std::size_t>(result);
        }
        return "the client read " + std::to_string(sent) + " bytes and went on reading";
    }

private:
    static std::string Ended(long received) {
        return received == 0 ? "the client closed the connection"
                             : "nothing came in time (or the connection failed)";
    }

    // Must stay declared before descriptor_, which is initialised from it after the parameter has
    // been moved from.
    UniqueFd connection_;
    int descriptor_;
    // Refers to the server's own options_, which outlive the session because the destructor joins
    // the thread first.
    const Options& options_;
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    std::string pending_;
};

ScriptedServer::ScriptedServer() : ScriptedServer(Options()) {}

ScriptedServer::ScriptedServer(Options options) : options_(options) {
    // A client that goes away while the server writes must show as a mismatch, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
}

// Joins the thread, because destroying a joinable std::thread ends the program. This can block
// while the script waits out its patience, and mismatches are seen only by a caller of Finish.
ScriptedServer::~ScriptedServer() {
    Finish();
}

// Like the other builder methods, only records the step and returns the server for chaining. Run
// holds references into steps_, so none may be added once the thread runs.
ScriptedServer& ScriptedServer::Expect(std::string line) {
    steps_.push_back({Step::Expect, std::move(line)});
    return *this;
}

ScriptedServer& ScriptedServer::ExpectInOneWrite(std::string bytes) {
    steps_.push_back({Step::ExpectInOneWrite, std::move(bytes)});
    return *this;
}

ScriptedServer& ScriptedServer::CaptureUntil(std::string endLine) {
    steps_.push_back({Step::CaptureUntil, std::move(endLine)});
    return *this;
}

ScriptedServer& ScriptedServer::ExpectClose() {
    steps_.push_back({Step::ExpectClose, {}});
    return *this;
}

ScriptedServer& ScriptedServer::Send(std::string bytes) {
    steps_.push_back({Step::Send, std::move(bytes)});
    return *this;
}

ScriptedServer& ScriptedServer::SendUntilClosed(std::string bytes, std::size_t limit) {
    Step step{Step::SendUntilClosed, std::move(bytes)};
    // Set by name because milliseconds comes before limit in Step.
    step.limit = limit;
    steps_.push_back(std::move(step));
    return *this;
}

ScriptedServer& ScriptedServer::Wait(int milliseconds) {
    steps_.push_back({Step::Wait, {}, milliseconds});
    return *this;
}

ScriptedServer& ScriptedServer::StartTLS() {
    steps_.push_back({Step::StartTLS, {}});
    return *this;
}

ScriptedServer& ScriptedServer::Close() {
    steps_.push_back({Step::Close, {}});
    return *this;
}

ScriptedServer& ScriptedServer::Accept() {
    steps_.push_back({Step::Accept, {}});
    return *this;
}

void ScriptedServer::Start() {
    // Listening on the caller's thread lets a failure throw into the test and makes Port valid
    // when Start returns. Up to about 8 clients can queue while the script is busy with another
    // connection.
    listener_ = Listen(options_.ipv6, 8, port_);
    thread_ = std::thread([this] { Run(); });
}

// Later calls return the same list without joining again. The listener is released after the join
// because the script may still accept on it. Without Start there is no thread and the list is
// empty.
std::vector<std::string> ScriptedServer::Finish() {
    if (!finished_) {
        finished_ = true;
        if (thread_.joinable())
            thread_.join();
        listener_.Reset();
    }
    return failures_;
}

void ScriptedServer::Run() {
    std::unique_ptr<Session> session;
    auto accept = [&]() -> std::string {
        // The old connection closes before the wait for the next, so a client that reconnects only
        // after seeing the close is not left hanging.
        session.reset();
        pollfd entry{listener_.Get(), POLLIN, 0};
        // Bounds the wait; accept on its own could block forever, and Finish with it.
        if (poll(&entry, 1, options_.patienceMs) != 1)
            return "no client connected";
        UniqueFd connection(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection)
            return std::string("accept failed: ") + std::strerror(errno);
        session = std::make_unique<Session>(std::move(connection), options_);
        // With implicitTLS, connections taken by an Accept step begin with a handshake too, not
        // just the first one.
        return options_.implicitTLS ? session->StartTLS() : std::string();
    };

    // Comes before step 1, so its failure carries no step number. Even an empty script needs a
    // client to connect.
    std::string failure = accept();
    for (std::size_t i = 0; failure.empty() && i < steps_.size(); ++i) {
        const Step& step = steps_[i];
        // After Close a script can still Wait and then Accept. The break below skips the prefix at
        // the loop's end, as this message already names its step.
        if (!session && step.kind != Step::Accept && step.kind != Step::Wait) {
            failure = "step " + std::to_string(i + 1) + " needs a connection, but it was closed";
            break;
        }
        switch (step.kind) {
        case Step::Expect:
            failure = session->ExpectLine(step.bytes);
            break;
        case Step::ExpectInOneWrite:
            failure = session->ExpectInOneWrite(step.bytes);
            break;
        case Step::CaptureUntil:
            // Added before receiving, so a capture that fails still has its entry, and entries
            // match the CaptureUntil steps that were begun.
            captured_.emplace_back();
            failure = session->CaptureUntil(step.bytes, captured_.back());
            break;
        case Step::ExpectClose:
            failure = session->ExpectClose();
            break;
        case Step::Send:
            failure = session->Send(step.bytes);
            break;
        case Step::SendUntilClosed:
            failure = session->SendUntilClosed(step.bytes, step.limit);
            break;
        case Step::Wait:
            std::this_thread::sleep_for(std::chrono::milliseconds(step.milliseconds));
            break;
        case Step::StartTLS:
            failure = session->StartTLS();
            break;
        case Step::Close:
            session.reset();
            break;
        case Step::Accept:
            failure = accept();
            break;
        }
        if (!failure.empty())
            failure = "step " + std::to_string(i + 1) + ": " + failure;
    }
    // Holds at most one entry, as the first mismatch ends the loop. The session is destroyed when
    // Run returns, so the connection closes even without a Close step.
    if (!failure.empty())
        failures_.push_back(failure);
}

// Binds without listening and reads back the port the system chose. A bound port is never 0, so 0
// here means that a call failed.
int UnusedPort() {
    int port = 0;
    const UniqueFd probe(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(probe.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(probe.Get(), reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (port == 0)
        throw std::runtime_error("no free loopback port");
    return port;
}

UnansweredPort::UnansweredPort() {
    // On Linux a backlog of 0 still leaves room for a connection, hence the fillers below. Nothing
    // ever accepts them.
    listener_ = Listen(false, 0, port_);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port_));
    // Fill the accept queue until a connect stays pending: from then on the system drops
    // every new connection request to this port.
    for (int attempt = 0; attempt < 64; ++attempt) {
        // The fillers are kept for the object's lifetime so that they hold their places in the
        // queue. Being non-blocking, connect returns at once instead of hanging on the full queue.
        const int filler =
            fillers_.emplace_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0))
                .Get();
        if (connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            continue;
        pollfd entry{filler, POLLOUT, 0};
        // No event within 200 ms means the connect is still pending, so the queue is full. A
        // filler that completes has taken a place, and the loop tries another.
        if (poll(&entry, 1, 200) == 0)
            return;
    }
    throw std::runtime_error("could not fill the accept queue of a loopback listener");
}

} // namespace velmorant::test
