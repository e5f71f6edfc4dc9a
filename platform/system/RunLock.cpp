/*
 * Holds an flock through the open descriptor in file_ and uses the same file to tell others who
 * the holder is. TryTake gives up any lock held before, opens and locks the file, and then
 * replaces its text. The descriptor moves into file_ only after all of that worked; until then the
 * local variable owns it, so a failed attempt leaves Held() false.
 */
#include "platform/system/RunLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace velmorant {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
    throw std::runtime_error(what + path + ": " + std::strerror(error));
}

std::string ReadAll(int descriptor) {
    std::string text;
    char buffer[512];
    off_t offset = 0;
    for (;;) {
        const ssize_t count = ::pread(descriptor, buffer, sizeof buffer, offset);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // A read error ends the text just as the end of the file does. The size is checked before
        // the append, so at most 4096 + 512 = 4608 bytes come back.
        if (count <= 0 || text.size() > 4096) {
            return text;
        }
        text.append(buffer, static_cast<size_t>(count));
        offset += count;
    }
}

} // namespace

RunLock::~RunLock() {
    Release();
}

bool RunLock::TryTake(const std::string& path, const std::string& holder, std::string& heldBy) {
    // flock treats two opens of one file as rivals even within a process, so taking the same path
    // again would otherwise be refused by this object's own lock. The old lock is gone even when
    // the new one is not obtained.
    Release();
    // O_CLOEXEC: a program this one starts (the office) must not inherit the lock and keep it
    // after this process ends.
    UniqueFd file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file) {
        Fail("Не удалось открыть файл блокировки ", path, errno);
    }
    while (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        if (errno == EWOULDBLOCK) {
            heldBy = ReadAll(file.Get());
            return false;
        }
        Fail("Не удалось заблокировать файл ", path, errno);
    }
    // The text is cut only once the lock is held: O_TRUNC in the open above would wipe the text of
    // another holder.
    if (::ftruncate(file.Get(), 0) != 0) {
        Fail("Не удалось записать файл блокировки ", path, errno);
    }
    const char* data = holder.data();
    size_t left = holder.size();
    off_t offset = 0;
    // pwrite may take fewer bytes than asked, so the loop goes on from where it stopped.
    while (left > 0) {
        const ssize_t written = ::pwrite(file.Get(), data, left, offset);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail("Не удалось записать файл блокировки ", path, errno);
        }
        data += written;
        left -= static_cast<size_t>(written);
        offset += written;
    }
    file_ = std::move(file);
    return true;
}

void RunLock::Release() noexcept {
    if (file_) {
        // Emptied first, so that a reader who finds the lock free never reads an old holder.
        (void)::ftruncate(file_.Get(), 0);
        file_.Reset();
    }
}

} // namespace velmorant
