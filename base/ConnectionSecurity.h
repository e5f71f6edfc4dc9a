#pragma once

// How the connection to a mail server is secured, as the user chose it for that server. Kept in
// the settings and carried out by the mail clients' TLS policy.

namespace velmorant {

enum class ConnectionSecurity {
    // TLS from the connect on the protocol's TLS port (POP3 995, SMTP 465); on any other port
    // STLS / STARTTLS, required unless the server is on this computer (a loopback address).
    Automatic,
    // TLS from the connect on, whatever the port.
    ImplicitTLS,
    // STLS / STARTTLS, required even on this computer.
    StartTLS,
    // No TLS: the login, the password and the letters travel as plain text.
    None,
};

} // namespace velmorant
