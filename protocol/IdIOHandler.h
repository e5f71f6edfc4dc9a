#pragma once

// The line layer between a protocol client and its byte stream: lines, dot-terminated blocks,
// byte counts and buffered writes. The bytes come from and go to a small transport interface
// (receive with a wait limit, send, close, is-allocated) that subclasses provide: a TCP socket,
// TLS over it, or bytes in memory.

#include "base/IdConnectionErrors.h"
#include "base/IdException.h"
#include "base/IdLineStream.h"
#include "protocol/ConnectionTarget.h"
#include "protocol/IdBuffer.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmorant {

class EIdReadLnMaxLineLengthExceeded : public EIdException {
public:
    EIdReadLnMaxLineLengthExceeded() : EIdException("Max line length exceeded.") {}
};

class EIdMaxCaptureLineExceeded : public EIdException {
public:
    EIdMaxCaptureLineExceeded() : EIdException("Maximum number of line allowed exceeded") {}
};

enum TIdMaxLineAction { maException, maSplit };
enum TIdStatus { hsResolving, hsConnecting, hsConnected, hsDisconnecting, hsDisconnected };

// A Timeout argument of -1: use the handler's ReadTimeout.
constexpr int IdTimeoutDefault = -1;
constexpr int IdMaxLineLengthDefault = 16384;

// The line source and sink of the message reader and writer.
class TIdIOHandler : public TIdLineSource, public TIdLineSink, public TIdConnectionTargetFields {
public:
    TIdIOHandler() = default;
    TIdIOHandler(const TIdIOHandler&) = delete;
    TIdIOHandler& operator=(const TIdIOHandler&) = delete;
    ~TIdIOHandler() override = default;

    // Optional notifications; nothing is attached by default.
    std::function<void(TIdStatus, const std::string&)> OnStatus;
    std::function<void(TIdWorkMode, std::int64_t countMax)> OnWorkBegin;
    std::function<void(TIdWorkMode, std::int64_t count)> OnWork;
    std::function<void(TIdWorkMode)> OnWorkEnd;

    // Where the handler connects and how long it waits: TIdConnectionTarget says what each field
    // means. Aim takes a client's target: the host, port and address family, and each time limit
    // that is set (above 0); a limit of 0 leaves the handler's own.
    void Aim(const TIdConnectionTarget& target);
    bool UseNagle() const { return useNagle_; }
    void SetUseNagle(bool useNagle) { useNagle_ = useNagle; }

    int MaxLineLength() const { return maxLineLength_; }
    void SetMaxLineLength(int length) { maxLineLength_ = length; }
    TIdMaxLineAction MaxLineAction() const { return maxLineAction_; }
    void SetMaxLineAction(TIdMaxLineAction action) { maxLineAction_ = action; }
    int RecvBufferSize() const { return recvBufferSize_; }
    void SetRecvBufferSize(int size) { recvBufferSize_ = size > 0 ? size : 1; }
    int SendBufferSize() const final { return sendBufferSize_; }
    void SetSendBufferSize(int size) { sendBufferSize_ = size; }
    // -1 or 0: CaptureBlock takes any number of lines.
    int CaptureLineLimit() const { return captureLineLimit_; }
    void SetCaptureLineLimit(int limit) { captureLineLimit_ = limit; }

    // Received bytes not yet consumed.
    const TIdBuffer& InputBuffer() const { return inputBuffer_; }
    bool ClosedByPeer() const { return closedByPeer_; }
    bool LineWasSplit() const { return lineWasSplit_; }
    bool LineTimedOut() const { return lineTimedOut_; }
    // A read gave up waiting (EIdReadTimeout) since the connect: the peer stopped answering,
    // and whatever it sends later belongs to a command given up on.
    bool ReadTimedOut() const { return readTimedOut_; }

    // Marks the handler open with a fresh input buffer and opens the transport. A failure
    // passes on; the caller closes the handler.
    void Open();
    // Closes the transport and discards unread input and any write buffer. Never raises.
    void Close();
    bool Opened() const { return opened_; }
    // Whether the bytes travel over a network, where they need protecting; a handler over bytes
    // in memory says no.
    virtual bool ReachesNetwork() const { return true; }
    // Whether the open connection's peer is this computer (a loopback address), where nobody
    // on a network path can read what is sent; false when unknown.
    virtual bool PeerIsLoopback() const { return false; }
    // Run while the handler waits for the network, so that a window can keep painting; a
    // handler that never waits ignores it.
    virtual void SetWaitHook(std::function<void()> hook) { (void)hook; }
    // Takes what the transport already holds (without waiting), then: true while the
    // transport is open and not closed by the peer, or while unread bytes remain.
    bool Connected();

