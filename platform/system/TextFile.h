#pragma once

// Reading the program's small data files whole.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmorant {

bool FileExists(const std::string& path);

// The file's bytes, or nothing when no file exists at the path. A file that exists but cannot be
// read throws std::runtime_error naming the path.
std::optional<std::string> ReadFileIfExists(const std::string& path);

// The lines of a text: each ends at LF, a CR before the LF is dropped, and a last line without
// LF counts when it is not empty.
std::vector<std::string> SplitLines(std::string_view text);

} // namespace velmorant
