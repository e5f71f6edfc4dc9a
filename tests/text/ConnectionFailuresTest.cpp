// The one table of connection failures: every kind has exactly one row, and each failure class
// is told to be its kind, whose row gives whether the stream is dead and a Russian explanation.

#include "text/ConnectionFailures.h"

#include "base/IdConnectionErrors.h"
#include "base/IdDataErrors.h"

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>

namespace velmorant {
namespace {

TEST(ConnectionFailures, EveryKindHasOneRow) {
    // Count closes the enumeration, so the kinds run from 0 to Count - 1 and a newly added kind is
    // checked without a change here.
    for (int kind = 0; kind < static_cast<int>(TConnectionFailure::Count); ++kind) {
        int rows = 0;
        for (const TConnectionFailureRow& row : ConnectionFailureTable()) {
            if (static_cast<int>(row.kind) == kind) {
                ++rows;
                EXPECT_NE(row.explanation, nullptr) << kind;
            }
        }
        EXPECT_EQ(rows, 1) << "kind " << kind;
    }
    // The loop above cannot see a row whose kind lies outside that range. With one row proven for
    // each kind, an equal size rules out such extra rows.
    EXPECT_EQ(ConnectionFailureTable().size(), static_cast<std::size_t>(TConnectionFailure::Count));
}

TEST(ConnectionFailures, EachFailureClassIsItsKind) {
    using Kind = TConnectionFailure;
    struct Case {
        const char* name;
        // A lambda that throws, so each failure reaches the lookup as a caught reference to its
        // real class, the way a caller would hold it.
        std::function<void()> raise;
        // nullopt means the failure is not one of the connection and must have no row; streamDead
        // is then not compared.
        std::optional<Kind> kind;
        bool streamDead;
    };
    // TLS that was not offered is the one kind here that leaves the stream usable: the server
    // answered the command and the plain connection still stands.
    const Case cases[] = {
        {"closed by the server", [] { throw EIdConnClosedGracefully(); }, Kind::ClosedByPeer, true},
        {"read timed out", [] { throw EIdReadTimeout(); }, Kind::ReadTimeout, true},
        {"connect timed out", [] { throw EIdConnectTimeout(); }, Kind::ConnectTimeout, true},
        {"not connected", [] { throw EIdNotConnected("Not Connected"); }, Kind::NotConnected, true},
        {"socket", [] { throw EIdSocketError(ECONNRESET, "reset"); }, Kind::Socket, true},
        {"handshake", [] { throw EIdTLSClientTLSHandShakeFailed("expired"); },
         Kind::TLSHandshakeFailed, true},
        {"TLS not offered",
         [] {
             throw EIdTLSClientTLSNotAvailable("not offered", "mail.example.org", 110, "STLS",
                                               false);
         },
         Kind::TLSNotAvailable, false},
        {"TLS broken", [] { throw EIdTLSError("TLS read failed"); }, Kind::TLSBroken, true},
        {"a letter too long", [] { throw EIdMessageTooLong("long"); }, std::nullopt, false},
        {"anything else", [] { throw std::runtime_error("disk full"); }, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.raise();
        } catch (const std::exception& failure) {
            const TConnectionFailureRow* row = ConnectionFailureRowOf(failure);
            // Presence is checked before any field is read. ASSERT_EQ leaves the whole test, so
            // the rows after a mismatch are not tried.
            ASSERT_EQ(row != nullptr, c.kind.has_value());
            if (row == nullptr)
                continue;
            EXPECT_EQ(row->kind, *c.kind);
            EXPECT_EQ(row->streamDead, c.streamDead);
            // The explanation is a function of the failure itself, so it is called with the caught
            // object; only its being non-empty matters here, as the wording is checked in the
            // ErrorText tests.
            EXPECT_FALSE(row->explanation(failure).empty());
        }
    }
}

} // namespace
} // namespace velmorant
