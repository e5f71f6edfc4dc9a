#pragma once

// An I/O handler whose peer is bytes instead of a socket, for tests, benchmarks and fuzz
// targets: it receives from a string in memory or from a file, and what is written goes into a
// string or nowhere. The line code above it is the same that runs over TCP, so the message
// reader and writer see the same lines as from a server. The end of the source is the peer
// closing the connection.

#include "base/UniqueFd.h"
#include "protocol/IdIOHandler.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace velmorant {

class TIdIOHandlerBytes : public TIdIOHandler {
public:
    enum class Output { Keep, Discard };

    explicit TIdIOHandlerBytes(std::string source = std::string(), Output output = Output::Keep);

    // Receives the caller's bytes without copying them; they must outlive the handler.
    static std::unique_ptr<TIdIOHandlerBytes> Borrowing(std::string_view source,
                                                        Output output = Output::Keep);

    // Receives from the file at path instead, read as it is consumed. EIdException when the file
    // cannot be opened.
    static std::unique_ptr<TIdIOHandlerBytes> FromFile(const std::string& path,
                                                       Output output = Output::Keep);

    // Replaces what is left to receive.
    void SetSource(std::string source);
    // What was written (with Output::Keep).
    const std::string& Written() const { return written; }
    void ClearWritten() { written.clear(); }
    // Every byte written, kept or not.
    std::uint64_t WrittenCount() const { return writtenCount; }
    bool ReachesNetwork() const override { return false; }

protected:
    void TransportOpen() override { allocated = true; }
    long TransportReceive(char* buffer, std::size_t capacity, int waitMs) override;
    void TransportSend(const char* data, std::size_t size) override;
    void TransportClose() override { allocated = false; }
    bool TransportAllocated() const override { return allocated; }

private:
    std::string owned;
    std::string_view source;
    std::size_t position = 0;
    UniqueFd fd;
    std::string path;
    Output output;
    std::string written;
    std::uint64_t writtenCount = 0;
    bool allocated = false;
};

} // namespace velmorant
