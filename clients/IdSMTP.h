#pragma once

// The SMTP client (RFC 5321): greeting, EHLO with the HELO fallback, STARTTLS, AUTH LOGIN or
// SASL, the mail transaction step by step or pipelined (RFC 2920), EXPN, VRFY and QUIT. The
// letter itself is written by the message writer.

#include "clients/IdMessageClient.h"
#include "clients/IdSASL.h"

#include <string>

namespace velmorant {

enum class TIdSMTPAuthenticationType { atNone, atDefault, atSASL };

class TIdSMTPBase : public TIdMessageClient {
public:
    static constexpr int DefaultPort = 25;
    static constexpr int ImplicitTLSPort = 465;

    TIdSMTPBase();

    // Name sent with EHLO/HELO; empty: the local host name.
    const std::string& HeloName() const { return heloName_; }
    void SetHeloName(const std::string& value) { heloName_ = value; }
    // The X-Mailer of every letter sent; empty removes the header.
    const std::string& MailAgent() const { return mailAgent_; }
    void SetMailAgent(const std::string& value) { mailAgent_ = value; }
    bool UseEhlo() const { return useEhlo_; }
    // false also sets AuthType to atDefault and, when TLS was asked for, turns TLS and
    // pipelining off.
    void SetUseEhlo(bool value);
    bool PipeLine() const { return pipeLine_; }
    // true also turns UseEhlo on.
    void SetPipeLine(bool value);
    // utUseRequireTLS and utUseExplicitTLS also turn UseEhlo on.
    void SetUseTLS(TIdUseTLS value);

    // Empties ServerCapabilities, then EHLO (capabilities from a 250 answer) or HELO.
    void SayHello();

protected:
    // Hooks for the authentication type that lives in TIdSMTP.
    virtual void ResetAuthType() {}
    // QUIT, allowing 221.
    void NotifyPeerOnDisconnect() override;
    // Whether a capability line equals word, ignoring case.
    bool HasCapability(const std::string& word) const;
    // The transaction for one letter: RSET, MAIL FROM, RCPT TO for every recipient, DATA, the
    // letter and ".", pipelined when asked for and offered.
    void SendTransaction(TIdMessage& message);

private:
    void SendStepByStep(TIdMessage& message, const std::string& sender,
                        const std::vector<std::string>& recipients);
    void SendPipelined(TIdMessage& message, const std::string& sender,
                       const std::vector<std::string>& recipients);
    void SendLetterData(TIdMessage& message);

    std::string heloName_;
    std::string mailAgent_;
    bool useEhlo_ = true;
    bool pipeLine_ = true;
};

class TIdSMTP : public TIdSMTPBase {
public:
    TIdSMTP();
    ~TIdSMTP() override;

    const std::string& Username() const { return username_; }
    void SetUsername(const std::string& value) { username_ = value; }
    const std::string& Password() const { return password_; }
    void SetPassword(const std::string& value) { password_ = value; }
    TIdSMTPAuthenticationType AuthType() const { return authType_; }
    void SetAuthType(TIdSMTPAuthenticationType value) { authType_ = value; }
    TIdSASLList& SASLMechanisms() { return saslMechanisms_; }
    // Set by the first SendMessage of a connection, whether or not AUTH was possible.
    bool Authenticated() const { return authenticated_; }

    // Greeting (220) and SayHello; a failure disconnects (QUIT while open) and passes on.
    void Connect() override;
    // After a completed disconnect Authenticated is false again.
    void Disconnect(bool notifyPeer = true) override;
    // STARTTLS when UseTLS asks for it and TLS is not running yet. A server that does not offer
    // it where it is required, refuses it or fails the handshake ends the connection (without
    // a goodbye) and raises; nothing of the account has been sent then.
    void StartTLSIfAsked();
    // StartTLSIfAsked, then the authentication of AuthType once per connection.
    bool SignIn();
    // SignIn, the X-Mailer rule, then the transaction to every To, Cc and Bcc recipient.
    void SendMessage(TIdMessage& message);
    // EXPN name, allowing 250 and 251.
    void ExpandList(const std::string& name);
    // VRFY address, allowing 250 and 251; the first text line of the answer.
    std::string VerifyAddress(const std::string& address);

protected:
    void ResetAuthType() override { authType_ = TIdSMTPAuthenticationType::atDefault; }

private:
    void AuthLogin();

    std::string username_;
    std::string password_;
    TIdSMTPAuthenticationType authType_ = TIdSMTPAuthenticationType::atDefault;
    TIdSASLList saslMechanisms_;
    bool authenticated_ = false;
};

} // namespace velmorant
