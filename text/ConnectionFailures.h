#pragma once

// The one table of the ways a connection to a server fails, told apart by the failure's class:
// for each, whether the stream is dead (nothing more can be read from it or written to it, only
// a fresh connect goes on) and what the user reads. The line I/O asks it whether a stream is
// dead (IsConnectionLost), the error text asks it for the explanation (ErrorText).

#include <exception>
#include <span>
#include <string>

namespace velmorant {

enum class TConnectionFailure {
    ClosedByPeer,
    ReadTimeout,
    ConnectTimeout,
    NotConnected,
    Socket,
    TLSHandshakeFailed,
    TLSNotAvailable,
    TLSBroken,
    // The number of kinds above; no kind.
    Count,
};

struct TConnectionFailureRow {
    TConnectionFailure kind;
    // Whether a failure is of this kind (by its class; the classes of two rows never overlap).
    bool (*is)(const std::exception& failure);
    // The stream is gone or broken: a reader stops, a command knows only a new connect goes on.
    bool streamDead;
    // What failed and what to do, in Russian.
    std::string (*explanation)(const std::exception& failure);
};

// Every row, one a kind.
std::span<const TConnectionFailureRow> ConnectionFailureTable();
// The row of a failure's kind; null for a failure that is no connection failure.
const TConnectionFailureRow* ConnectionFailureRowOf(const std::exception& failure);

} // namespace velmorant
