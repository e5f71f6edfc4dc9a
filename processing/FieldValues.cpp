#include "processing/FieldValues.h"

namespace velmorant {

std::vector<std::optional<std::string>> FindFieldValues(const std::vector<std::string>& names,
                                                        const std::vector<std::string>& lines) {
    std::vector<std::optional<std::string>> values(names.size());
    for (std::size_t field = 0; field < names.size(); ++field) {
        const std::string& name = names[field];
        if (name.empty()) {
            continue;
        }
        // The last line holding the name wins, so the search runs from the end.
        for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
            const std::size_t at = line->find(name);
            if (at != std::string::npos) {
                values[field] = line->substr(at + name.size());
                break;
            }
        }
    }
    return values;
}

} // namespace velmorant
