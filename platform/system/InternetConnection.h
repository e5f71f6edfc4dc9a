#pragma once

#include <functional>

namespace velmorant {

// True when the computer is online: a network interface other than loopback is up and running
// with an IPv4 or IPv6 address (from getifaddrs).
bool SystemReportsInternetConnection();

// An answer to put in the system's place, for a caller that must not depend on the machine's
// network (tests).
using InternetProbe = std::function<bool()>;

} // namespace velmorant
