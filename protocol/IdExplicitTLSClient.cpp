/*
 * Ties the chosen TLS mode to the port, the connect and the handling of a TLS command's outcome.
 * The mode is set before connecting; Connect passes it to the handler, and for explicit modes a
 * derived client later reports what the server answered. Handshake failures from either route
 * surface as the same exception type.
 */
#include "protocol/IdExplicitTLSClient.h"

#include "protocol/IdIOHandlerTLS.h"

namespace velmorant {

namespace {

TIdIOHandlerTLS* TLSHandler(TIdIOHandler* handler) {
    return dynamic_cast<TIdIOHandlerTLS*>(handler);
}

} // namespace

TIdExplicitTLSClient::TIdExplicitTLSClient(std::unique_ptr<TIdReply> reply, int regularPort,
                                           int implicitTLSPort)
    : TIdTCPClientCustom(std::move(reply)), regularPort_(regularPort),
      implicitTLSPort_(implicitTLSPort) {
    SetPort(regularPort);
}

void TIdExplicitTLSClient::SetUseTLS(TIdUseTLS value) {
    if (value == useTLS_)
        return;
    if (IsConnected())
        throw EIdTLSClientCanNotSetWhileConnected();
    if (value != utNoTLSSupport && !TLSHandler(IOHandler()))
        throw EIdTLSClientSSLIOHandlerRequired();
    // With ports 110 and 995, choosing implicit TLS turns 110 into 995, while a port of 2110 stays
    // as it is.
    if (value == utUseImplicitTLS && Port() == regularPort_)
        SetPort(implicitTLSPort_);
    else if (useTLS_ == utUseImplicitTLS && Port() == implicitTLSPort_)
        SetPort(regularPort_);
    useTLS_ = value;
}

void TIdExplicitTLSClient::Connect() {
    TIdIOHandlerTLS* tls = TLSHandler(IOHandler());
    if (useTLS_ != utNoTLSSupport && !tls)
        throw EIdTLSClientSSLIOHandlerRequired();
    // Written for both outcomes, so a handler used earlier for implicit TLS does not keep that
    // setting.
    if (tls)
        tls->SetTLSAtConnect(useTLS_ == utUseImplicitTLS);
    try {
        TIdTCPClientCustom::Connect();
    } catch (const EIdTLSError& failure) {
        throw EIdTLSClientTLSHandShakeFailed(failure.what());
    }
}

void TIdExplicitTLSClient::TLSNotAvailable(const std::string& command) {
    // Under utUseExplicitTLS the session goes on unless the callback clears the flag;
    // utUseRequireTLS never asks and falls through to the disconnect.
    if (useTLS_ == utUseExplicitTLS) {
        bool continueConnection = true;
        if (OnTLSNotAvailable)
            OnTLSNotAvailable(continueConnection);
        if (continueConnection)
            return;
    }
    Disconnect();
    throw EIdTLSClientTLSNotAvailable("Start SSL negotiation command failed.", Host(), Port(),
                                      command, false);
}

void TIdExplicitTLSClient::TLSCommandRefused(const std::string& command) {
    Disconnect();
    throw EIdTLSClientTLSNotAvailable(useTLS_ == utUseRequireTLS
                                          ? "SSL is not available on this server."
                                          : "Start SSL negotiation command failed.",
                                      Host(), Port(), command, true);
}

void TIdExplicitTLSClient::StartTLS() {
    TIdIOHandlerTLS* tls = TLSHandler(IOHandler());
    if (!tls)
        throw EIdTLSClientSSLIOHandlerRequired();
    try {
        // Any EIdException counts as a failed handshake here, whereas Connect converts only
        // EIdTLSError and lets other connect errors pass.
        tls->StartTLS();
    } catch (const EIdException& failure) {
        Disconnect(false);
        throw EIdTLSClientTLSHandShakeFailed(failure.what());
    }
}

} // namespace velmorant
