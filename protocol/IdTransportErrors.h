#pragma once

// The transport's failures (platform/net) as the mail layers raise them: a socket failure is
// EIdSocketError, a TLS failure EIdTLSError, both carrying the transport's text.

#include "base/IdConnectionErrors.h"
#include "platform/net/NetError.h"

#include <utility>

namespace velmorant {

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
