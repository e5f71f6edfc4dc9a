#include "platform/workbook/FileInUse.h"

#include "base/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace velmorant {

namespace {

bool Exists(const std::filesystem::path& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

bool LockFileBeside(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.parent_path();
    const std::string name = path.filename().string();
    return Exists(folder / (".~lock." + name + "#")) || Exists(folder / ("~$" + name));
}

bool LockedByFcntl(int descriptor) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    // An open-file-description query also sees classic POSIX locks of other processes, and
    // unlike F_GETLK it sees locks taken through another descriptor of this process.
    if (fcntl(descriptor, F_OFD_GETLK, &lock) != 0) {
        return true;
    }
    return lock.l_type != F_UNLCK;
}

} // namespace

bool IsFileInUse(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        // Only a path that names nothing is free; one we may not even look at is not.
        return errno != ENOENT && errno != ENOTDIR;
    }
    const std::filesystem::path absolute = std::filesystem::absolute(path);
    if (LockFileBeside(absolute)) {
        return true;
    }
    const UniqueFd file(open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) {
        return true;
    }
    return LockedByFcntl(file.Get());
}

} // namespace velmorant
