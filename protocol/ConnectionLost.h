#pragma once

// One answer, for every layer above the line I/O, to "is the connection gone?": the server
// closed it, a read or connect timed out, the socket or the TLS session failed, or there is no
// connection to use. A reader stops at such a failure instead of reading on, and a command
// knows that only a fresh connect can go on.

#include <exception>

namespace velmorant {

bool IsConnectionLost(const std::exception& failure);
// The same for a captured failure; false for anything that is not a std::exception.
bool IsConnectionLost(const std::exception_ptr& failure);

} // namespace velmorant
