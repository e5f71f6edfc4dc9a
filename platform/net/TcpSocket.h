#pragma once

// A blocking-style TCP client socket over POSIX: name resolution (IPv4 and IPv6), a connect
// that may be bounded in time, receives with a wait limit, complete sends. The descriptor is
// non-blocking underneath so that every wait is a poll with a limit.

#include "base/UniqueFd.h"
#include "platform/net/NetError.h"

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

namespace velmorant {

enum class AddressPreference { IPv4First, IPv6First };

// Run while a connection waits, so that a window blocked on the network can keep painting.
using ConnectionWaitHook = std::function<void()>;

class TcpSocket {
public:
    // Receive's answer when the wait ended before any byte arrived.
    static constexpr long kNoData = -1;

    TcpSocket() = default;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;
    ~TcpSocket();

    // Resolves host (a name or a literal address) and connects to the first address that
    // answers. timeoutMs 0 waits as long as the system does. Returns false when timeoutMs
    // passed first (the socket is then closed); other failures raise SocketError.
    bool Connect(const std::string& host, int port, AddressPreference preference, bool useNagle,
                 int timeoutMs);

    // Waits at most waitMs (-1: without limit, 0: not at all) for bytes and takes up to
    // capacity of them. Returns their number, 0 when the peer closed, kNoData when none came.
    long Receive(char* buffer, std::size_t capacity, int waitMs);
    // Sends every byte; waitMs bounds each wait for the peer to take more (0: without limit).
    void Send(const char* data, std::size_t size, int waitMs);
    void Close();
    bool Allocated() const { return static_cast<bool>(descriptor_); }

    // Run while this socket waits (see WaitForDescriptor); nothing by default.
    void SetWaitHook(ConnectionWaitHook hook) { waitHook_ = std::move(hook); }
    const ConnectionWaitHook& WaitHook() const { return waitHook_; }
    int Descriptor() const { return descriptor_.Get(); }
    // Whether the connected peer's address is a loopback address (127.0.0.0/8, ::1, or 127.x
    // mapped into IPv6): the server runs on this computer. False when not connected.
    bool PeerIsLoopback() const;

    static std::string LocalHostName();

private:
    UniqueFd descriptor_;
    bool lastReceiveFilled_ = false;
    ConnectionWaitHook waitHook_;
};

// Waits until the descriptor is ready for the events; -1 waits without limit. Returns false
// when the time passed first; poll failures raise SocketError. The hook, when there is one,
// runs before the wait and every 50 ms of it.
bool WaitForDescriptor(int descriptor, short events, int waitMs,
                       const ConnectionWaitHook& hook = {});

} // namespace velmorant
