/*
 * Plays queued chunks back as receives and keeps each send as a separate entry, so a test controls
 * how input is split and sees how output was grouped.
 */
#include "tests/support/ScriptedIOHandler.h"

#include <algorithm>
#include <cstring>

namespace velmorant::test {

std::string ScriptedIOHandler::Written() const {
    std::string all;
    for (const std::string& write : writes_)
        all += write;
    return all;
}

long ScriptedIOHandler::TransportReceive(char* buffer, std::size_t capacity, int waitMs) {
    waits_.push_back(waitMs);
    if (chunks_.empty())
        return 0;
    if (!chunks_.front()) {
        chunks_.pop_front();
        return kNoData;
    }
    std::string& chunk = *chunks_.front();
    const std::size_t count = std::min(capacity, chunk.size());
    std::memcpy(buffer, chunk.data(), count);
    // The rest of a long chunk stays in front: 5 bytes read with capacity 3 give 3, then 2.
    chunk.erase(0, count);
    if (chunk.empty())
        chunks_.pop_front();
    return static_cast<long>(count);
}

void ScriptedIOHandler::TransportSend(const char* data, std::size_t size) {
    writes_.emplace_back(data, size);
}

} // namespace velmorant::test
