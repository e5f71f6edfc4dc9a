#pragma once

// Lines joined into one text, the separator between them (none after the last).

#include <string>
#include <string_view>
#include <vector>

namespace velmorant {

inline std::string JoinLines(const std::vector<std::string>& lines, std::string_view separator) {
    std::string text;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (index > 0) {
            text += separator;
        }
        text += lines[index];
    }
    return text;
}

} // namespace velmorant
