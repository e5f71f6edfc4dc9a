/*
 * Connects, receives and sends over a non-blocking descriptor, with WaitForDescriptor as the one
 * place that blocks. Connect resolves the host, orders the addresses by family and tries them in
 * turn until one connects; only then does descriptor_ take the new socket. Receive and Send try
 * the call or wait first, and go back to poll when the system has nothing to give or no room.
 * lastReceiveFilled_ carries a hint from one Receive to the next and is dropped on Close.
 */
#include "platform/net/TcpSocket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace velmorant {

namespace {

using Clock = std::chrono::steady_clock;

std::string SystemText(int error) {
    return std::strerror(error);
}

// Milliseconds left until deadline for a poll; -1 when there is no deadline.
int RemainingMs(bool bounded, Clock::time_point deadline) {
    if (!bounded)
        return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Clamped at 0 because a negative timeout would make poll wait forever once the deadline has
    // passed.
    return static_cast<int>(std::max<long long>(0, left.count()));
}

// Owns the list getaddrinfo allocates. The pointers Resolve returns lead into it, so the storage
// must outlive them; Connect keeps both in the same scope.
struct AddressList {
    addrinfo* head = nullptr;
    ~AddressList() {
        if (head)
            freeaddrinfo(head);
    }
};

std::vector<const addrinfo*> Resolve(const std::string& host, int port,
                                     AddressPreference preference, AddressList& storage) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    std::string service = std::to_string(port);
    int result = getaddrinfo(host.c_str(), service.c_str(), &hints, &storage.head);
    if (result != 0) {
        // EAI_SYSTEM only says that the cause is in errno, so the code and the text are taken from
        // there; other results have their own gai_strerror text.
        int error = result == EAI_SYSTEM ? errno : result;
        std::string text = result == EAI_SYSTEM ? SystemText(errno) : gai_strerror(result);
        throw SocketError(error, "Could not resolve host \"" + host + "\": " + text);
    }
    std::vector<const addrinfo*> addresses;
    for (const addrinfo* entry = storage.head; entry; entry = entry->ai_next)
        addresses.push_back(entry);
    const int preferred = preference == AddressPreference::IPv6First ? AF_INET6 : AF_INET;
    // A stable partition keeps the resolver's order within each family. The other family stays in
    // the list as a fallback: with IPv6First, [v4a, v6a, v4b] becomes [v6a, v4a, v4b].
    std::stable_partition(addresses.begin(), addresses.end(),
                          [&](const addrinfo* entry) { return entry->ai_family == preferred; });
    return addresses;
}

} // namespace

namespace {

constexpr int kWaitHookIntervalMs = 50;

} // namespace

bool WaitForDescriptor(int descriptor, short events, int waitMs, const ConnectionWaitHook& hook) {
    const bool bounded = waitMs >= 0;
    // For a negative waitMs this value is meaningless, but RemainingMs ignores it when the wait is
    // not bounded.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (hook && waitMs != 0)
            hook();
        int remaining = RemainingMs(bounded, deadline);
        // With a hook, a long wait is cut into slices so that the hook gets its turn. A waitMs of
        // 120 polls for 50, 50 and then about 20 ms; the last poll is not sliced, so its timeout
        // is the real one.
        const bool sliced = hook && (remaining < 0 || remaining > kWaitHookIntervalMs);
        pollfd entry{descriptor, events, 0};
        int result = poll(&entry, 1, sliced ? kWaitHookIntervalMs : remaining);
        // poll also reports errors and hang-ups this way, so true means that the next call on the
        // descriptor will not block, not that it will succeed.
        if (result > 0)
            return true;
        if (result == 0 && sliced)
            continue;
        if (result == 0)
            return false;
        // After an interrupting signal the loop goes round and computes the remaining time again,
        // so signals do not lengthen the wait.
        if (errno != EINTR)
            throw SocketError(errno, "Waiting on the connection failed: " + SystemText(errno));
    }
}

TcpSocket::~TcpSocket() {
    Close();
}

