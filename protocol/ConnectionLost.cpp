#include "protocol/ConnectionLost.h"

#include "protocol/IdExplicitTLSClient.h"
#include "protocol/IdIOHandlerSocket.h"
#include "protocol/IdIOHandlerTLS.h"

namespace velmorant {

bool IsConnectionLost(const std::exception& failure) {
    return dynamic_cast<const EIdConnClosedGracefully*>(&failure) ||
           dynamic_cast<const EIdReadTimeout*>(&failure) ||
           dynamic_cast<const EIdConnectTimeout*>(&failure) ||
           dynamic_cast<const EIdNotConnected*>(&failure) ||
           dynamic_cast<const EIdSocketError*>(&failure) ||
           dynamic_cast<const EIdTLSError*>(&failure) ||
           dynamic_cast<const EIdTLSClientTLSHandShakeFailed*>(&failure);
}

bool IsConnectionLost(const std::exception_ptr& failure) {
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return IsConnectionLost(error);
    } catch (...) {
        return false;
    }
}

} // namespace velmorant
