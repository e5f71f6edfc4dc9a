/*
 * Reads whole files into memory as raw bytes, without decoding or changing line ends, and cuts
 * text into lines. SplitLines copies each line, so its result outlives the text it was given.
 */
#include "platform/system/TextFile.h"

#include "base/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace velmorant {

bool FileExists(const std::string& path) {
    struct stat status {};
    // stat follows links, so a link counts by its target, and a dangling one gives false. So does
    // any other stat failure, such as denied access.
    return ::stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

std::optional<std::string> ReadFileIfExists(const std::string& path) {
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    const int descriptor = file.Get();
    if (!file) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        throw std::runtime_error("Не удалось прочитать файл " + path + ": " + std::strerror(errno));
    }
    std::string content;
    char buffer[65536];
    // read() may return less than the buffer holds, so only a count of 0 means the end of the
    // file.
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count == 0) {
            break;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int readError = errno;
            throw std::runtime_error("Не удалось прочитать файл " + path + ": " +
                                     std::strerror(readError));
        }
        content.append(buffer, static_cast<size_t>(count));
    }
    return content;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Only a CR right before an LF goes: "a\r\n\nb\r" gives "a", "" and "b\r".
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.emplace_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        // After a final LF the text is empty and the loop ends, so "a\n" is one line, not two.
        text.remove_prefix(end + 1);
    }
    return lines;
}

} // namespace velmorant
