#pragma once

// The failures of a connection to a server, as the line I/O, the transport and the TLS client
// raise them. They live down here beside the exception roots so that the one place that turns a
// failure into the user's text (text/ErrorText.h) can tell them apart by class.

#include "base/IdException.h"

#include <string>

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

class EIdTLSClientTLSNotAvailable : public EIdTLSClientError {
public:
    using EIdTLSClientError::EIdTLSClientError;
};

// The message says which host failed and why ("certificate has expired").
class EIdTLSClientTLSHandShakeFailed : public EIdTLSClientError {
public:
    using EIdTLSClientError::EIdTLSClientError;
};

} // namespace velmorant
