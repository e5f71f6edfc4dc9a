/*
 * Keeps unread bytes between begin_ and end_ in one heap block. Appending gets room from
 * PrepareAppend, writes at end_ and commits; removal just advances begin_. Since making room may
 * move or replace the block, a view outlives a removal but not the next append.
 */
#include "protocol/IdBuffer.h"

#include <algorithm>
#include <cstring>

namespace velmorant {

char* TIdBuffer::PrepareAppend(std::size_t count) {
    if (capacity_ - end_ >= count)
        return storage_.get() + end_;
    const std::size_t size = Size();
    if (capacity_ >= size + count && begin_ >= size) {
        // Enough room once the consumed front is reclaimed, and cheap: at most half moves.
        std::memmove(storage_.get(), storage_.get() + begin_, size);
    } else {
        // Doubling keeps repeated appends cheap. With 4096 bytes allocated, 100 consumed and 200
        // more wanted, size + count is 4196, so the block grows to 8192.
        std::size_t capacity = std::max<std::size_t>(capacity_ * 2, size + count);
        capacity = std::max<std::size_t>(capacity, 4096);
        std::unique_ptr<char[]> storage(new char[capacity]);
        if (size > 0)
            std::memcpy(storage.get(), storage_.get() + begin_, size);
        storage_ = std::move(storage);
        capacity_ = capacity;
    }
    begin_ = 0;
    end_ = size;
    return storage_.get() + end_;
}

void TIdBuffer::Append(std::string_view bytes) {
    if (bytes.empty())
        return;
    std::memcpy(PrepareAppend(bytes.size()), bytes.data(), bytes.size());
    Commit(bytes.size());
}

void TIdBuffer::Remove(std::size_t count) {
    begin_ += std::min(count, Size());
    // Restarting an emptied buffer at the front gives the next append the whole block without a
    // move.
    if (begin_ == end_)
        begin_ = end_ = 0;
}

std::string TIdBuffer::Extract(std::size_t count) {
    count = std::min(count, Size());
    std::string bytes(storage_.get() + begin_, count);
    Remove(count);
    return bytes;
}

std::size_t TIdBuffer::Find(std::string_view needle, std::size_t from) const {
    std::string_view bytes = View();
    if (needle.size() == 1) {
        // A start past the end would wrap the unsigned length passed to memchr.
        if (from >= bytes.size())
            return std::string_view::npos;
        const void* found = std::memchr(bytes.data() + from, needle.front(), bytes.size() - from);
        return found ? static_cast<const char*>(found) - bytes.data() : std::string_view::npos;
    }
    return bytes.find(needle, from);
}

} // namespace velmorant
