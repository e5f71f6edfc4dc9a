/*
 * Turns the rules file into values for the dialog and back. Reading goes line by line through
 * ParseRulesLine, then CollectRules folds the marked lines into one set of values; writing formats
 * the whole content first and hands it to an atomic file write.
 */
#include "processing/RulesFile.h"

#include "platform/system/AtomicFile.h"
#include "platform/system/TextFile.h"
#include "text/Trim.h"

namespace velmorant {

// Only the first character decides: "* Total " gives marker '*' and value "Total", while " *
// Total" is dropped for its leading space.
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

// Assignment lets the last line of a marker win, while each field line is appended, duplicates
// included. A line with an empty value still sets its optional, so "@ " yields an empty sender
// rather than none.
RulesFileValues CollectRules(const std::vector<RulesLine>& lines) {
    RulesFileValues values;
    for (const RulesLine& line : lines) {
        switch (line.marker) {
        case kFieldMarker:
            values.fields.push_back(line.value);
            break;
        case kSenderMarker:
            values.sender = line.value;
            break;
        case kSubjectMarker:
            values.subject = line.value;
            break;
        case kWorkbookMarker:
            values.workbookName = line.value;
            break;
        default:
            break;
        }
    }
    return values;
}

namespace {

void AppendLine(std::string& content, char marker, std::string_view value) {
    content += marker;
    content += ' ';
    content += value;
    content += "\r\n";
}

} // namespace

std::string FormatRulesFile(const ProcessingRules& rules) {
    std::string content;
    AppendLine(content, kWorkbookMarker, Trim(rules.workbookName));
    AppendLine(content, kSubjectMarker, Trim(rules.subject));
    AppendLine(content, kSenderMarker, Trim(rules.sender));
    for (const std::string& field : rules.fields) {
        // Not trimmed here, unlike the three values above.
        AppendLine(content, kFieldMarker, field);
    }
    return content;
}

void WriteRulesFile(const std::string& path, const ProcessingRules& rules) {
    WriteFileAtomically(path, FormatRulesFile(rules));
}

} // namespace velmorant
