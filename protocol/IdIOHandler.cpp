/*
 * Turns a transport's raw byte chunks into lines, blocks and counted reads, and gathers writes
 * into fewer sends. Reads look in the input buffer first and call ReceiveMore only when it holds
 * too little; line reads meet in NextLine, which remembers how far it has searched. Writes end in
 * SendNow, directly or by way of the optional write buffer. Open must come before reading or
 * writing, and it resets the state of the previous connection. Views handed out point into the
 * input buffer, so a later receive may invalidate them.
 */
#include "protocol/IdIOHandler.h"

#include "protocol/ConnectionLost.h"
#include "text/Trim.h"

#include <algorithm>
#include <chrono>

namespace velmorant {

namespace {

using Clock = std::chrono::steady_clock;

long long ElapsedMs(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Where the bytes before end stop when the CRs just before end are left out.
std::size_t WithoutCarriageReturns(std::string_view bytes, std::size_t end) {
    while (end > 0 && bytes[end - 1] == '\r')
        --end;
    return end;
}

} // namespace

// Returns the exception for the caller to throw, and sets a flag that stays set until the next
// Open. A line read with an explicit timeout does not come through here.
EIdReadTimeout TIdIOHandler::ReadTimedOutNow() {
    readTimedOut_ = true;
    return EIdReadTimeout();
}

void TIdIOHandler::Aim(const TIdConnectionTarget& target) {
    target_.host = target.host;
    target_.port = target.port;
    target_.ipVersion = target.ipVersion;
    if (target.connectTimeout > 0)
        target_.connectTimeout = target.connectTimeout;
    if (target.readTimeout > 0)
        target_.readTimeout = target.readTimeout;
}

void TIdIOHandler::Open() {
    // Set before the transport opens, so that Close after a failed open still reports the
    // disconnect.
    opened_ = true;
    closedByPeer_ = false;
    readTimedOut_ = false;
    inputBuffer_ = TIdBuffer();
    searchFrom_ = 0;
    writeBuffer_.reset();
    TransportOpen();
}

void TIdIOHandler::Close() {
    // Taken before the closing steps change both values; once the transport is released, a
    // repeated Close sends no second notification.
    const bool wasOpen = opened_ || TransportAllocated();
    if (TransportAllocated())
        TransportClose();
    opened_ = false;
    DiscardInput();
    writeBuffer_.reset();
    if (wasOpen)
        DoStatus(hsDisconnected, "Disconnected.");
}

void TIdIOHandler::DiscardInput() {
    inputBuffer_.Clear();
    searchFrom_ = 0;
}

bool TIdIOHandler::ClosedForReading() const {
    return closedByPeer_ || !opened_ || !TransportAllocated();
}

bool TIdIOHandler::Connected() {
    if (!ClosedForReading()) {
        try {
            ReceiveMore(0);
        } catch (const EIdException&) {
            // A reset noticed while only asking for the state ends the connection like a
            // close; the next read or write reports it.
            closedByPeer_ = true;
            TransportClose();
        }
    }
    // Unread bytes count as connected even after the peer has closed, so a caller looping on
    // Connected can still drain them.
    if (!inputBuffer_.Empty())
        return true;
    return opened_ && TransportAllocated() && !closedByPeer_;
}

// Bytes are committed only when some came. An end of input closes the transport but keeps what is
// buffered, and kNoData changes nothing, leaving the prepared room for the next receive.
long TIdIOHandler::ReceiveMore(int waitMs) {
    const std::size_t capacity = static_cast<std::size_t>(recvBufferSize_);
    char* room = inputBuffer_.PrepareAppend(capacity);
    long received = TransportReceive(room, capacity, waitMs);
    if (received > 0) {
        inputBuffer_.Commit(static_cast<std::size_t>(received));
        if (OnWork)
            OnWork(wmRead, received);
    } else if (received == 0) {
        closedByPeer_ = true;
        TransportClose();
    }
    return received;
}

void TIdIOHandler::Consume(std::size_t count) {
    inputBuffer_.Remove(count);
    // The search position is relative to the first unread byte and must shift with it: from 10,
    // consuming 4 leaves 6, and consuming 12 leaves 0.
    searchFrom_ = searchFrom_ > count ? searchFrom_ - count : 0;
}

// The two counts differ by the line break: "OK" followed by CR LF has length 2 and consumes 4.
std::string_view TIdIOHandler::TakeLine(std::size_t length, std::size_t consumed) {
    std::string_view line = inputBuffer_.View().substr(0, length);
    // Removing bytes only moves the read offset, so the view stays valid until the next receive.
    Consume(consumed);
    return line;
}

// Each pass tries the buffer first, then the length limit, then the closed state, and waits for
// more bytes last. Whole lines that arrived before a close are therefore still delivered before
// the close is reported.
std::string_view TIdIOHandler::NextLine(std::string_view terminator, int timeout, int maxLength,
                                        bool split, bool toEnd) {
    if (terminator.empty())
        terminator = "\n";
    if (maxLength < 0)
        maxLength = maxLineLength_;
    // The remembered position only says that the old terminator does not occur before it, so a new
    // one must be searched from the front.
    if (terminator != searchTerminator_) {
        searchTerminator_ = std::string(terminator);
        searchFrom_ = 0;
    }
    lineWasSplit_ = false;
    lineTimedOut_ = false;
    inputEnded_ = false;
    const std::size_t limit = static_cast<std::size_t>(maxLength);
    Clock::time_point start;
    if (timeout >= 0)
        start = Clock::now();
    bool received = false;

    // With the default terminator every CR before the LF belongs to the line break (a server
    // that adds a CR to lines already ending in CR LF sends CR CR LF); a line's length counts
    // one of them, as it counts the CR of CR LF.
    const bool dropsCarriageReturns = terminator == "\n";
    for (;;) {
        const std::string_view buffered = inputBuffer_.View();
        std::size_t position = inputBuffer_.Find(terminator, searchFrom_);
        bool tooLong = false;
        if (position != std::string_view::npos) {
            const std::size_t end =
                dropsCarriageReturns ? WithoutCarriageReturns(buffered, position) : position;
            // For "abc" CR CR LF the position is 5 and end is 3, so the line counts as 4 bytes.
            const std::size_t counted = end < position ? end + 1 : end;
            if (maxLength == 0 || counted <= limit)
                return TakeLine(end, position + terminator.size());
            tooLong = true;
        } else {
            // A terminator may straddle the end of what has arrived so far.
            const std::size_t size = buffered.size();
            // With 10 bytes buffered and a two-byte terminator the next search starts at 9, so a
            // terminator whose first byte is already here is found.
            searchFrom_ = size >= terminator.size() ? size - terminator.size() + 1 : 0;
            if (maxLength != 0 && size > limit) {
                // CRs at the end may still turn out to be the line break; a run of them longer
                // than a whole line is too long either way.
                const std::size_t end =
                    dropsCarriageReturns ? WithoutCarriageReturns(buffered, size) : size;
                const std::size_t counted = end < size ? end + 1 : end;
                // With a limit of 4, "abc" CR CR counts as 4 and waits for more, while "abcd" CR
                // counts as 5 and is too long.
                tooLong = counted > limit || size - end > limit;
            }
        }
        if (tooLong) {
            // Thrown before anything is consumed, so the long line stays in the buffer.
            if (!split && maxLineAction_ == maException)
                throw EIdReadLnMaxLineLengthExceeded();
            lineWasSplit_ = true;
            // A piece never ends in a CR that may yet belong to the line break: the CRs go to
            // the next piece, unless the piece would hold nothing else.
            std::size_t cut = limit;
            if (dropsCarriageReturns)
                cut = WithoutCarriageReturns(buffered, cut);
            // A piece of nothing but CRs is cut at the limit after all; an empty cut would consume
            // nothing and return the same piece forever.
            if (cut == 0)
                cut = limit;
            return TakeLine(cut, cut);
        }
        if (ClosedForReading()) {
            if (!toEnd)
                throw EIdConnClosedGracefully();
            // A last line without its terminator is returned with the flag still false; the
            // following call finds the buffer empty and sets it.
            inputEnded_ = buffered.empty();
            return TakeLine(buffered.size(), buffered.size());
        }
        int waitMs = target_.readTimeout > 0 ? target_.readTimeout : -1;
        if (timeout >= 0) {
            const long long elapsed = ElapsedMs(start);
            // Requiring one receive first lets a timeout of 0 still take what the transport
            // already holds before giving up.
            if (received && elapsed >= timeout) {
                lineTimedOut_ = true;
                return {};
            }
            // The timeout covers the whole line, not each receive: of 1000 ms with 300 gone, the
            // next wait gets 700.
            waitMs = static_cast<int>(std::max<long long>(0, timeout - elapsed));
        }
        if (ReceiveMore(waitMs) == kNoData) {
            if (timeout < 0)
                throw ReadTimedOutNow();
            lineTimedOut_ = true;
            return {};
        }
        received = true;
    }
}

std::string TIdIOHandler::ReceiveLine(std::string_view terminator, int timeout, int maxLength) {
    return std::string(NextLine(terminator, timeout, maxLength, false));
}

std::string_view TIdIOHandler::ReceiveLineView(std::string_view terminator, int timeout,
                                               int maxLength) {
    return NextLine(terminator, timeout, maxLength, false);
}

std::string TIdIOHandler::ReceiveLineSplit(bool& wasSplit, std::string_view terminator, int timeout,
                                           int maxLength) {
    std::string line(NextLine(terminator, timeout, maxLength, true));
    wasSplit = lineWasSplit_;
    return line;
}

std::optional<std::string_view> TIdIOHandler::ReadLinePiece(std::string_view terminator,
                                                            int maxPiece, bool& split) {
    const std::string_view piece = NextLine(terminator, IdTimeoutDefault, maxPiece, true, true);
    split = lineWasSplit_;
    // An empty piece alone would be ambiguous, since a blank line gives one too; the flag tells
    // the end of the input apart.
    if (inputEnded_)
        return std::nullopt;
    return piece;
}

bool TIdIOHandler::EndsReading(const std::exception_ptr& failure) const {
    if (!failure)
        return false;
    if (IsConnectionLost(failure))
        return true;
    try {
        std::rethrow_exception(failure);
    } catch (const EIdReadLnMaxLineLengthExceeded&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Gives "" when all attempts were blank, or when attempts is 0 or less. Timeouts and a closed
// connection still raise.
std::string TIdIOHandler::ReadNonBlankLine(int attempts) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::string_view line = TrimView(NextLine("\n", IdTimeoutDefault, -1, false));
        if (!line.empty())
            return std::string(line);
    }
    return std::string();
}

void TIdIOHandler::ReadBytes(std::string& buffer, int count, bool appendToResult) {
    if (!appendToResult)
        buffer.clear();
    if (count < 0) {
        // Here a ReadTimeout of 0 means no waiting, unlike in the counted read below, and a wait
        // without bytes is no error: the caller gets what was buffered, perhaps nothing.
        if (!ClosedForReading())
            ReceiveMore(target_.readTimeout > 0 ? target_.readTimeout : 0);
        buffer.append(inputBuffer_.View());
        Consume(inputBuffer_.Size());
        return;
    }
    const std::size_t wanted = static_cast<std::size_t>(count);
    // Bytes stay in the input buffer until the full count is there, so a timeout or close part way
    // consumes none of them.
    while (inputBuffer_.Size() < wanted) {
        if (ClosedForReading())
            throw EIdConnClosedGracefully();
        if (ReceiveMore(target_.readTimeout > 0 ? target_.readTimeout : -1) == kNoData)
            throw ReadTimedOutNow();
    }
    buffer.append(inputBuffer_.View().substr(0, wanted));
    Consume(wanted);
}

std::string TIdIOHandler::ReceiveString(int count) {
    std::string result;
    if (count >= 1)
        ReadBytes(result, count, false);
    return result;
}

int TIdIOHandler::CaptureBlock(std::vector<std::string>& destination, std::string_view delimiter,
                               bool dotTransparency) {
    int count = 0;
    TIdWorkScope work(*this, wmRead);
    for (;;) {
        std::string_view line = NextLine("\n", IdTimeoutDefault, -1, false);
        // Compared before dots are removed, so a content line ".." does not end the block but is
        // stored as ".".
        if (line == delimiter)
            break;
        // Checked after the delimiter, so with a limit of 2 a block of exactly two lines passes
        // and a third raises. Lines stored by then remain in destination.
        if (captureLineLimit_ > 0 && count >= captureLineLimit_)
            throw EIdMaxCaptureLineExceeded();
        if (dotTransparency && line.size() >= 2 && line[0] == '.' && line[1] == '.')
            line.remove_prefix(1);
        destination.emplace_back(line);
        ++count;
    }
    work.Finish();
    return count;
}

void TIdIOHandler::WriteLine(std::string_view line) {
    if (writeBuffer_) {
        SendBytes(line);
        SendBytes("\r\n");
        return;
    }
    // Joined first so that the line and its CR LF leave in one transport send.
    std::string bytes;
    bytes.reserve(line.size() + 2);
    bytes.append(line);
    bytes.append("\r\n");
    SendNow(bytes);
}

void TIdIOHandler::WriteLines(const std::vector<std::string>& lines) {
    if (writeBuffer_) {
        for (const std::string& line : lines)
            WriteLine(line);
        return;
    }
    OpenWriteBuffer(-1);
    try {
        for (const std::string& line : lines)
            WriteLine(line);
    } catch (...) {
        // Without this the buffer opened here would stay open and hold back later writes.
        CloseWriteBuffer();
        throw;
    }
    CloseWriteBuffer();
}

void TIdIOHandler::SendBytes(std::string_view bytes) {
    if (!writeBuffer_) {
        SendNow(bytes);
        return;
    }
    writeBuffer_->bytes.append(bytes);
    const int threshold = writeBuffer_->threshold;
    // With a threshold of 100, 250 collected bytes make two sends of 100 and leave 50 waiting.
    while (threshold > 0 && writeBuffer_->bytes.size() >= static_cast<std::size_t>(threshold))
        FlushWriteBuffer(threshold);
}

void TIdIOHandler::SendNow(std::string_view bytes) {
    // Tested before the empty check, so even an empty write raises on a closed connection.
    if (!opened_ || !TransportAllocated())
        throw EIdNotConnected("Not Connected");
    if (bytes.empty())
        return;
    TransportSend(bytes.data(), bytes.size());
    if (OnWork)
        OnWork(wmWrite, static_cast<std::int64_t>(bytes.size()));
}

void TIdIOHandler::OpenWriteBuffer(int threshold) {
    if (!writeBuffer_)
        writeBuffer_ = WriteBuffer(); // emplace() trips clang 14 on the nested aggregate
    // An already open buffer keeps its collected bytes and only takes the new threshold.
    writeBuffer_->threshold = threshold;
}

void TIdIOHandler::FlushWriteBuffer(int count) {
    if (!writeBuffer_ || writeBuffer_->bytes.empty())
        return;
    std::string& bytes = writeBuffer_->bytes;
    const std::size_t size =
        count < 0 ? bytes.size() : std::min(bytes.size(), static_cast<std::size_t>(count));
    std::string chunk = bytes.substr(0, size);
    // Removed before sending, so a chunk whose send failed is not sent again by a later flush.
    bytes.erase(0, size);
    SendNow(chunk);
}

void TIdIOHandler::CloseWriteBuffer() {
    if (!writeBuffer_)
        return;
    std::string bytes = std::move(writeBuffer_->bytes);
    writeBuffer_.reset();
    SendNow(bytes);
}

// Drops the collected bytes but keeps collecting, whereas CancelWriteBuffer also removes the
// buffer, so later writes go out at once.
void TIdIOHandler::ClearWriteBuffer() {
    if (writeBuffer_)
        writeBuffer_->bytes.clear();
}

void TIdIOHandler::CancelWriteBuffer() {
    writeBuffer_.reset();
}

void TIdIOHandler::BeginWork(TIdWorkMode mode, std::int64_t countMax) {
    if (OnWorkBegin)
        OnWorkBegin(mode, countMax);
}

void TIdIOHandler::EndWork(TIdWorkMode mode) {
    if (OnWorkEnd)
        OnWorkEnd(mode);
}

void TIdIOHandler::DoStatus(TIdStatus status, const std::string& text) {
    if (OnStatus)
        OnStatus(status, text);
}

} // namespace velmorant