    // One line without its terminator (default LF; every CR just before a default LF is
    // dropped too, and counts as one byte of the line's length).
    // Timeout -1 waits up to ReadTimeout per receive and raises EIdReadTimeout; an explicit
    // Timeout sets LineTimedOut and returns "" instead. MaxLength -1 means MaxLineLength, 0 no
    // limit; a longer line raises EIdReadLnMaxLineLengthExceeded or, with maSplit, comes back
    // in pieces with LineWasSplit set. A closed connection without a whole line buffered
    // raises EIdConnClosedGracefully.
    std::string ReceiveLine(std::string_view terminator = "\n", int timeout = IdTimeoutDefault,
                            int maxLength = -1);
    // ReceiveLine without a copy: the view stays valid until the next read on this handler.
    std::string_view ReceiveLineView(std::string_view terminator = "\n",
                                     int timeout = IdTimeoutDefault, int maxLength = -1);
    // ReceiveLine as if MaxLineAction were maSplit.
    std::string ReceiveLineSplit(bool& wasSplit, std::string_view terminator = "\n",
                                 int timeout = IdTimeoutDefault, int maxLength = -1);
    // Reads up to attempts lines; returns the first one that is not blank, trimmed.
    std::string ReadNonBlankLine(int attempts);
    // Waits until count bytes are buffered and takes them (EIdConnClosedGracefully when the
    // peer closes first). Count -1 takes whatever one receive of at most ReadTimeout brings.
    void ReadBytes(std::string& buffer, int count, bool appendToResult = true);
    // ReadBytes as a string; a count below 1 gives "".
    std::string ReceiveString(int count);
    // Appends the lines up to the delimiter line (not stored) to destination and returns
    // their number. With dotTransparency a leading ".." loses one dot. More than
    // CaptureLineLimit lines raise EIdMaxCaptureLineExceeded.
    int CaptureBlock(std::vector<std::string>& destination, std::string_view delimiter = ".",
                     bool dotTransparency = true);

    // As a line source: a line in pieces whatever MaxLineAction says. The source ends where
    // the input does (the peer closed, or the handler is closed): a last line without its
    // terminator comes whole, then nothing.
    std::optional<std::string_view> ReadLinePiece(std::string_view terminator, int maxPiece,
                                                  bool& split) final;
    // The stream is dead (IsConnectionLost) or out of step (a line was over the limit).
    bool EndsReading(const std::exception_ptr& failure) const final;

    void WriteText(std::string_view text) final { SendBytes(text); }
    void WriteLine(std::string_view line) final;
    // All lines leave in one transport write (inside an open write buffer they join it).
    void WriteLines(const std::vector<std::string>& lines) final;
    // Through the write buffer when one is open; otherwise sent at once. A closed connection
    // raises EIdNotConnected "Not Connected".
    void SendBytes(std::string_view bytes);

    // From now on writes collect until the buffer is flushed; with a positive threshold every
    // full threshold's worth is sent as it accumulates.
    void OpenWriteBuffer(int threshold = -1) final;
    // Sends count collected bytes (-1: all).
    void FlushWriteBuffer(int count = -1);
    // Sends everything collected and removes the buffer; it is removed even when sending fails.
    void CloseWriteBuffer() final;
    void ClearWriteBuffer();
    void CancelWriteBuffer();
    bool WriteBufferOpen() const final { return writeBuffer_.has_value(); }
    std::size_t WriteBufferSize() const { return writeBuffer_ ? writeBuffer_->bytes.size() : 0; }

    // Work notifications around a longer transfer (a block, a message).
    void BeginWork(TIdWorkMode mode, std::int64_t countMax = 0) final;
    void EndWork(TIdWorkMode mode) final;

protected:
    // Answer of TransportReceive when the wait ended without bytes.
    static constexpr long kNoData = -1;

    // Opens the transport; called by Open after the handler's own state is reset.
    virtual void TransportOpen() {}
    // Waits at most waitMs (-1: without limit, 0: not at all) and stores up to capacity
    // bytes. Returns their number, 0 when the source has ended, kNoData when none came.
    virtual long TransportReceive(char* buffer, std::size_t capacity, int waitMs) = 0;
    // Sends every byte or raises.
    virtual void TransportSend(const char* data, std::size_t size) = 0;
    virtual void TransportClose() = 0;
    virtual bool TransportAllocated() const = 0;

    void DoStatus(TIdStatus status, const std::string& text);
    // Drops the unread input (for example plain bytes that must not survive a TLS start).
    void DiscardInput();

private:
    struct WriteBuffer {
        std::string bytes;
        int threshold = -1;
    };

    // With toEnd, the end of the input gives its last bytes as a line and then sets
    // inputEnded_ instead of raising EIdConnClosedGracefully.
    std::string_view NextLine(std::string_view terminator, int timeout, int maxLength, bool split,
                              bool toEnd = false);
    std::string_view TakeLine(std::size_t length, std::size_t consumed);
    long ReceiveMore(int waitMs);
    EIdReadTimeout ReadTimedOutNow();
    bool ClosedForReading() const;
    void Consume(std::size_t count);
    void SendNow(std::string_view bytes);

    bool useNagle_ = true;
    int maxLineLength_ = IdMaxLineLengthDefault;
    TIdMaxLineAction maxLineAction_ = maException;
    int recvBufferSize_ = 32768;
    int sendBufferSize_ = 32768;
    int captureLineLimit_ = -1;

    TIdBuffer inputBuffer_;
    // Where the next search for searchTerminator_ begins: the bytes before it hold none.
    std::size_t searchFrom_ = 0;
    std::string searchTerminator_ = "\n";
    std::optional<WriteBuffer> writeBuffer_;
    bool opened_ = false;
    bool closedByPeer_ = false;
    bool lineWasSplit_ = false;
    bool lineTimedOut_ = false;
    bool readTimedOut_ = false;
    bool inputEnded_ = false;
};

} // namespace velmorant
