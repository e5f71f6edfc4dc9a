/*
 * Supplies received bytes from an open file or from a view of memory, and counts what is sent,
 * keeping it if asked. The view points either at the handler's own string or at the caller's
 * bytes, so receiving is the same for both. An open descriptor takes precedence over the view.
 */
#include "tests/support/IdIOHandlerBytes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace velmorant {

// The view is made from the member, not from the parameter, which has been moved from; owned must
// therefore be initialized before source.
TIdIOHandlerBytes::TIdIOHandlerBytes(std::string source, Output output)
    : owned(std::move(source)), source(owned), output(output) {}

std::unique_ptr<TIdIOHandlerBytes> TIdIOHandlerBytes::Borrowing(std::string_view source,
                                                                Output output) {
    auto handler = std::make_unique<TIdIOHandlerBytes>(std::string(), output);
    handler->source = source;
    return handler;
}

std::unique_ptr<TIdIOHandlerBytes> TIdIOHandlerBytes::FromFile(const std::string& path,
                                                               Output output) {
    auto handler = std::make_unique<TIdIOHandlerBytes>(std::string(), output);
    handler->fd.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!handler->fd)
        throw EIdException("Cannot open " + path + ": " + std::strerror(errno));
    handler->path = path;
    return handler;
}

void TIdIOHandlerBytes::SetSource(std::string bytes) {
    owned = std::move(bytes);
    // The old view no longer matches the replaced string, so it is taken anew and reading restarts
    // at 0.
    source = owned;
    position = 0;
}

long TIdIOHandlerBytes::TransportReceive(char* buffer, std::size_t capacity, int) {
    if (fd) {
        for (;;) {
            const ssize_t got = ::read(fd.Get(), buffer, capacity);
            // A result of 0 is the end of the file and is passed on as the peer closing.
            if (got >= 0)
                return static_cast<long>(got);
            if (errno != EINTR)
                throw EIdException("Cannot read " + path + ": " + std::strerror(errno));
        }
    }
    // With 5 bytes, position 3 and capacity 10 this gives 2, and the next call gives 0, the end.
    const std::size_t count = std::min(capacity, source.size() - position);
    std::memcpy(buffer, source.data() + position, count);
    position += count;
    return static_cast<long>(count);
}

void TIdIOHandlerBytes::TransportSend(const char* data, std::size_t size) {
    writtenCount += size;
    if (output == Output::Keep)
        written.append(data, size);
}

} // namespace velmorant
