#pragma once

// Failures of the transport in its own terms. The layer above (protocol/) turns them into the
// mail layers' exception family, so this folder depends on nothing above it.

#include <stdexcept>
#include <string>

namespace velmorant {

// A socket call failed: what() names the operation and the system's text for the error.
class SocketError : public std::runtime_error {
public:
    SocketError(int errorCode, const std::string& message)
        : std::runtime_error(message), errorCode_(errorCode) {}
    // errno of the failed call, or the negative getaddrinfo code of a failed name resolution.
    int ErrorCode() const { return errorCode_; }

private:
    int errorCode_;
};

// A failed handshake or a TLS protocol failure; the message names the host and OpenSSL's
// reason ("certificate has expired", "hostname mismatch", ...).
class TlsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace velmorant
