/*
 * Walks the list from getifaddrs and stops at the first entry that meets the conditions; a failed
 * call counts as offline. Nothing is sent, so true does not prove that a remote host answers.
 */
#include "platform/system/InternetConnection.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

namespace velmorant {

bool SystemReportsInternetConnection() {
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0) {
        return false;
    }
    bool online = false;
    for (const ifaddrs* item = interfaces; item != nullptr && !online; item = item->ifa_next) {
        // An interface without an address has a null ifa_addr, so this comes before the family is
        // read.
        if (item->ifa_addr == nullptr) {
            continue;
        }
        const int family = item->ifa_addr->sa_family;
        const unsigned flags = item->ifa_flags;
        online = (family == AF_INET || family == AF_INET6) && (flags & IFF_UP) &&
                 (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
    }
    ::freeifaddrs(interfaces);
    return online;
}

} // namespace velmorant
