#pragma once

// Where a connection goes and how long it waits: set on a client, handed to its I/O handler at
// each connect (TIdIOHandler::Aim), read by the handler as it connects, reads and writes. Both
// hold one, field by field through TIdConnectionTargetFields.

#include <string>

namespace velmorant {

enum TIdIPVersion { Id_IPv4, Id_IPv6 };

struct TIdConnectionTarget {
    std::string host;
    int port = 0;
    // Which address family is tried first when the host has both.
    TIdIPVersion ipVersion = Id_IPv4;
    // Milliseconds the connect may take; 0 waits as long as the system does.
    int connectTimeout = 0;
    // Milliseconds of each wait for the peer: for bytes to read, for room to write and during
    // the TLS handshake; 0 waits without limit.
    int readTimeout = 0;
};

// A TIdConnectionTarget held, with its fields to read and set one by one.
class TIdConnectionTargetFields {
public:
    const std::string& Host() const { return target_.host; }
    void SetHost(const std::string& host) { target_.host = host; }
    int Port() const { return target_.port; }
    void SetPort(int port) { target_.port = port; }
    TIdIPVersion IPVersion() const { return target_.ipVersion; }
    void SetIPVersion(TIdIPVersion version) { target_.ipVersion = version; }
    int ConnectTimeout() const { return target_.connectTimeout; }
    void SetConnectTimeout(int milliseconds) { target_.connectTimeout = milliseconds; }
    int ReadTimeout() const { return target_.readTimeout; }
    void SetReadTimeout(int milliseconds) { target_.readTimeout = milliseconds; }

protected:
    TIdConnectionTarget target_;
};

} // namespace velmorant
