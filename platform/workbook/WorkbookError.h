#pragma once

// The one error of the workbook component. what() is a complete message for the user (UTF-8,
// Russian): the top-level error display shows it as it stands.

#include <stdexcept>
#include <string>

namespace velmorant {

class EWorkbookError : public std::runtime_error {
public:
    explicit EWorkbookError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace velmorant
