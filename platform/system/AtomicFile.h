#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace velmorant {

// Replaces the file at the path with the content, whole or not at all: the content goes into a
// temporary file beside the target, which is synced and renamed over it. The new file gets the
// mode (less the umask). Throws std::runtime_error naming the path when anything fails; the old
// file then stays as it was.
void WriteFileAtomically(const std::string& path, std::string_view content, mode_t mode = 0644);

} // namespace velmorant
