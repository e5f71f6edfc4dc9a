#pragma once

#include <functional>

namespace velmorant {

// True when the computer is online: a network interface other than loopback is up and running
// with an IPv4 or IPv6 address. Asks the probe set by SetInternetProbe instead, when there is one.
bool IsConnectedToInternet();

using InternetProbe = std::function<bool()>;

// Replaces the system's answer (tests); an empty probe brings the system's answer back. Returns
// the probe that was set before.
InternetProbe SetInternetProbe(InternetProbe probe);

// The system's own answer, from getifaddrs.
bool SystemReportsInternetConnection();

} // namespace velmorant
