/*
 * Works out where per-user data, settings and cache live, and creates the data folder when it is
 * needed. The three User functions only build paths from an XDG variable or a default under the
 * home folder; CreatePrivateFolders does the creating. DataFolder joins them: an installed program
 * gets the user's folder, another copy keeps its data beside the executable.
 */
#include "platform/system/DataFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace velmorant {

namespace {

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return home;
    }
    const passwd* account = ::getpwuid(::getuid());
    if (account == nullptr || account->pw_dir == nullptr || account->pw_dir[0] != '/') {
        throw std::runtime_error("Не удалось определить домашнюю папку пользователя");
    }
    return account->pw_dir;
}

bool SameFolder(const std::string& one, const std::string& other) {
    std::error_code error;
    // Compares the folders themselves, not their spelling, so a symbolic link to the installed
    // folder matches. An error, such as a missing folder, counts as different.
    return std::filesystem::equivalent(one, other, error) && !error;
}

// The folder an XDG base directory variable names, or the default under the home folder; a
// relative value is invalid and ignored, as the XDG base directory rules say.
std::string BaseFolder(const char* variable, const char* underHome) {
    const char* value = std::getenv(variable);
    std::string folder =
        value != nullptr && value[0] == '/' ? std::string(value) : HomeFolder() + underHome;
    // Callers append a part that starts with a slash: "/data//" becomes "/data", and "/" becomes
    // empty, which still gives "/velmorant".
    while (!folder.empty() && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

} // namespace

std::string UserProgramFolder() {
    return BaseFolder("XDG_DATA_HOME", "/.local/share") + "/velmorant";
}

std::string UserConfigFolder() {
    return BaseFolder("XDG_CONFIG_HOME", "/.config");
}

std::string UserCacheFolder() {
    return BaseFolder("XDG_CACHE_HOME", "/.cache");
}

void CreatePrivateFolders(const std::string& folder) {
    // Starts at 1 to pass over the root. "/a/b" yields "/a" and then, with npos, the whole path.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string prefix = folder.substr(0, slash);
        // Doubled or final slashes give a prefix ending in "/", which was already handled one step
        // before.
        if (!prefix.empty() && prefix.back() != '/' && ::mkdir(prefix.c_str(), 0700) != 0 &&
            errno != EEXIST) {
            throw std::runtime_error("Не удалось создать папку " + prefix + ": " +
                                     std::strerror(errno));
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    // EEXIST is also the answer when a plain file holds the name, so the result is checked once
    // more.
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        throw std::runtime_error("Не удалось создать папку " + folder + ": на этом месте не папка");
    }
}

std::string DataFolder(const std::string& executableFolder, const std::string& installedFolder) {
    std::string folder = executableFolder;
    if (SameFolder(executableFolder, installedFolder)) {
        folder = UserProgramFolder();
        CreatePrivateFolders(folder);
    }
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

} // namespace velmorant
