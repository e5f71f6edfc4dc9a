#pragma once

// Finding field values in a letter's text lines: a line that holds a field's name gives that
// field the rest of the line after the name's first occurrence, as it stands (not trimmed). The
// search is a case-sensitive byte search on UTF-8 names and lines.

#include <optional>
#include <string>
#include <vector>

namespace velmorant {

// For each name, in order, the value found: the last line holding the name wins; an empty name
// and a name that occurs in no line give nothing.
std::vector<std::optional<std::string>> FindFieldValues(const std::vector<std::string>& names,
                                                        const std::vector<std::string>& lines);

} // namespace velmorant
