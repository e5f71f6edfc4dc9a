#pragma once

// A file descriptor with one owner: closed when the owner goes, unless it was handed on first.
//
//     UniqueFd file(::open(path, O_RDONLY | O_CLOEXEC));
//     if (!file) ...                       // open failed, errno tells why
//     ::read(file.Get(), ...);
//     if (file.Close() != 0) ...           // where the close's own failure matters (writes)

#include <unistd.h>

namespace velmorant {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int descriptor) noexcept : descriptor_(descriptor) {}
    UniqueFd(UniqueFd&& other) noexcept : descriptor_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        Reset(other.Release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    int Get() const noexcept { return descriptor_; }
    explicit operator bool() const noexcept { return descriptor_ >= 0; }

    // Hands the descriptor to the caller, who closes it.
    int Release() noexcept {
        const int descriptor = descriptor_;
        descriptor_ = -1;
        return descriptor;
    }
    // Closes the descriptor held (its failure ignored) and holds descriptor instead.
    void Reset(int descriptor = -1) noexcept {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        descriptor_ = descriptor;
    }
    // Closes now and returns what close returned (0, or -1 with errno set); 0 when none is held.
    int Close() noexcept {
        const int descriptor = Release();
        return descriptor >= 0 ? ::close(descriptor) : 0;
    }

private:
    int descriptor_ = -1;
};

} // namespace velmorant
