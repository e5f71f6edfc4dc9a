#pragma once

#include <string>

namespace velmorant {

// The file URL LibreOffice needs for a local path (UTF-8 bytes). A relative path is taken from
// the current folder. Every byte outside the unreserved set and "/" is percent-encoded, so names
// with blanks, "#", "%" or Cyrillic letters reach LibreOffice unchanged.
std::string FileUrlFromPath(const std::string& path);

// The path made absolute against the current folder, without resolving links.
std::string AbsolutePath(const std::string& path);

} // namespace velmorant
