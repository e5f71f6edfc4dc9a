#pragma once

// A client that may speak TLS: implicit (from the connect on, on the protocol's TLS port) or
// explicit (after the protocol's STLS / STARTTLS). The protocol client decides when TLS is
// wanted and calls TLSNotAvailable, TLSCommandRefused or StartTLS, which carry out the
// outcome for the chosen UseTLS.

#include "base/IdConnectionErrors.h"
#include "protocol/IdTCPClient.h"

#include <functional>

namespace velmorant {

enum TIdUseTLS { utNoTLSSupport, utUseImplicitTLS, utUseRequireTLS, utUseExplicitTLS };

class TIdExplicitTLSClient : public TIdTCPClientCustom {
public:
    // Port starts as regularPort; implicitTLSPort is the protocol's port for implicit TLS.
    TIdExplicitTLSClient(std::unique_ptr<TIdReply> reply, int regularPort, int implicitTLSPort);

    TIdUseTLS UseTLS() const { return useTLS_; }
    // Not while connected; anything but utNoTLSSupport needs a TIdIOHandlerTLS assigned.
    // Moving to utUseImplicitTLS moves Port from the regular to the implicit-TLS port, moving
    // away moves it back (only when Port held the other one).
    void SetUseTLS(TIdUseTLS value);

    std::vector<std::string>& ServerCapabilities() { return serverCapabilities_; }
    const std::vector<std::string>& ServerCapabilities() const { return serverCapabilities_; }

    // Asked when the server does not offer TLS under utUseExplicitTLS; setting the flag to
    // false ends the connection instead of going on in plain text.
    std::function<void(bool& continueConnection)> OnTLSNotAvailable;

    // Implicit TLS starts during the connect; a failed handshake raises
    // EIdTLSClientTLSHandShakeFailed.
    void Connect() override;

protected:
    // The server does not offer TLS: returns when the session may go on in plain text;
    // otherwise disconnects and raises EIdTLSClientTLSNotAvailable naming Host, Port and
    // command (the protocol's TLS command).
    void TLSNotAvailable(const std::string& command);
    // The server refused the TLS command: disconnects and raises EIdTLSClientTLSNotAvailable.
    [[noreturn]] void TLSCommandRefused(const std::string& command);
    // The server accepted the TLS command: runs the handshake. A failure closes the connection
    // without a goodbye (it would go out in plain text) and raises
    // EIdTLSClientTLSHandShakeFailed.
    void StartTLS();

private:
    TIdUseTLS useTLS_ = utNoTLSSupport;
    int regularPort_;
    int implicitTLSPort_;
    std::vector<std::string> serverCapabilities_;
};

} // namespace velmorant
