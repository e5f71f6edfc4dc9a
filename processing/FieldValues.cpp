#include "processing/FieldValues.h"

#include <cstring>

namespace velmorant {

std::vector<std::optional<std::string>> FindFieldValues(const std::vector<std::string>& names,
                                                        const std::vector<std::string>& lines) {
    std::vector<std::optional<std::string>> values(names.size());
    for (std::size_t field = 0; field < names.size(); ++field) {
        const std::string& name = names[field];
        if (name.empty()) {
            continue;
        }
        // The last line holding the name wins, so the search runs from the end. memmem, not
        // std::string::find: Cyrillic text repeats a name's first byte at nearly every other
        // byte, which find tries one by one.
        for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
            const void* at = ::memmem(line->data(), line->size(), name.data(), name.size());
            if (at != nullptr) {
                const auto offset =
                    static_cast<std::size_t>(static_cast<const char*>(at) - line->data());
                values[field] = line->substr(offset + name.size());
                break;
            }
        }
    }
    return values;
}

} // namespace velmorant
