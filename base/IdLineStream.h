#pragma once

// What the message reader and writer need of a connection, and no more: lines to read, lines
// to write, and work notifications around a whole letter. The line I/O implements both sides
// over TCP and TLS, and over bytes in memory for tests, benchmarks and fuzz targets; the mail
// clients wrap it in their protocol's framing. Neither the message layer nor the line I/O knows
// the other: both know this.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmorant {

enum TIdWorkMode { wmRead, wmWrite };

// Where a letter's lines come from: an ordinary stream of lines, whose end is the end of the
// letter. A mail client hands the reader one that ends where the server's answer ends.
class TIdLineSource {
public:
    virtual ~TIdLineSource() = default;

    // The next line in pieces of at most maxPiece bytes, without its terminator ("\n" also
    // drops every CR just before it, so CR CR LF ends a line as CR LF does; a CR elsewhere
    // stays); split tells that the line goes on in the next piece. A piece never ends in CRs
    // that may belong to the line's end. Nothing once the source has ended. The view stays
    // valid until the next read.
    virtual std::optional<std::string_view> ReadLinePiece(std::string_view terminator, int maxPiece,
                                                          bool& split) = 0;
    // Whether a failure raised while reading leaves the source gone or out of step, so that
    // no later line can be trusted to follow the ones read.
    virtual bool EndsReading(const std::exception_ptr& failure) const = 0;

    virtual void BeginWork(TIdWorkMode mode, std::int64_t countMax) = 0;
    virtual void EndWork(TIdWorkMode mode) = 0;
};

// Where a letter's lines go, as they are: a mail client hands the writer one that adds what
// its protocol needs around them.
class TIdLineSink {
public:
    virtual ~TIdLineSink() = default;

    virtual void WriteText(std::string_view text) = 0;
    // The line and CR LF.
    virtual void WriteLine(std::string_view line) = 0;
    // All lines in one write.
    virtual void WriteLines(const std::vector<std::string>& lines) = 0;

    // Writes collect in a buffer between OpenWriteBuffer and CloseWriteBuffer; with a positive
    // threshold every full threshold's worth is sent as it accumulates.
    virtual bool WriteBufferOpen() const = 0;
    virtual void OpenWriteBuffer(int threshold) = 0;
    virtual void CloseWriteBuffer() = 0;
    // The size of write that suits the sink.
    virtual int SendBufferSize() const = 0;

    virtual void BeginWork(TIdWorkMode mode, std::int64_t countMax) = 0;
    virtual void EndWork(TIdWorkMode mode) = 0;
};

// Pairs BeginWork with EndWork over a scope, also when the work inside it fails. Work that
// went well ends with Finish(), which raises a failing end notification; after work that
// failed, the destructor ends it quietly, so that the work's own failure is the one that passes
// on.
template <class Worker>
class TIdWorkScope {
public:
    TIdWorkScope(Worker& worker, TIdWorkMode mode, std::int64_t countMax = 0)
        : worker_(worker), mode_(mode) {
        worker_.BeginWork(mode, countMax);
    }
    TIdWorkScope(const TIdWorkScope&) = delete;
    TIdWorkScope& operator=(const TIdWorkScope&) = delete;
    ~TIdWorkScope() {
        if (finished_)
            return;
        try {
            worker_.EndWork(mode_);
        } catch (...) {
            // A failure of the work itself is on its way out; it is the one to report.
        }
    }

    void Finish() {
        finished_ = true;
        worker_.EndWork(mode_);
    }

private:
    Worker& worker_;
    TIdWorkMode mode_;
    bool finished_ = false;
};

} // namespace velmorant
