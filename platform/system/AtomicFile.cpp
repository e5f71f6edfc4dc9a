/*
 * Writes the content to a temporary file next to the target, syncs it and renames it over the
 * target. Readers see either the old file or the complete new one, and each failure after creation
 * removes the temporary file before throwing.
 */
#include "platform/system/AtomicFile.h"

#include "base/UniqueFd.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velmorant {

namespace {

mode_t CurrentUmask() {
    // umask can only be read by setting it, so the old value is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

[[noreturn]] void Fail(const std::string& path, int error) {
    throw std::runtime_error("Не удалось записать файл " + path + ": " + std::strerror(error));
}

} // namespace

void WriteFileAtomically(const std::string& path, std::string_view content, mode_t mode) {
    std::string pattern = path + ".XXXXXX";
    std::vector<char> temporaryName(pattern.begin(), pattern.end());
    temporaryName.push_back('\0');
    UniqueFd file(::mkostemp(temporaryName.data(), O_CLOEXEC));
    if (!file) {
        Fail(path, errno);
    }
    const int descriptor = file.Get();
    // The error comes in by value, before closing and unlinking can change errno.
    auto abandon = [&](int error) {
        file.Reset();
        ::unlink(temporaryName.data());
        Fail(path, error);
    };
    // fchmod ignores the umask, so it is applied here: 0666 with umask 022 gives 0644.
    if (::fchmod(descriptor, mode & ~CurrentUmask()) != 0) {
        abandon(errno);
    }
    while (!content.empty()) {
        const ssize_t written = ::write(descriptor, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            abandon(errno);
        }
        content.remove_prefix(static_cast<size_t>(written));
    }
    // Synced before the rename, or a crash could leave the new name on missing data.
    if (::fsync(descriptor) != 0) {
        abandon(errno);
    }
    if (file.Close() != 0) {
        const int error = errno;
        ::unlink(temporaryName.data());
        Fail(path, error);
    }
    if (::rename(temporaryName.data(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporaryName.data());
        Fail(path, error);
    }
}

} // namespace velmorant
