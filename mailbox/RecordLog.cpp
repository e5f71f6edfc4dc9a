#include "mailbox/RecordLog.h"

#include "base/UniqueFd.h"
#include "text/Windows1251Utf8.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace velmorant {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
    throw std::runtime_error(what + " " + path + ": " + std::strerror(error));
}

// "LettersFrom.txt" -> "LettersFrom.N.txt"; a name without an extension gets ".N".
std::string SetAsideName(const std::string& path, int number) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1)) {
        return path + "." + std::to_string(number);
    }
    return path.substr(0, dot) + "." + std::to_string(number) + path.substr(dot);
}

void SyncFile(const std::string& path) {
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        Fail("Не удалось открыть файл", path, errno);
    }
    int error = ::fsync(file.Get()) != 0 ? errno : 0;
    if (file.Close() != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        Fail("Не удалось записать в файл", path, error);
    }
}

// Moves the full file to the first free set-aside name. link() refuses a name that exists, so a
// file put aside earlier is never replaced. The file is synced first: records appended without a
// sync would otherwise be left to the system under a name no later sync looks at.
std::string SetAside(const std::string& path) {
    SyncFile(path);
    for (int number = 1;; ++number) {
        const std::string target = SetAsideName(path, number);
        if (::link(path.c_str(), target.c_str()) == 0) {
            if (::unlink(path.c_str()) != 0) {
                const int error = errno;
                ::unlink(target.c_str());
                Fail("Не удалось начать новый файл вместо", path, error);
            }
            return target;
        }
        if (errno != EEXIST) {
            Fail("Не удалось переименовать заполненный файл", path, errno);
        }
    }
}

} // namespace

std::string FormatRecord(const std::vector<RecordHeading>& headings,
                         const std::vector<std::string>& lines) {
    constexpr char kLineEnd[] = "\r\n";
    std::string record = kRecordRule;
    for (const auto& [label, value] : headings) {
        record += Utf8ToWindows1251(std::string(label) + ": ") + value + kLineEnd;
    }
    record += kLineEnd;
    for (const std::string& line : lines) {
        record += line + kLineEnd;
    }
    record += kRecordRule;
    record += kLineEnd;
    return record;
}

std::string AppendRecord(const std::string& path, std::string_view record, RecordSync sync) {
    std::string setAside;
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::uintmax_t>(status.st_size) >= kRecordLogBound) {
        setAside = SetAside(path);
    }

    // A new file is readable by the user alone: letters and addresses are private.
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (!file) {
        Fail("Не удалось открыть файл", path, errno);
    }
    struct stat opened {};
    const off_t oldSize = ::fstat(file.Get(), &opened) == 0 ? opened.st_size : -1;
    std::size_t written = 0;
    int error = 0;
    while (written < record.size()) {
        const ssize_t count = ::write(file.Get(), record.data() + written, record.size() - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            break;
        }
        written += static_cast<std::size_t>(count);
    }
    if (error == 0 && sync == RecordSync::EachRecord && ::fsync(file.Get()) != 0) {
        error = errno;
    }
    if (error != 0 && oldSize >= 0) {
        // A half record would run into the next one; take it back.
        if (::ftruncate(file.Get(), oldSize) != 0) {
            // The error reported is the write's; the file keeps what was written.
        }
    }
    if (file.Close() != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        Fail("Не удалось записать в файл", path, error);
    }
    return setAside;
}

void SyncRecordFile(const std::string& path) {
    SyncFile(path);
}

} // namespace velmorant
