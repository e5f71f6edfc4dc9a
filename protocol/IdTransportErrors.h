#pragma once

// The transport's failures (platform/net) as the mail layers raise them: a socket failure is
// EIdSocketError, a TLS failure EIdTLSError, both carrying the transport's text.

#include "base/IdException.h"
#include "platform/net/NetError.h"

#include <utility>

namespace velmorant {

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

// Runs a transport operation and raises its failures as EIdSocketError or EIdTLSError.
template <class Operation>
decltype(auto) WithTransportErrors(Operation&& operation) {
    try {
        return std::forward<Operation>(operation)();
    } catch (const SocketError& failure) {
        throw EIdSocketError(failure.ErrorCode(), failure.what());
    } catch (const TlsError& failure) {
        throw EIdTLSError(failure.what());
    }
}

} // namespace velmorant
