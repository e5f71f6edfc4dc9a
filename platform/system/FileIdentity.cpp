/*
 * Takes a snapshot of a file's metadata that can be stored as text and compared later. IdentityOf
 * fills it from lstat, Text and Parse carry it through a string, and two snapshots match when all
 * four fields are equal. SyncToDisk and HexDigest stand beside this and share no state with it.
 */
#include "platform/system/FileIdentity.h"

#include "base/HexText.h"
#include "base/UniqueFd.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <stdexcept>
#include <sys/stat.h>

namespace velmorant {

std::string FileIdentity::Text() const {
    return std::to_string(device) + " " + std::to_string(inode) + " " + std::to_string(size) + " " +
           std::to_string(modifiedNanoseconds);
}

std::optional<FileIdentity> FileIdentity::Parse(std::string_view text) {
    FileIdentity identity;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    // Reads one number at the cursor and steps over the single space after it; the last number
    // must end the text instead. "1 2 3 4" parses, while "1 2 3", "1 2 3 4 " and a doubled space
    // give nothing.
    const auto number = [&](auto& value, bool last) {
        const auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc() || next == at) {
            return false;
        }
        at = next;
        if (last) {
            return at == end;
        }
        if (at == end || *at != ' ') {
            return false;
        }
        ++at;
        return true;
    };
    if (number(identity.device, false) && number(identity.inode, false) &&
        number(identity.size, false) && number(identity.modifiedNanoseconds, true)) {
        return identity;
    }
    return std::nullopt;
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        // ENOTDIR means that a parent in the path is no folder, so nothing can exist there. Other
        // errors, such as denied access, throw and do not pass for a missing file.
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        throw std::runtime_error("Не удалось прочитать сведения о файле " + path + ": " +
                                 std::strerror(errno));
    }
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    return FileIdentity{
        static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
        static_cast<std::int64_t>(status.st_size),
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

void SyncToDisk(const std::string& path) {
    // Read access is enough for fsync and lets a folder be opened too. With O_NOFOLLOW a symbolic
    // link as the last part of the path fails.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file || ::fsync(file.Get()) != 0) {
        throw std::runtime_error("Не удалось сбросить на диск " + path + ": " +
                                 std::strerror(errno));
    }
}

std::string HexDigest(std::string_view bytes) {
    if (sodium_init() < 0) {
        throw std::runtime_error("Не удалось подготовить библиотеку libsodium.");
    }
    unsigned char digest[16];
    // No key goes into the hash, so equal bytes give equal digests; 16 bytes make 32 hex digits.
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size(), nullptr, 0);
    return HexText(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

} // namespace velmorant
