/*
 * Turns a file path into an absolute, normalised file URL, percent-encoding each byte outside a
 * small unreserved set.
 */
#include "platform/workbook/FileUrl.h"

#include "text/AsciiText.h"

#include <filesystem>

namespace velmorant {

std::string AbsolutePath(const std::string& path) {
    // Works on the text alone: "/a/../b" becomes "/b" without resolving symbolic links.
    return std::filesystem::absolute(std::filesystem::path(path)).lexically_normal().string();
}

std::string FileUrlFromPath(const std::string& path) {
    std::string url = "file://";
    for (unsigned char c : AbsolutePath(path)) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~' || c == '/';
        if (unreserved) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            // A space, 0x20, uses digits 2 and 0.
            url += kHexDigits[c >> 4];
            url += kHexDigits[c & 0x0F];
        }
    }
    return url;
}

} // namespace velmorant
