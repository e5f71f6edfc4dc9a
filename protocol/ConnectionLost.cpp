/*
 * Decides by the row that the connection failure table holds for the exception; a failure without
 * a row counts as not lost, and a captured one is rethrown to reach its object.
 */
#include "protocol/ConnectionLost.h"

#include "text/ConnectionFailures.h"

namespace velmorant {

bool IsConnectionLost(const std::exception& failure) {
    const TConnectionFailureRow* row = ConnectionFailureRowOf(failure);
    return row != nullptr && row->streamDead;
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
