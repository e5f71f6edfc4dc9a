/*
 * Sends letters over SMTP. A session runs from the greeting and SayHello through TLS and
 * authentication to one transaction per letter. SayHello fills the capability list that later
 * decides on STARTTLS, AUTH LOGIN and pipelining, so it runs again once TLS is up. Each
 * transaction opens with RSET, which clears what an earlier one left on the server. A failure
 * while the letter itself is being written closes the connection, because the server could not
 * tell the part sent from a whole letter.
 */
#include "clients/IdSMTP.h"

#include "base/ScopeGuard.h"
#include "message/ByteStrings.h"
#include "message/IdCoderMIME.h"
#include "protocol/IdIOHandlerTLS.h"
#include "protocol/IdReplySMTP.h"

#include <memory>

namespace velmorant {

namespace {

std::string Base64(const std::string& bytes) {
    TIdEncoderMIME encoder;
    return EncodeToString(encoder, bytes);
}

// The name EHLO and HELO announce when HeloName is empty.
std::string LocalName() {
    std::string name = TIdIOHandlerSocket::LocalHostName();
    if (name.empty())
        name = "localhost";
    return name;
}

void SetMailAgentHeader(TIdHeaderList& headers, const std::string& agent) {
    if (!agent.empty()) {
        headers.SetValue("X-Mailer", agent);
        return;
    }
    // One pass may not be enough when the letter carries several X-Mailer headers; the loop relies
    // on an empty value removing an entry.
    while (headers.FindHeader("X-Mailer") >= 0)
        headers.SetValue("X-Mailer", std::string());
}

// To, then Cc, then Bcc, each address once per mention, parsed from their joined text form.
std::vector<std::string> RecipientAddresses(const TIdMessage& message) {
    std::string text = message.Recipients.AddressesText();
    for (const TIdEMailAddressList* list : {&message.CCList, &message.BccList}) {
        if (list->Count() > 0)
            text += ", " + list->AddressesText();
    }
    TIdEMailAddressList all;
    all.SetAddressesText(text);
    std::vector<std::string> addresses;
    for (std::size_t i = 0; i < all.Count(); ++i)
        addresses.push_back(all[i].Address);
    return addresses;
}

} // namespace

TIdSMTPBase::TIdSMTPBase()
    : TIdMessageClient(std::make_unique<TIdReplySMTP>(), DefaultPort, ImplicitTLSPort) {}

// TLS by STARTTLS and the AUTH mechanisms are learned from the EHLO answer, so switching EHLO off
// resets the settings that need it. Where pipelining stays on, it has no effect after HELO: the
// capability list is empty then and SendTransaction goes step by step.
void TIdSMTPBase::SetUseEhlo(bool value) {
    useEhlo_ = value;
    if (value)
        return;
    ResetAuthType();
    if (UseTLS() == utUseRequireTLS || UseTLS() == utUseExplicitTLS) {
        TIdMessageClient::SetUseTLS(utNoTLSSupport);
        pipeLine_ = false;
    }
}

void TIdSMTPBase::SetPipeLine(bool value) {
    pipeLine_ = value;
    // PIPELINING is announced only in the answer to EHLO. Switching pipelining off leaves EHLO as
    // it is.
    if (value)
        useEhlo_ = true;
}

void TIdSMTPBase::SetUseTLS(TIdUseTLS value) {
    TIdMessageClient::SetUseTLS(value);
    if (value == utUseRequireTLS || value == utUseExplicitTLS)
        useEhlo_ = true;
}

void TIdSMTPBase::SayHello() {
    // Cleared first, so that after the HELO fallback no capability of an earlier greeting is still
    // believed.
    ServerCapabilities().clear();
    const std::string name = heloName_.empty() ? LocalName() : heloName_;
    // The -1 lets a refusal of EHLO come back as a code instead of raising, which makes the
    // fallback to HELO possible.
    if (useEhlo_ && SendCommand("EHLO " + name, std::int16_t(-1)) == 250) {
        std::vector<std::string> lines = LastReply().Text();
        // The first line of the answer is the server's name and greeting, not a capability.
        if (!lines.empty())
            lines.erase(lines.begin());
        ServerCapabilities() = std::move(lines);
        return;
    }
    SendCommand("HELO " + name, std::int16_t(250));
}

// Compares whole lines, so it suits words without parameters such as STARTTLS. A line "AUTH LOGIN
// PLAIN" does not match "AUTH", which is why AuthLogin searches the lines itself.
bool TIdSMTPBase::HasCapability(const std::string& word) const {
    for (const std::string& line : ServerCapabilities()) {
        if (SameText(line, word))
            return true;
    }
    return false;
}

void TIdSMTPBase::NotifyPeerOnDisconnect() {
    SendCommand("QUIT", std::int16_t(221));
}

void TIdSMTPBase::SendTransaction(TIdMessage& message) {
    // A letter without a From address goes out with the empty sender, "MAIL FROM:<>".
    const std::string sender = message.FromList.Count() > 0 ? message.FromList[0].Address : "";
    const std::vector<std::string> recipients = RecipientAddresses(message);
    // Checked before the first command, so that no part of the transaction goes out.
    RequireOneLine(sender);
    for (const std::string& recipient : recipients)
        RequireOneLine(recipient);
    if (pipeLine_ && HasCapability("PIPELINING"))
        SendPipelined(message, sender, recipients);
    else
        SendStepByStep(message, sender, recipients);
}

void TIdSMTPBase::SendStepByStep(TIdMessage& message, const std::string& sender,
                                 const std::vector<std::string>& recipients) {
    // The answer to RSET does not matter here; MAIL FROM is the first command whose refusal stops
    // the letter.
    SendCommand("RSET", std::int16_t(-1));
    SendCommand("MAIL FROM:<" + sender + ">", std::int16_t(250));
    // 251 also accepts the recipient: the server will forward the letter. One refused recipient
    // raises before DATA, so nobody gets the letter.
    for (const std::string& recipient : recipients)
        SendCommand("RCPT TO:<" + recipient + ">", {250, 251});
    SendCommand("DATA", std::int16_t(354));
    SendLetterData(message);
}

// Writes all commands up to DATA in one go, then reads the replies in the same order: RSET, MAIL
// FROM, one for each recipient, DATA. Three recipients make six replies, and the count must match
// exactly or later commands would read the wrong answers.
void TIdSMTPBase::SendPipelined(TIdMessage& message, const std::string& sender,
                                const std::vector<std::string>& recipients) {
    TIdIOHandler& io = RequireIOHandler();
    io.OpenWriteBuffer();
    try {
        io.WriteLine("RSET");
        io.WriteLine("MAIL FROM:<" + sender + ">");
        for (const std::string& recipient : recipients)
            io.WriteLine("RCPT TO:<" + recipient + ">");
        io.WriteLine("DATA");
    } catch (...) {
        io.CloseWriteBuffer();
        throw;
    }
    io.CloseWriteBuffer();

    // Every reply is read, even after a refusal, so the session stays in step; the first
    // refusal is the one reported.
    std::unique_ptr<TIdReply> pending;
    ReadReply(std::int16_t(-1));
    // Cloned because the next ReadReply overwrites the last reply.
    if (ReadReply(std::int16_t(-1)) != 250)
        pending = LastReply().Clone();
    for (std::size_t i = 0; i < recipients.size(); ++i) {
        const int code = ReadReply(std::int16_t(-1));
        if (code != 250 && code != 251 && !pending)
            pending = LastReply().Clone();
    }
    // When DATA is refused too, the earlier refusal is usually the cause, so it takes precedence
    // over DATA's own reply.
    if (ReadReply(std::int16_t(-1)) != 354) {
        if (pending)
            pending->ThrowReplyError();
        LastReply().ThrowReplyError();
    }
    if (pending) {
        // DATA was accepted for the recipients that were: end the letter empty for them.
        SendCommand(".", std::int16_t(-1));
        pending->ThrowReplyError();
    }
    SendLetterData(message);
}

void TIdSMTPBase::SendLetterData(TIdMessage& message) {
    // The letter goes out in full chunks with its final "." rather than a send per line: with
    // Nagle's algorithm every small send behind unacknowledged data waits for the server's
    // delayed acknowledgement.
    TIdIOHandler& io = RequireIOHandler();
    io.OpenWriteBuffer(io.SendBufferSize());
    {
        // On a failure the server is inside DATA with part of the letter: anything sent now
        // would join it, and the next "." would deliver it half-written. Only closing the
        // connection ends it without delivery.
        const OnScopeFailure abandonLetter([this, &io] {
            // The buffered part is dropped before the connection closes, so that it is not sent on
            // the way out.
            io.CancelWriteBuffer();
            Disconnect(false);
        });
        TIdDotStuffingSink data(io);
        Writer().WriteMessage(data, message);
        // End completes the letter and must come before the buffer is closed, so that the final
        // "." leaves with the last chunk.
        data.End();
        io.CloseWriteBuffer();
    }
    // Read after the guard's scope has ended: the letter is complete by now, so a refusal raises
    // without the guard closing the connection.
    ReadReply(std::int16_t(250));
}

TIdSMTP::TIdSMTP() = default;
TIdSMTP::~TIdSMTP() = default;

void TIdSMTP::Connect() {
    try {
        TIdSMTPBase::Connect();
        ReadReply(std::int16_t(220));
        SayHello();
    } catch (...) {
        Disconnect();
        throw;
    }
}

void TIdSMTP::Disconnect(bool notifyPeer) {
    TIdSMTPBase::Disconnect(notifyPeer);
    // Needed for the next connection, where SignIn would otherwise skip AUTH LOGIN.
    authenticated_ = false;
}

bool TIdSMTP::SignIn() {
    StartTLSIfAsked();
    switch (authType_) {
    case TIdSMTPAuthenticationType::atDefault:
        // The flag keeps a second letter on the same connection from sending AUTH LOGIN again.
        // With an empty user name no AUTH is sent.
        if (!authenticated_ && !username_.empty())
            AuthLogin();
        break;
    case TIdSMTPAuthenticationType::atSASL:
        LoginWithSASL(*this, saslMechanisms_, ServerCapabilities(), "AUTH", {"235", "334"});
        break;
    case TIdSMTPAuthenticationType::atNone:
        break;
    }
    authenticated_ = true;
    return true;
}

void TIdSMTP::StartTLSIfAsked() {
    if (UseTLS() != utUseRequireTLS && UseTLS() != utUseExplicitTLS)
        return;
    // A handler without TLS support gives null here and goes on to the STARTTLS steps, like one
    // whose TLS has not started.
    const auto* tls = dynamic_cast<const TIdIOHandlerTLS*>(IOHandler());
    if (tls && tls->TLSActive())
        return;
    const OnScopeFailure closeConnection([this] { Disconnect(false); });
    if (!HasCapability("STARTTLS")) {
        // This call raises unless going on without TLS is allowed; when it returns, the session
        // continues unencrypted.
        TLSNotAvailable("STARTTLS");
        return;
    }
    if (SendCommand("STARTTLS", std::int16_t(-1)) != 220)
        TLSCommandRefused("STARTTLS");
    StartTLS();
    // What the server said before the handshake was unprotected and may differ from what it offers
    // under TLS, so the capabilities are asked for again.
    SayHello();
}

// Returns without an error when the server does not list LOGIN; the letter is then tried without
// authentication.
void TIdSMTP::AuthLogin() {
    bool offered = false;
    for (const std::string& line : ServerCapabilities()) {
        if (StartsWithText(line, "AUTH ") || StartsWithText(line, "AUTH=")) {
            for (const std::string& name : OfferedSASLMechanisms({line}, "AUTH"))
                offered = offered || name == "LOGIN";
        }
    }
    if (!offered)
        return;
    SendCommand("AUTH LOGIN", std::int16_t(334));
    // The user name and the password answer one 334 prompt each and are encoded separately: "ann"
    // goes out as "YW5u".
    SendCommand(Base64(username_), std::int16_t(334));
    SendCommand(Base64(password_), std::int16_t(235));
}

void TIdSMTP::SendMessage(TIdMessage& message) {
    SignIn();
    // This changes the caller's message: an X-Mailer it already had is replaced, or removed when
    // no mail agent is set. Signing in first means a failed sign-in leaves the message untouched.
    SetMailAgentHeader(message.ExtraHeaders, MailAgent());
    SendTransaction(message);
}

void TIdSMTP::ExpandList(const std::string& name) {
    SendCommand("EXPN " + name, {250, 251});
}

std::string TIdSMTP::VerifyAddress(const std::string& address) {
    SendCommand("VRFY " + address, {250, 251});
    // An accepted answer may carry no text, and the result is then an empty string.
    return LastReply().Text().empty() ? std::string() : LastReply().Text().front();
}

} // namespace velmorant
