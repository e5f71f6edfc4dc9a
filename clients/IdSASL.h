#pragma once

// SASL mechanisms for the mail clients (RFC 4422): PLAIN (RFC 4616) and LOGIN. A client given
// a list of mechanisms authenticates with the first one the server names among its
// capabilities; the exchange runs over the client's own command/reply exchange, so POP3
// ("AUTH", "+OK", "+") and SMTP ("AUTH", "235", "334") share it.

#include "base/IdException.h"

#include <memory>
#include <string>
#include <vector>

namespace velmorant {

class TIdTCPConnection;

class EIdSASLException : public EIdException {
public:
    using EIdException::EIdException;
};

class EIdSASLMechNeeded : public EIdSASLException {
public:
    EIdSASLMechNeeded() : EIdSASLException("Need SASL mechanisms to login with it!!") {}
};

// The server names none of the mechanisms the client was given.
class EIdSASLNotSupported : public EIdSASLException {
public:
    EIdSASLNotSupported()
        : EIdSASLException("The server offers none of the SASL mechanisms to log in with.") {}
};

class TIdSASL {
public:
    virtual ~TIdSASL() = default;

    // The mechanism's registered name ("PLAIN").
    virtual std::string ServiceName() const = 0;
    // Whether the first response goes with the command itself (RFC 4954, RFC 5034).
    virtual bool HasInitialResponse() const { return false; }
    // The first response (decoded bytes).
    virtual std::string StartAuthenticate(const std::string& challenge) = 0;
    // Every later response to a decoded server challenge.
    virtual std::string ContinueAuthenticate(const std::string& challenge) = 0;

    const std::string& Username() const { return username_; }
    void SetUsername(const std::string& value) { username_ = value; }
    const std::string& Password() const { return password_; }
    void SetPassword(const std::string& value) { password_ = value; }

private:
    std::string username_;
    std::string password_;
};

// authzid empty, then the user name and the password, each after a NUL.
class TIdSASLPlain : public TIdSASL {
public:
    std::string ServiceName() const override { return "PLAIN"; }
    bool HasInitialResponse() const override { return true; }
    std::string StartAuthenticate(const std::string& challenge) override;
    std::string ContinueAuthenticate(const std::string& challenge) override;
};

// The user name to the first challenge, the password to the second.
class TIdSASLLogin : public TIdSASL {
public:
    std::string ServiceName() const override { return "LOGIN"; }
    std::string StartAuthenticate(const std::string& challenge) override;
    std::string ContinueAuthenticate(const std::string& challenge) override;

private:
    int step_ = 0;
};

// The mechanisms a client may use, in the order it prefers them.
using TIdSASLList = std::vector<std::shared_ptr<TIdSASL>>;

// The mechanism names the server offers: words after capabilityWord ("SASL" for POP3, "AUTH"
// for SMTP, followed by a space or "=") in its capability lines, upper-cased, each once.
std::vector<std::string> OfferedSASLMechanisms(const std::vector<std::string>& capabilities,
                                               const std::string& capabilityWord);

struct TIdSASLReplyCodes {
    std::string success;      // "+OK" or "235"
    std::string continuation; // "+" or "334"
};

// Authenticates with the first mechanism of mechanisms the server offers. EIdSASLMechNeeded
// for an empty list, EIdSASLNotSupported when the server offers none of them; a refusal raises
// the reply's error (the server's text).
void LoginWithSASL(TIdTCPConnection& connection, const TIdSASLList& mechanisms,
                   const std::vector<std::string>& capabilities, const std::string& capabilityWord,
                   const TIdSASLReplyCodes& codes);

} // namespace velmorant
