/*
 * Runs the command/reply exchange over an I/O handler that the connection either owns or borrows.
 * SendCommand writes one line and passes on to ReadReply, which collects the reply's lines, has
 * lastReply_ parse them and checks the code against what the caller allows. ioHandler_ is the
 * handler in use, while ownedHandler_ is set when the connection must also free it. Attach and
 * Detach tie the handler's events to this object and untie them again.
 */
#include "protocol/IdTCPConnection.h"

#include "protocol/IdIOHandlerSocket.h"
#include "text/AsciiText.h"

#include <algorithm>
#include <climits>
#include <exception>

namespace velmorant {

TIdTCPConnection::TIdTCPConnection(std::unique_ptr<TIdReply> reply)
    : lastReply_(std::move(reply)) {}

// The callbacks set in Attach capture this, so a borrowed handler that outlives the connection
// must lose them here.
TIdTCPConnection::~TIdTCPConnection() {
    Detach();
}

void TIdTCPConnection::Attach(TIdIOHandler* handler) {
    ioHandler_ = handler;
    if (!handler)
        return;
    // The connection's own event is looked up when the handler fires, so OnStatus and the other
    // events can be set or replaced after the handler is attached.
    handler->OnStatus = [this](TIdStatus status, const std::string& text) {
        if (OnStatus)
            OnStatus(status, text);
    };
    handler->OnWorkBegin = [this](TIdWorkMode mode, std::int64_t countMax) {
        if (OnWorkBegin)
            OnWorkBegin(mode, countMax);
    };
    handler->OnWork = [this](TIdWorkMode mode, std::int64_t count) {
        if (OnWork)
            OnWork(mode, count);
    };
    handler->OnWorkEnd = [this](TIdWorkMode mode) {
        if (OnWorkEnd)
            OnWorkEnd(mode);
    };
}

void TIdTCPConnection::Detach() {
    // A handler the caller keeps must not call back into a connection that let it go.
    if (ioHandler_ && ioHandler_ != ownedHandler_.get()) {
        ioHandler_->OnStatus = nullptr;
        ioHandler_->OnWorkBegin = nullptr;
        ioHandler_->OnWork = nullptr;
        ioHandler_->OnWorkEnd = nullptr;
    }
    // ownedHandler_ is left alone: the SetIOHandler overloads and the destructor free it
    // themselves after this call.
    ioHandler_ = nullptr;
}

void TIdTCPConnection::SetIOHandler(TIdIOHandler* handler) {
    // Without this test, passing in the owned handler's own pointer would free it at reset() and
    // then attach a dangling pointer.
    if (handler == ioHandler_)
        return;
    Detach();
    ownedHandler_.reset();
    Attach(handler);
}

void TIdTCPConnection::SetIOHandler(std::unique_ptr<TIdIOHandler> handler) {
    // Must run before ownedHandler_ changes: Detach compares the two pointers to recognise an
    // owned handler, and after the move it would write to one already freed.
    Detach();
    ownedHandler_ = std::move(handler);
    Attach(ownedHandler_.get());
}

TIdIOHandler& TIdTCPConnection::RequireIOHandler() {
    if (!ioHandler_)
        throw EIdNotConnected("Not connected.");
    return *ioHandler_;
}

TIdIOHandler& TIdTCPConnection::EnsureIOHandler() {
    if (!ioHandler_)
        SetIOHandler(std::make_unique<TIdIOHandlerStack>());
    return *ioHandler_;
}

void TIdTCPConnection::Connected() {
    if (OnConnected)
        OnConnected();
}

bool TIdTCPConnection::IsConnected() {
    return ioHandler_ && ioHandler_->Connected();
}

void TIdTCPConnection::Disconnect(bool notifyPeer) {
    std::exception_ptr goodbyeFailure;
    // Unread bytes keep a connection the server closed "connected" for reading, but a goodbye
    // could only fail there ("Not Connected") and hide the failure that ended the session. A
    // server that stopped answering is not asked again: that would double the user's wait, and
    // a late answer to the abandoned command would be taken for the goodbye's.
    if (notifyPeer && IsConnected() && !ioHandler_->ClosedByPeer() && !ioHandler_->ReadTimedOut()) {
        try {
            NotifyPeerOnDisconnect();
        } catch (...) {
            goodbyeFailure = std::current_exception();
        }
    }
    // The goodbye can itself close the handler, since ReadReplyLines does so on an oversized
    // reply. Asking again here avoids a second Close and a second OnDisconnected.
    if (ioHandler_ && ioHandler_->Opened()) {
        ioHandler_->Close();
        if (OnDisconnected)
            OnDisconnected();
    }
    if (goodbyeFailure)
        std::rethrow_exception(goodbyeFailure);
}

// Lines are gathered until lastReply_ recognises the last one and are parsed only then, so a read
// that fails partway does not reach ParseReply.
void TIdTCPConnection::ReadReplyLines() {
    TIdIOHandler& handler = RequireIOHandler();
    std::vector<std::string> lines;
    try {
        lines.push_back(handler.ReadNonBlankLine(kMaxReplyLines));
        if (lines.back().empty())
            throw EIdReplyTooLong("The server sent " + std::to_string(kMaxReplyLines) +
                                  " empty lines instead of a reply.");
        while (!lastReply_->IsLastLine(lines.back())) {
            // Checked before another line is read: a reply whose 1000th line is the last one
            // passes, while one that needs a 1001st raises.
            if (lines.size() >= static_cast<std::size_t>(kMaxReplyLines))
                throw EIdReplyTooLong("The server's reply is longer than " +
                                      std::to_string(kMaxReplyLines) + " lines.");
            lines.push_back(handler.ReceiveLine());
        }
    } catch (const EIdReadLnMaxLineLengthExceeded&) {
        // The rest of the reply is still coming: nothing read later would answer the command
        // it seems to answer.
        Disconnect(false);
        throw;
    } catch (const EIdReplyTooLong&) {
        // No goodbye here either: its answer would be looked for among the unread lines of this
        // reply.
        Disconnect(false);
        throw;
    }
    lastReply_->ParseReply(lines);
}

std::int16_t TIdTCPConnection::ReadReply(const std::vector<std::int16_t>& allowed) {
    ReadReplyLines();
    const int code = lastReply_->CodeNumber();
    // ThrowReplyError is virtual, so the reply class decides which exception a refused code
    // raises.
    if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), code) == allowed.end())
        lastReply_->ThrowReplyError();
    return static_cast<std::int16_t>(code);
}

