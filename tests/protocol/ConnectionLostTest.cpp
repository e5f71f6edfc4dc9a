// Which failures mean the connection is gone: the reader stops on them, and the commands
// above know that only a new connect goes on. A server's refusal or a malformed line is not
// one of them.
#include "protocol/ConnectionLost.h"

#include "protocol/IdExplicitTLSClient.h"
#include "protocol/IdIOHandlerSocket.h"
#include "protocol/IdReplyPOP3.h"
#include "protocol/IdReplySMTP.h"

#include <functional>
#include <gtest/gtest.h>

namespace velmorant {
namespace {

// Both overloads of IsConnectionLost must agree: the one that takes an exception pointer and the
// one that takes a caught std::exception. Handshake failure and missing TLS show that the exact
// class decides: the first counts as a lost connection, the second does not.
TEST(ConnectionLost, TellsTransportFailuresFromServerAnswers) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        bool lost;
    };
    const Case cases[] = {
        {"closed by the server", [] { throw EIdConnClosedGracefully(); }, true},
        {"read timed out", [] { throw EIdReadTimeout(); }, true},
        {"connect timed out", [] { throw EIdConnectTimeout(); }, true},
        {"not connected", [] { throw EIdNotConnected("Not Connected"); }, true},
        {"socket failure", [] { throw EIdSocketError(104, "Receive failed: reset"); }, true},
        {"TLS failure", [] { throw EIdTLSError("TLS read failed"); }, true},
        {"handshake failed", [] { throw EIdTLSClientTLSHandShakeFailed("expired"); }, true},
        {"POP3 refusal", [] { throw EIdReplyPOP3Error("-ERR", "no such message"); }, false},
        {"SMTP refusal",
         [] { throw EIdSMTPReplyError(550, TIdSMTPEnhancedCode(), "user unknown"); }, false},
        {"line too long", [] { throw EIdReadLnMaxLineLengthExceeded(); }, false},
        {"TLS not offered", [] { throw EIdTLSClientTLSNotAvailable("not offered"); }, false},
        {"other failure", [] { throw std::runtime_error("disk full"); }, false},
        {"not an exception class", [] { throw 42; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::exception_ptr failure;
        try {
            c.raise();
        } catch (...) {
            // The pointer keeps the exception alive after the handler ends, so the same failure
            // can be tested in both forms.
            failure = std::current_exception();
        }
        EXPECT_EQ(IsConnectionLost(failure), c.lost);
        // Rethrowing is how the std::exception overload gets its argument. The thrown 42 is no
        // std::exception, so it lands in the empty handler below and is checked only through the
        // pointer.
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            EXPECT_EQ(IsConnectionLost(error), c.lost);
        } catch (...) {
        }
    }
    // An empty pointer holds no failure, so nothing was lost. It is checked outside the table
    // because rethrowing a null pointer is undefined.
    EXPECT_FALSE(IsConnectionLost(std::exception_ptr()));
}

} // namespace
} // namespace velmorant
