#pragma once

// One answer, for every layer above the line I/O, to "is the connection gone?": what the table
// of connection failures (text/ConnectionFailures.h) says of the failure's kind. A reader stops
// at such a failure instead of reading on, and a command knows that only a fresh connect can go
// on.

#include <exception>

namespace velmorant {

bool IsConnectionLost(const std::exception& failure);
// The same for a captured failure; false for anything that is not a std::exception.
bool IsConnectionLost(const std::exception_ptr& failure);

} // namespace velmorant