bool TcpSocket::Connect(const std::string& host, int port, AddressPreference preference,
                        bool useNagle, int timeoutMs) {
    Close();
    const bool bounded = timeoutMs > 0;
    // One deadline covers all addresses, and the time spent on resolving counts against it. With
    // 10000 ms, an address that fails after 4 s leaves about 6 s for the rest.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    AddressList storage;
    std::vector<const addrinfo*> addresses = Resolve(host, port, preference, storage);
    int lastError = EHOSTUNREACH;
    for (const addrinfo* address : addresses) {
        UniqueFd candidate(::socket(address->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                    address->ai_protocol));
        // Until it is moved into descriptor_, the candidate belongs to this pass of the loop, so a
        // failed address leaves the object unconnected.
        const int descriptor = candidate.Get();
        if (!candidate) {
            lastError = errno;
            continue;
        }
        if (!useNagle) {
            int on = 1;
            setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        }
        int error = 0;
        if (connect(descriptor, address->ai_addr, address->ai_addrlen) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                if (!WaitForDescriptor(descriptor, POLLOUT, RemainingMs(bounded, deadline),
                                       waitHook_))
                    return false;
                // Writable only means that the attempt has ended. SO_ERROR tells how: 0 is a
                // connection, anything else the reason, which sends the loop to the next address.
                socklen_t length = sizeof error;
                if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                    error = errno;
            }
        }
        if (error == 0) {
            descriptor_ = std::move(candidate);
            return true;
        }
        lastError = error;
    }
    throw SocketError(lastError, "Could not connect to " + host + ":" + std::to_string(port) +
                                     ": " + SystemText(lastError));
}

long TcpSocket::Receive(char* buffer, std::size_t capacity, int waitMs) {
    if (!descriptor_)
        throw SocketError(EBADF, "Receive failed: " + SystemText(EBADF));
    // After a receive that filled the buffer more bytes are likely waiting and are taken at
    // once; after a short one the peer has most likely sent all it had (a reply is awaited), so
    // the wait comes first instead of a receive that would find nothing.
    bool waited = false;
    if (waitMs != 0 && !lastReceiveFilled_) {
        if (!WaitForDescriptor(descriptor_.Get(), POLLIN, waitMs, waitHook_))
            return kNoData;
        waited = true;
    }
    for (;;) {
        ssize_t received = recv(descriptor_.Get(), buffer, capacity, MSG_DONTWAIT);
        if (received >= 0) {
            // A full buffer, such as 4096 bytes into a capacity of 4096, lets the next call skip
            // its first wait; 1200 bytes would not.
            lastReceiveFilled_ = static_cast<std::size_t>(received) == capacity;
            return static_cast<long>(received);
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            throw SocketError(errno, "Receive failed: " + SystemText(errno));
        // A bounded wait is spent only once: if poll reported data but recv still finds none, the
        // call ends here. With waitMs -1 it waits again instead.
        if (waitMs == 0 || (waited && waitMs > 0))
            return kNoData;
        if (!WaitForDescriptor(descriptor_.Get(), POLLIN, waitMs, waitHook_))
            return kNoData;
        waited = true;
    }
}

void TcpSocket::Send(const char* data, std::size_t size, int waitMs) {
    if (!descriptor_)
        throw SocketError(EBADF, "Send failed: " + SystemText(EBADF));
    std::size_t sent = 0;
    while (sent < size) {
        // MSG_NOSIGNAL turns a vanished peer into an EPIPE error instead of a SIGPIPE signal. The
        // kernel may take only part: if 4000 of 10000 bytes go, the next pass starts at offset
        // 4000.
        ssize_t result =
            send(descriptor_.Get(), data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (result > 0) {
            sent += static_cast<std::size_t>(result);
            continue;
        }
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitForDescriptor(descriptor_.Get(), POLLOUT, waitMs > 0 ? waitMs : -1, waitHook_))
                throw SocketError(ETIMEDOUT, "Send failed: " + SystemText(ETIMEDOUT));
            continue;
        }
        // A result of 0 sets no errno, so EPIPE is reported in its place.
        int error = result < 0 ? errno : EPIPE;
        throw SocketError(error, "Send failed: " + SystemText(error));
    }
}

// Does nothing on a closed socket, so Connect and the destructor can call it freely. The hint is
// cleared because it describes the old connection's stream.
void TcpSocket::Close() {
    if (descriptor_) {
        descriptor_.Reset();
        lastReceiveFilled_ = false;
    }
}

bool TcpSocket::PeerIsLoopback() const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (!descriptor_ ||
        ::getpeername(descriptor_.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return false;
    }
    if (address.ss_family == AF_INET) {
        const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(address);
        return (ntohl(ipv4.sin_addr.s_addr) >> 24) == 127;
    }
    if (address.ss_family == AF_INET6) {
        const in6_addr& ipv6 = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
        // A mapped address keeps its IPv4 octets in bytes 12 to 15, so byte 12 is the first one.
        return IN6_IS_ADDR_LOOPBACK(&ipv6) ||
               (IN6_IS_ADDR_V4MAPPED(&ipv6) && ipv6.s6_addr[12] == 127);
    }
    return false;
}

std::string TcpSocket::LocalHostName() {
    // The zeroed last byte is never offered to gethostname, so a cut-off name is still terminated.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return std::string();
    return name;
}

} // namespace velmorant
