#pragma once

// A connection that knows where to connect: its TIdConnectionTarget.

#include "protocol/IdTCPConnection.h"

namespace velmorant {

class TIdTCPClientCustom : public TIdTCPConnection {
public:
    using TIdTCPConnection::TIdTCPConnection;

    // Where Connect goes and how long the connection waits (TIdConnectionTarget says what each
    // field means); the handler takes it at each connect (TIdIOHandler::Aim).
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

    // Opens the connection to Host:Port (EIdAlreadyConnected while connected). A failure
    // closes the handler and passes on. Protocol clients add their greeting.
    virtual void Connect();

private:
    TIdConnectionTarget target_;
};

} // namespace velmorant