std::int16_t TIdTCPConnection::ReadReply(std::int16_t allowed) {
    if (allowed == -1)
        return ReadReply(std::vector<std::int16_t>());
    return ReadReply(std::vector<std::int16_t>{allowed});
}

std::string TIdTCPConnection::ReadReply(std::string_view expectedCode) {
    ReadReplyLines();
    if (!expectedCode.empty() && !SameText(lastReply_->Code(), expectedCode))
        lastReply_->ThrowReplyError();
    return lastReply_->Code();
}

// A line break inside a command would make the server see two commands, and the second one's reply
// would be taken for the answer to the next command.
void RequireOneLine(std::string_view text) {
    if (text.find_first_of("\r\n") != std::string_view::npos)
        throw EIdCommandLineBreak();
}

std::int16_t TIdTCPConnection::SendCommand(const std::string& line,
                                           const std::vector<std::int16_t>& allowed) {
    // Comes before anything is written, so a rejected line leaves the exchange in step and the
    // connection usable.
    RequireOneLine(line);
    RequireIOHandler().WriteLine(line);
    return ReadReply(allowed);
}

std::int16_t TIdTCPConnection::SendCommand(const std::string& line, std::int16_t allowed) {
    RequireOneLine(line);
    RequireIOHandler().WriteLine(line);
    return ReadReply(allowed);
}

std::string TIdTCPConnection::SendCommand(const std::string& line, std::string_view expectedCode) {
    RequireOneLine(line);
    RequireIOHandler().WriteLine(line);
    return ReadReply(expectedCode);
}

} // namespace velmorant
