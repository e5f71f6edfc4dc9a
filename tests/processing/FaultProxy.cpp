/*
 * Runs a small TCP relay on its own thread so that a test can break a POP3 dialogue at a known
 * point. Serve accepts a client, opens a matching connection to the server and hands both to
 * Relay, which copies traffic until a side closes, the cut is made or the proxy is destroyed.
 * CutAt and Refuse set the rules from the test's thread under the mutex that Relay takes for each
 * client line, so set them before the client sends the affected command.
 */
#include "tests/processing/FaultProxy.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace velmorant::test {

namespace {

// A send may take just part of the data, so the loop advances until nothing is left. MSG_NOSIGNAL
// turns a write to a closed peer into an error return; otherwise SIGPIPE could kill the test
// process.
bool SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

} // namespace

FaultProxy::FaultProxy(int serverPort) : serverPort_(serverPort) {
    listener_.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int pipeEnds[2];
    // The port is left 0, so bind picks a free one and getsockname writes it back into the same
    // address. pipe2 comes last, so no failure after it can leave its raw descriptors without an
    // owner.
    if (!listener_ || ::bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_.Get(), 4) != 0 ||
        ::getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        throw std::runtime_error("fault proxy: cannot listen");
    }
    wakeRead_.Reset(pipeEnds[0]);
    wakeWrite_.Reset(pipeEnds[1]);
    port_ = ntohs(address.sin_port);
    // Started last, because Serve uses the listener and the wake pipe at once.
    thread_ = std::thread([this] { Serve(); });
}

// The byte is never read, so the pipe stays readable: it ends the poll in Relay first and then the
// one in Serve. The join must finish before the members the thread uses are destroyed.
FaultProxy::~FaultProxy() {
    (void)!::write(wakeWrite_.Get(), "x", 1);
    thread_.join();
}

// An empty prefix switches the cut off. The three values change under one lock, so Relay never
// sees a mixture of old and new.
void FaultProxy::CutAt(const std::string& prefix, int occurrence, int answerBytes) {
    std::lock_guard lock(mutex_);
    prefix_ = prefix;
    occurrence_ = occurrence;
    answerBytes_ = answerBytes;
}

void FaultProxy::Refuse(const std::string& prefix) {
    std::lock_guard lock(mutex_);
    refused_ = prefix;
}

void FaultProxy::Serve() {
    for (;;) {
        pollfd waits[2] = {{listener_.Get(), POLLIN, 0}, {wakeRead_.Get(), POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        // Checked before the listener, so a waiting client cannot delay shutdown.
        if (waits[1].revents != 0) {
            return;
        }
        if (waits[0].revents == 0) {
            continue;
        }
        const UniqueFd client(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client) {
            continue;
        }
        const UniqueFd server(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(serverPort_));
        if (server &&
            ::connect(server.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            Relay(client.Get(), server.Get());
        }
    }
}

// Closes neither socket: returning is what cuts the connection, as Serve owns both descriptors.
// The counters are local, so a new connection counts its trigger lines from zero again.
void FaultProxy::Relay(int client, int server) {
    std::string clientLine; // the client's line being read
    std::string serverLine; // the server's line being read, to drop "STLS"
    int seen = 0;           // trigger lines seen
    bool armed = false;     // the trigger command went out; its answer is being cut
    bool firstLineOnly = false;
    long answerLeft = 0;
    for (;;) {
        pollfd waits[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {wakeRead_.Get(), POLLIN, 0}};
        if (::poll(waits, 3, -1) < 0 && errno != EINTR) {
            return;
        }
        if (waits[2].revents != 0) {
            return;
        }
        char buffer[16384];
        if (waits[0].revents != 0) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) {
                return;
            }
            std::string out;
            // A command may arrive split over several reads, so clientLine outlives this one and
            // only whole lines are added to out.
            for (ssize_t i = 0; i < got; ++i) {
                clientLine += buffer[i];
                if (buffer[i] != '\n') {
                    continue;
                }
                std::lock_guard lock(mutex_);
                if (!refused_.empty() && clientLine.starts_with(refused_)) {
                    // The commands before it reach the server first; the client waits for
                    // their answers before it sends this one.
                    static constexpr char kRefusal[] = "-ERR unknown command\r\n";
                    SendAll(client, kRefusal, sizeof kRefusal - 1);
                    clientLine.clear();
                    continue;
                }
                if (!armed && !prefix_.empty() && clientLine.starts_with(prefix_) &&
                    ++seen == occurrence_) {
                    if (answerBytes_ == kBeforeCommand) {
                        // Lines from the same read that precede the trigger still reach the
                        // server; the trigger itself is dropped.
                        SendAll(server, out.data(), out.size());
                        cut_ = true;
                        return;
                    }
                    armed = true;
                    firstLineOnly = answerBytes_ == kAfterFirstLine;
                    answerLeft = answerBytes_;
                }
                out += clientLine;
                clientLine.clear();
            }
            if (!SendAll(server, out.data(), out.size())) {
                return;
            }
        }
        if (waits[1].revents != 0) {
            const ssize_t got = ::recv(server, buffer, sizeof buffer, 0);
            if (got <= 0) {
                return;
            }
            std::string out;
            bool cutNow = false;
            for (ssize_t i = 0; i < got && !cutNow; ++i) {
                const char byte = buffer[i];
                if (armed) {
                    // With answerBytes 0 the command has reached the server, and its first answer
                    // byte triggers the cut without being relayed.
                    if (!firstLineOnly && answerLeft == 0) {
                        cutNow = true;
                        break;
                    }
                    out += byte;
                    // With answerBytes 3 and the answer "+OK\r\n", the countdown runs 3, 2, 1, 0
                    // and the client gets "+OK". The count carries over between reads.
                    cutNow = firstLineOnly ? byte == '\n' : --answerLeft == 0;
                    continue;
                }
                serverLine += byte;
                if (byte == '\n') {
                    if (serverLine != "STLS\r\n") {
                        out += serverLine;
                    }
                    serverLine.clear();
                }
            }
            // Sent before the cut is acted on, so the client does receive the bytes promised to
            // it.
            SendAll(client, out.data(), out.size());
            if (cutNow) {
                cut_ = true;
                return;
            }
        }
    }
}

} // namespace velmorant::test
