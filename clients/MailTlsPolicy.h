#pragma once

// The program's way of securing its two mail connections, as the user chose it for each server
// (ConnectionSecurity). Called after Host and Port are set and before Connect:
// - Automatic: POP3 on 995 and SMTP on 465 speak TLS from the connect on; any other port needs
//   STLS / STARTTLS. Only a server found private after the connect (by default: the address
//   connected to is a loopback address) may go on in plain text when it offers no TLS;
// - ImplicitTLS: TLS from the connect on, on the port given;
// - StartTLS: STLS / STARTTLS, always required;
// - None: plain text.
// A required TLS that the server does not offer, or refuses, ends the connection before the
// sign-in (EIdTLSClientTLSNotAvailable naming the server); nothing of the account is sent.
// Certificates are always verified; a failed verification ends the connect with an error naming
// the host and the reason, and nothing is sent in plain text after it. Also sets the program's
// connect and read time limits. A client given an I/O handler of its own that reaches no
// network (bytes in memory) keeps it and gets no TLS.

#include "base/ConnectionSecurity.h"

#include <functional>

namespace velmorant {

class TIdPOP3;
class TIdSMTP;
class TIdTCPConnection;

// Whether what is sent on a connected client's connection stays on this computer.
using PrivatePeerTest = std::function<bool(const TIdTCPConnection& connection)>;

// The connection's peer has a loopback address (127.0.0.0/8, ::1).
bool PeerIsLoopback(const TIdTCPConnection& connection);

void ApplyMailTlsPolicy(TIdPOP3& client,
                        ConnectionSecurity security = ConnectionSecurity::Automatic,
                        PrivatePeerTest isPrivate = PeerIsLoopback);
void ApplyMailTlsPolicy(TIdSMTP& client,
                        ConnectionSecurity security = ConnectionSecurity::Automatic,
                        PrivatePeerTest isPrivate = PeerIsLoopback);

} // namespace velmorant
