#pragma once

// The failures of a connection to a server, as the line I/O, the transport and the TLS client
// raise them. They live down here beside the exception roots so that the one place that turns a
// failure into the user's text (text/ErrorText.h) can tell them apart by class.

#include "base/IdException.h"

#include <string>
#include <utility>

namespace velmorant {

class EIdConnClosedGracefully : public EIdSilentException {
public:
    EIdConnClosedGracefully() : EIdSilentException("Connection Closed Gracefully.") {}
};

class EIdReadTimeout : public EIdException {
public:
    EIdReadTimeout() : EIdException("Read Timeout") {}
};

class EIdConnectTimeout : public EIdException {
public:
    EIdConnectTimeout() : EIdException("Connect timed out.") {}
};

// "Not connected." when a command finds no I/O handler, "Not Connected" for a write on a
// closed connection.
class EIdNotConnected : public EIdException {
public:
    using EIdException::EIdException;
};

class EIdSocketError : public EIdException {
public:
    EIdSocketError(int errorCode, const std::string& message)
        : EIdException(message), errorCode_(errorCode) {}
    // errno of the failed call, or the negative getaddrinfo code of a failed name resolution.
    int LastError() const { return errorCode_; }

private:
    int errorCode_;
};

// The message names the host and the reason ("certificate has expired", ...).
class EIdTLSError : public EIdException {
public:
    using EIdException::EIdException;
};

class EIdTLSClientError : public EIdException {
public:
    using EIdException::EIdException;
};

class EIdTLSClientCanNotSetWhileConnected : public EIdTLSClientError {
public:
    EIdTLSClientCanNotSetWhileConnected()
        : EIdTLSClientError("This value can not be set while the client is connected.") {}
};

class EIdTLSClientSSLIOHandlerRequired : public EIdTLSClientError {
public:
    EIdTLSClientSSLIOHandlerRequired()
        : EIdTLSClientError("SSL IOHandler is required for this setting") {}
};

// The connection was closed before any sign-in because TLS was required and the server did not
// offer it or refused its command. Host, Port and Command (STLS, STARTTLS) name what the user's
// text names; they are empty when not known.
class EIdTLSClientTLSNotAvailable : public EIdTLSClientError {
public:
    using EIdTLSClientError::EIdTLSClientError;
    EIdTLSClientTLSNotAvailable(const std::string& message, std::string host, int port,
                                std::string command, bool refused)
        : EIdTLSClientError(message), host_(std::move(host)), port_(port),
          command_(std::move(command)), refused_(refused) {}

    const std::string& Host() const { return host_; }
    int Port() const { return port_; }
    const std::string& Command() const { return command_; }
    // The server refused the command rather than not offering it.
    bool Refused() const { return refused_; }

private:
    std::string host_;
    int port_ = 0;
    std::string command_;
    bool refused_ = false;
};

// The message says which host failed and why ("certificate has expired").
class EIdTLSClientTLSHandShakeFailed : public EIdTLSClientError {
public:
    using EIdTLSClientError::EIdTLSClientError;
};

} // namespace velmorant
