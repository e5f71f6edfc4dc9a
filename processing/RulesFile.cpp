#include "processing/RulesFile.h"

#include "platform/system/TextFile.h"
#include "text/Trim.h"

namespace velmorant {

std::optional<RulesLine> ParseRulesLine(std::string_view line) {
    if (line.empty()) {
        return std::nullopt;
    }
    switch (line.front()) {
    case kWorkbookMarker:
    case kSubjectMarker:
    case kSenderMarker:
    case kFieldMarker:
        return RulesLine{line.front(), std::string(Trim(line.substr(1)))};
    default:
        return std::nullopt;
    }
}

std::optional<std::vector<RulesLine>> ReadRulesFile(const std::string& path) {
    const std::optional<std::string> content = ReadFileIfExists(path);
    if (!content) {
        return std::nullopt;
    }
    std::vector<RulesLine> rules;
    for (const std::string& line : SplitLines(*content)) {
        if (auto parsed = ParseRulesLine(line)) {
            rules.push_back(std::move(*parsed));
        }
    }
    return rules;
}

} // namespace velmorant
