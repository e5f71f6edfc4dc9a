#pragma once

// The framing of a letter in POP3 and SMTP: a multi-line answer ends at the line "." and every
// line of it that begins with "." has one more (RFC 1939 3, RFC 5321 4.5.2). The message reader
// and writer know nothing of it: the clients hand them a source that ends where the answer does
// and a sink that adds the dots.

#include "base/IdLineStream.h"

#include <cstddef>
#include <exception>
#include <optional>
#include <string_view>

namespace velmorant {

// One multi-line answer of a server, read from the connection as an ordinary line source: a
// line that begins with "." loses that dot, and the line "." ends the source. The connection
// ending before it raises EIdConnClosedGracefully.
class TIdDotTerminatedSource final : public TIdLineSource {
public:
    explicit TIdDotTerminatedSource(TIdLineSource& connection) : connection_(connection) {}

    std::optional<std::string_view> ReadLinePiece(std::string_view terminator, int maxPiece,
                                                  bool& split) override;
    bool EndsReading(const std::exception_ptr& failure) const override {
        return connection_.EndsReading(failure);
    }
    void BeginWork(TIdWorkMode mode, std::int64_t countMax) override {
        connection_.BeginWork(mode, countMax);
    }
    void EndWork(TIdWorkMode mode) override { connection_.EndWork(mode); }

    // Reads and drops the rest of the answer up to its ".", so that the next line read from the
    // connection begins the next answer; true at once when the "." was read already. False,
    // without reading, when a read of the connection failed and left the place in the answer
    // unknown. More than maxBytes before the "." raise EIdReplyTooLong.
    bool Drain(std::size_t maxBytes);

private:
    enum class Place { LineStart, MidLine, Ended, Unknown };

    TIdLineSource& connection_;
    Place place_ = Place::LineStart;
};

// The lines of a letter inside SMTP DATA, written to the connection: a line that begins with
// "." goes out with one more (also where a text written in pieces begins a line), so that only
// End's line "." ends the letter.
class TIdDotStuffingSink final : public TIdLineSink {
public:
    explicit TIdDotStuffingSink(TIdLineSink& connection) : connection_(connection) {}

    void WriteText(std::string_view text) override;
    void WriteLine(std::string_view line) override;
    void WriteLines(const std::vector<std::string>& lines) override;
    // The line "." that ends the letter.
    void End() { connection_.WriteLine("."); }

    bool WriteBufferOpen() const override { return connection_.WriteBufferOpen(); }
    void OpenWriteBuffer(int threshold) override { connection_.OpenWriteBuffer(threshold); }
    void CloseWriteBuffer() override { connection_.CloseWriteBuffer(); }
    int SendBufferSize() const override { return connection_.SendBufferSize(); }
    void BeginWork(TIdWorkMode mode, std::int64_t countMax) override {
        connection_.BeginWork(mode, countMax);
    }
    void EndWork(TIdWorkMode mode) override { connection_.EndWork(mode); }

private:
    TIdLineSink& connection_;
    bool lineStart_ = true;
};

} // namespace velmorant
