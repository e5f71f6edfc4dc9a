#pragma once

// A connection that knows where to connect: host, port and time limits.

#include "protocol/IdTCPConnection.h"

namespace velmorant {

class TIdTCPClientCustom : public TIdTCPConnection {
public:
    using TIdTCPConnection::TIdTCPConnection;

    const std::string& Host() const { return host_; }
    void SetHost(const std::string& host) { host_ = host; }
    int Port() const { return port_; }
    void SetPort(int port) { port_ = port; }
    TIdIPVersion IPVersion() const { return ipVersion_; }
    void SetIPVersion(TIdIPVersion version) { ipVersion_ = version; }
    // Milliseconds; 0 leaves the wait to the system (connect) or unbounded (read).
    int ConnectTimeout() const { return connectTimeout_; }
    void SetConnectTimeout(int milliseconds) { connectTimeout_ = milliseconds; }
    int ReadTimeout() const { return readTimeout_; }
    void SetReadTimeout(int milliseconds) { readTimeout_ = milliseconds; }

    // Opens the connection to Host:Port (EIdAlreadyConnected while connected). A failure
    // closes the handler and passes on. Protocol clients add their greeting.
    virtual void Connect();

private:
    std::string host_;
    int port_ = 0;
    TIdIPVersion ipVersion_ = Id_IPv4;
    int connectTimeout_ = 0;
    int readTimeout_ = 0;
};

} // namespace velmorant
