#pragma once

// The program's way of securing its two mail connections. Called after Host and Port are set
// and before Connect: POP3 on 995 and SMTP on 465 speak TLS from the connect on; any other
// port asks for STLS / STARTTLS when the server offers it and goes on in plain text when it
// does not. Certificates are always verified; a failed verification ends the connect with an
// error naming the host and the reason, and nothing is sent in plain text after it. Also sets
// the program's connect and read time limits. A client given an I/O handler of its own that
// reaches no network (bytes in memory) keeps it and gets no TLS.

namespace velmorant {

class TIdPOP3;
class TIdSMTP;

void ApplyMailTlsPolicy(TIdPOP3& client);
void ApplyMailTlsPolicy(TIdSMTP& client);

} // namespace velmorant
