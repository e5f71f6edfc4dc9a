/*
 * Gathers decoded bytes in a 64 KiB buffer in front of a file descriptor, and saves a whole stream
 * so that its final name appears only once the content is complete. SaveStreamToFile hands a
 * temporary file's descriptor to the sink, feeds it chunks, closes it and only then moves the file
 * into place. The close comes first because a failed last write must surface while the temporary
 * can still be discarded.
 */
#include "message/ContentFile.h"

#include "base/ScopeGuard.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmorant {

namespace {

constexpr std::size_t kBufferSize = 1 << 16;

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
    throw EIdException(what + " " + path + ": " + std::strerror(error));
}

void WriteAll(int fd, const char* data, std::size_t size, const std::string& path) {
    // write may take fewer bytes than asked, so the rest is offered again; a call interrupted by a
    // signal is simply repeated.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            Fail("Cannot write", path, errno);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

bool MoveWithoutReplacing(const std::string& from, const std::string& to, int& error) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL and ENOSYS mean the flag is not supported here; any other error, such as EEXIST, is
    // final.
    error = errno;
    if (error != EINVAL && error != ENOSYS)
        return false;
    // A file system without the flag: a hard link fails just as well when the name is taken.
    if (::link(from.c_str(), to.c_str()) != 0) {
        error = errno;
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

TIdContentFileSink::TIdContentFileSink(UniqueFd fd, std::string path)
    : fd(std::move(fd)), path(std::move(path)), buffer(new char[kBufferSize]) {}

TIdContentFileSink::~TIdContentFileSink() = default;

void TIdContentFileSink::Flush() {
    if (used == 0)
        return;
    // The buffer counts as empty before the write, so bytes whose write failed are not sent again
    // by a later flush.
    const std::size_t size = used;
    used = 0;
    WriteAll(fd.Get(), buffer.get(), size, path);
}

void TIdContentFileSink::Write(const char* data, std::size_t size) {
    if (!fd)
        throw EIdException("Cannot write " + path + ": the file is closed");
    // With 65000 bytes buffered, 1000 more would pass 65536, so the buffer goes out first. A piece
    // of 65536 or more then skips the buffer, still in order.
    if (used + size > kBufferSize) {
        Flush();
        if (size >= kBufferSize) {
            WriteAll(fd.Get(), data, size, path);
            return;
        }
    }
    std::memcpy(buffer.get() + used, data, size);
    used += size;
}

// Lends size bytes of the buffer for the caller to fill; they count only after Commit. Null means
// the request exceeds the whole buffer.
char* TIdContentFileSink::Reserve(std::size_t size) {
    if (!fd)
        throw EIdException("Cannot write " + path + ": the file is closed");
    if (size > kBufferSize)
        return nullptr;
    if (used + size > kBufferSize)
        Flush();
    return buffer.get() + used;
}

void TIdContentFileSink::Close() {
    if (!fd)
        return;
    {
        const OnScopeFailure closeAnyway([this] { fd.Reset(); });
        Flush();
    }
    if (fd.Close() != 0)
        Fail("Cannot write", path, errno);
}

void SaveStreamToFile(std::istream& source, const std::string& path, bool replace) {
    // mkstemp fills in the X's inside this string, which then holds the real name.
    std::string temporary = FolderOf(path) + ".vlm-save-XXXXXX";
    UniqueFd fd(::mkstemp(temporary.data()));
    if (!fd)
        Fail("Cannot create a file beside", path, errno);
    const OnScopeFailure removeTemporary([&] { ::unlink(temporary.c_str()); });
    {
        TIdContentFileSink sink(std::move(fd), temporary);
        std::unique_ptr<char[]> chunk(new char[kBufferSize]);
        while (source) {
            source.read(chunk.get(), kBufferSize);
            const std::streamsize got = source.gcount();
            if (got > 0)
                sink.Write(chunk.get(), static_cast<std::size_t>(got));
        }
        // Reaching the end also sets the fail state, so only bad() tells a read error.
        if (source.bad())
            throw EIdException("Cannot read the content for " + path);
        // The file keeps mkstemp's mode 0600: what a letter brought is the user's alone.
        sink.Close();
        if (replace) {
            if (::rename(temporary.c_str(), path.c_str()) != 0)
                Fail("Cannot save", path, errno);
        } else {
            int error = 0;
            if (!MoveWithoutReplacing(temporary, path, error))
                Fail("Cannot save", path, error);
        }
    }
}

} // namespace velmorant
