#pragma once

// The POP3 client (RFC 1939): greeting, CAPA, sign-in (USER/PASS, APOP or SASL, after STLS
// when asked), STAT, LIST, TOP, RETR, DELE, UIDL and QUIT. Letters are read into a message
// object through the message reader.
//
// With a server that offers PIPELINING (RFC 2449), commands may be sent ahead (SendAhead) in
// one write, up to kMaxAhead at a time; the calls that then make them (MessageSize,
// FetchHeader, FetchMessage, DeleteMessage, in the same order) send nothing and read their
// answers as usual, each checked as when sent alone.

#include "clients/IdMessageClient.h"
#include "clients/IdSASL.h"

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmorant {

class EIdPOP3Exception : public EIdException {
public:
    using EIdException::EIdException;
};

class EIdDoesNotSupportAPOP : public EIdPOP3Exception {
public:
    EIdDoesNotSupportAPOP() : EIdPOP3Exception("Server do not support APOP (no timestamp)") {}
};

// A number in a server's answer that is not a number: "'%s' is not a valid integer value".
class EIdConversionError : public EIdException {
public:
    using EIdException::EIdException;
};

enum class TIdPOP3AuthenticationType { atUserPass, atAPOP, atSASL };

class TIdPOP3 : public TIdMessageClient {
public:
    static constexpr int DefaultPort = 110;
    static constexpr int ImplicitTLSPort = 995;
    // The most letters a listing of unique ids takes (one line each).
    static constexpr std::size_t kMaxLetters = 1000000;

    TIdPOP3();
    ~TIdPOP3() override;

    const std::string& Username() const { return username_; }
    void SetUsername(const std::string& value) { username_ = value; }
    const std::string& Password() const { return password_; }
    void SetPassword(const std::string& value) { password_ = value; }
    bool AutoLogin() const { return autoLogin_; }
    void SetAutoLogin(bool value) { autoLogin_ = value; }
    TIdPOP3AuthenticationType AuthType() const { return authType_; }
    void SetAuthType(TIdPOP3AuthenticationType value) { authType_ = value; }
    TIdSASLList& SASLMechanisms() { return saslMechanisms_; }

    // The greeting's first text line after "+OK " (source of the APOP timestamp).
    const std::string& GreetingText() const { return greetingText_; }
    // Whether CAPA was answered "+OK" on this connection.
    bool CapaAnswered() const { return capaAnswered_; }

    // Greeting, CAPA and, with AutoLogin, SignIn. A "-ERR" greeting raises and leaves the
    // connection open.
    void Connect() override;
    // STLS when UseTLS asks for it, then the sign-in of AuthType. Any failure disconnects
    // (with QUIT while the connection is open) and passes on.
    void SignIn();
    // CAPA into ServerCapabilities; false (and an empty list) when the server answers "-ERR".
    bool QueryCapabilities();
    // "STLS" is among the capabilities.
    bool OffersTls() const;
    // "PIPELINING" is among the capabilities.
    bool OffersPipelining() const;

    // The most commands sent ahead and not yet answered: their answers, unread, wait in the
    // server's send buffer and ours, and a server that stops reading until they are read must
    // not keep our write waiting.
    static constexpr std::size_t kMaxAhead = 32;
    // Sends the command lines in one write without reading their answers; the calls that make
    // those commands must follow in the same order. Raises EIdPOP3Exception when the server
    // does not offer PIPELINING or more than kMaxAhead would be unanswered; a line with a CR or
    // LF raises EIdCommandLineBreak. Nothing is sent then.
    void SendAhead(const std::vector<std::string>& lines);
    // Commands sent ahead whose answers were not read yet.
    std::size_t Ahead() const { return ahead_.size(); }

    // STAT: the number of letters. A count that is not a number raises EIdConversionError, a
    // negative one EIdPOP3Exception.
    int MessageCount();
    // LIST n: the size in octets, -1 when the answer carries none (or no readable size).
    int MessageSize(int n);
    // LIST: letter number to size for every letter listed with a readable size; bounded as
    // UIDL is.
    std::map<int, int> MessageSizes();
    // TOP n 0 into message (cleared first). "-ERR" raises.
    bool FetchHeader(int n, TIdMessage& message);
    // RETR n into message; false on "-ERR" (message left as it was).
    bool FetchMessage(int n, TIdMessage& message);
    // Both fetches, when the reader fails: a letter the reader gave up on (too long to hold,
    // damaged) has the rest of its answer drained, so the connection stays in step (more than
    // 256 MiB of it closes the connection with EIdReplyTooLong); a failure that leaves the rest
    // of the answer at an unknown place closes the connection. Either way the failure passes on.
    // DELE n; the server removes the letter only at QUIT.
    bool DeleteMessage(int n);
    // UIDL: letter number to unique id for every letter; nullopt when the server answers
    // "-ERR" (it keeps no unique ids). Lines without a letter number from 1 are passed over,
    // and of two lines with one number the first counts. A listing of more than kMaxLetters
    // lines or 64 MiB closes the connection and raises EIdReplyTooLong; CAPA is bounded alike
    // (1000 lines, 1 MiB).
    std::optional<std::map<int, std::string>> FetchUIDL();
    // UIDL n; nullopt on "-ERR" (no UIDL, or no such letter).
    std::optional<std::string> FetchUIDL(int n);

protected:
    // QUIT, expecting "+OK".
    void NotifyPeerOnDisconnect() override;

private:
    void SignInSteps();
    void SendApop();
    // The lines of a multi-line answer (TIdDotTerminatedSource) to take; a line over
    // MaxLineLength raises EIdReadLnMaxLineLengthExceeded.
    void ReadListing(const char* what, std::size_t maxLines, std::size_t maxBytes,
                     const std::function<void(std::string_view)>& take);
    // After a failure inside an answer: the rest of the answer is drained when the reading
    // stopped at a known place in it, and the connection closed when it did not.
    void DrainAfter(TIdDotTerminatedSource& answer, const std::exception_ptr& failure);
    // Drains the rest of the answer; closes the connection when its place in the answer is
    // unknown or the rest is too long (EIdReplyTooLong).
    void Drain(TIdDotTerminatedSource& answer);
    // Sends the command, or takes it off the commands sent ahead, which must start with it.
    void Issue(const std::string& line);

    std::string username_;
    std::string password_;
    bool autoLogin_ = true;
    TIdPOP3AuthenticationType authType_ = TIdPOP3AuthenticationType::atUserPass;
    TIdSASLList saslMechanisms_;
    std::string greetingText_;
    bool capaAnswered_ = false;
    std::deque<std::string> ahead_;
};

} // namespace velmorant
