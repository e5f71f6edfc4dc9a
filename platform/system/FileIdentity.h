#pragma once

// Telling whether a file is still the one read earlier, and making what was written durable.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmorant {

// What tells one version of a file from another: the file itself (device and inode; a rename
// keeps them) and its size and modification time. Any write or replacement changes one of them.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;

    // "device inode size modified", four decimal numbers; Parse reads it back (nothing when the
    // text is not four such numbers).
    std::string Text() const;
    static std::optional<FileIdentity> Parse(std::string_view text);
};

// The identity of the file at the path (links not followed); nothing when there is no file.
// Throws std::runtime_error naming the path when it cannot be looked at.
std::optional<FileIdentity> IdentityOf(const std::string& path);

// Flushes the file or folder at the path to disk (fsync). Throws std::runtime_error naming the
// path when that fails.
void SyncToDisk(const std::string& path);

// A short digest of the bytes (BLAKE2b, 128 bits) in lower-case hex: tells two texts apart.
std::string HexDigest(std::string_view bytes);

} // namespace velmorant
