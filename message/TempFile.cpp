/*
 * Builds names from a base, a counter in hexadecimal and a suffix, then returns a free one or
 * opens the file under it. Both ways start at the clock's milliseconds and step the counter by one
 * past each taken name. MakeTempFileName asks lstat whether a name is taken, while CreateTempFile
 * lets the exclusive open decide, so check and creation are one step.
 */
#include "message/TempFile.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmorant {

namespace {

unsigned MillisecondCounter() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<unsigned>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// Without a usable folder the base is relative, so the file lands in the current directory.
std::string TempBase() {
    struct stat info {};
    const std::string& folder = TempFolder();
    if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return folder + "Vlm";
    return "Vlm";
}

bool NameTaken(const std::string& path) {
    // lstat does not follow links, so a dangling symbolic link still counts as taken.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

const std::string& TempFolder() {
    static const std::string folder = [] {
        const char* value = std::getenv("TMPDIR");
        std::string result = (value != nullptr && *value != '\0') ? value : "/tmp";
        if (result.back() != '/')
            result += '/';
        return result;
    }();
    return folder;
}

std::string TempFileNameFor(const std::string& base, unsigned counter) {
    // Eight digits and the terminator: counter 255 gives "000000FF".
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08X", counter);
    return base + digits + ".tmp";
}

std::string MakeTempFileName() {
    const std::string base = TempBase();
    unsigned counter = MillisecondCounter();
    std::string name = TempFileNameFor(base, counter);
    while (NameTaken(name))
        name = TempFileNameFor(base, ++counter);
    return name;
}

TempFile CreateTempFile() {
    const std::string base = TempBase();
    unsigned counter = MillisecondCounter();
    // A bounded number of tries: a folder where every name fails is an error, not a loop.
    for (int attempt = 0; attempt < 100000; ++attempt, ++counter) {
        std::string name = TempFileNameFor(base, counter);
        UniqueFd fd(
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd)
            return TempFile{name, std::move(fd)};
        // Only a taken name is worth another try; a cause such as a missing permission would meet
        // the next name too.
        if (errno != EEXIST)
            throw EIdException("Cannot create the temporary file " + name + ": " +
                               std::strerror(errno));
    }
    throw EIdException("Cannot create a temporary file in " + TempFolder());
}

} // namespace velmorant
