#pragma once

// The rules file StructField.txt: Windows-1251 lines ended by CR LF, each a marker character and
// its value. "&" workbook name, "#" subject text, "@" sender address, "*" one field name.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmorant {

inline constexpr char kRulesFileName[] = "StructField.txt";

inline constexpr char kWorkbookMarker = '&';
inline constexpr char kSubjectMarker = '#';
inline constexpr char kSenderMarker = '@';
inline constexpr char kFieldMarker = '*';

struct RulesLine {
    char marker;
    std::string value; // the rest of the line after the marker, trimmed

    bool operator==(const RulesLine&) const = default;
};

// The marker and value of one line; nothing for an empty line or one whose first character is
// not a marker.
std::optional<RulesLine> ParseRulesLine(std::string_view line);

// The marked lines of the file, in file order; nothing when no file exists at the path. Throws
// std::runtime_error when the file exists but cannot be read.
std::optional<std::vector<RulesLine>> ReadRulesFile(const std::string& path);

// The rules as the dialog holds them, Windows-1251 byte strings.
struct ProcessingRules {
    std::string workbookName;
    std::string subject;
    std::string sender;              // empty: letters from any sender
    std::vector<std::string> fields; // the field names, in column order

    bool operator==(const ProcessingRules&) const = default;
};

// What a rules file's lines set: for each marker the value of its last line, nothing for a marker
// without a line; the field names in file order.
struct RulesFileValues {
    std::optional<std::string> workbookName;
    std::optional<std::string> subject;
    std::optional<std::string> sender;
    std::vector<std::string> fields;
};
RulesFileValues CollectRules(const std::vector<RulesLine>& lines);

// The file's bytes: "& " workbook name, "# " subject, "@ " sender, each trimmed (an empty sender
// gives "@ " alone), then "* " and each field line as it stands; every line ends with CR LF.
std::string FormatRulesFile(const ProcessingRules& rules);

// Replaces the file at the path with FormatRulesFile's bytes, whole or not at all. Throws
// std::runtime_error naming the path when it cannot be written; an earlier file then stays.
void WriteRulesFile(const std::string& path, const ProcessingRules& rules);

} // namespace velmorant
