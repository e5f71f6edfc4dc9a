#pragma once

// The command/reply exchange of a line protocol client: write a command line, read the reply
// into LastReply, and check its code against the codes the caller allows.

#include "base/IdDataErrors.h"
#include "protocol/IdIOHandler.h"
#include "protocol/IdReply.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmorant {

class EIdAlreadyConnected : public EIdException {
public:
    EIdAlreadyConnected() : EIdException("Already connected.") {}
};

class EIdTCPConnectionError : public EIdException {
public:
    using EIdException::EIdException;
};

// A reply of more lines than this (or only empty lines) raises EIdReplyTooLong.
inline constexpr int kMaxReplyLines = 1000;

// Raises EIdCommandLineBreak when text (a command, or what goes into one) holds a CR or LF.
void RequireOneLine(std::string_view text);

class TIdTCPConnection {
public:
    // reply: an empty reply of the class the protocol speaks; it becomes LastReply.
    explicit TIdTCPConnection(std::unique_ptr<TIdReply> reply);
    TIdTCPConnection(const TIdTCPConnection&) = delete;
    TIdTCPConnection& operator=(const TIdTCPConnection&) = delete;
    virtual ~TIdTCPConnection();

    std::function<void()> OnConnected;
    std::function<void()> OnDisconnected;
    // Forwarded from the I/O handler.
    std::function<void(TIdStatus, const std::string&)> OnStatus;
    std::function<void(TIdWorkMode, std::int64_t countMax)> OnWorkBegin;
    std::function<void(TIdWorkMode, std::int64_t count)> OnWork;
    std::function<void(TIdWorkMode)> OnWorkEnd;

    TIdIOHandler* IOHandler() const { return ioHandler_; }
    // A handler the caller keeps alive for as long as it is assigned.
    void SetIOHandler(TIdIOHandler* handler);
    // A handler the connection owns.
    void SetIOHandler(std::unique_ptr<TIdIOHandler> handler);

    TIdReply& LastReply() { return *lastReply_; }
    const TIdReply& LastReply() const { return *lastReply_; }

    // With notifyPeer, a connection still open says goodbye first (NotifyPeerOnDisconnect).
    // The handler is closed whatever that did; its failure then passes on. A connection that
    // is not open is left alone.
    virtual void Disconnect(bool notifyPeer = true);
    // Open, or closed by the server with unread bytes left.
    bool IsConnected();

    // Writes line, reads the reply and returns its numeric code. A code not among allowed (an
    // empty list allows any) raises the reply's error; the reply stays in LastReply. A line with
    // a CR or LF is not sent (EIdCommandLineBreak); a reply line over the handler's line limit
    // or a reply over kMaxReplyLines lines closes the connection and raises.
    std::int16_t SendCommand(const std::string& line, const std::vector<std::int16_t>& allowed);
    // One allowed code; -1 allows any.
    std::int16_t SendCommand(const std::string& line, std::int16_t allowed);
    // Compares the code text, ignoring case; an empty expectedCode allows any. Returns the code.
    std::string SendCommand(const std::string& line, std::string_view expectedCode);
    std::int16_t ReadReply(const std::vector<std::int16_t>& allowed);
    std::int16_t ReadReply(std::int16_t allowed);
    std::string ReadReply(std::string_view expectedCode);

protected:
    // The protocol's goodbye (QUIT); nothing here.
    virtual void NotifyPeerOnDisconnect() {}
    // The handler, or EIdNotConnected "Not connected." when none is assigned.
    TIdIOHandler& RequireIOHandler();
    // The assigned handler, or a new owned TIdIOHandlerStack.
    TIdIOHandler& EnsureIOHandler();
    void Connected();

private:
    void ReadReplyLines();
    void Attach(TIdIOHandler* handler);
    void Detach();

    std::unique_ptr<TIdReply> lastReply_;
    std::unique_ptr<TIdIOHandler> ownedHandler_;
    TIdIOHandler* ioHandler_ = nullptr;
};

} // namespace velmorant
