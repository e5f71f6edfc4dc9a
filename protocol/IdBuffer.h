#pragma once

// The input buffer of an I/O handler: received bytes not yet consumed, kept contiguous so a
// line can be searched with memchr and handed out as a view. Consumed bytes are dropped by
// moving a read offset; the rest is moved to the front only when room is needed.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace velmorant {

class TIdBuffer {
public:
    std::size_t Size() const { return end_ - begin_; }
    bool Empty() const { return end_ == begin_; }
    std::string_view View() const {
        return storage_ ? std::string_view(storage_.get() + begin_, end_ - begin_)
                        : std::string_view();
    }

    // Room for at least count more bytes at the end; fill it and call Commit.
    char* PrepareAppend(std::size_t count);
    void Commit(std::size_t count) { end_ += count; }
    void Append(std::string_view bytes);

    // Drops the first count bytes.
    void Remove(std::size_t count);
    // Takes the first count bytes out.
    std::string Extract(std::size_t count);
    // Position of needle at or after from, or npos.
    std::size_t Find(std::string_view needle, std::size_t from) const;
    void Clear() { begin_ = end_ = 0; }

private:
    std::unique_ptr<char[]> storage_;
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

} // namespace velmorant
