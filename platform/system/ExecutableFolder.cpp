/*
 * Finds the running executable through the /proc/self/exe link and turns its location into a
 * prefix that a file name can follow directly.
 */
#include "platform/system/ExecutableFolder.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace velmorant {

std::string ExecutableFolder() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        throw std::runtime_error("Не удалось определить папку программы: " + error.message());
    }
    std::string folder = executable.parent_path().string();
    // parent_path() drops the trailing "/" except at the root: /opt/app/tool gives "/opt/app/",
    // and /tool stays "/".
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

} // namespace velmorant
