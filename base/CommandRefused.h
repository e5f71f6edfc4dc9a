#pragma once

// The one way a command refuses: it will not do what it was asked (nothing listed, no rules, the
// workbook open elsewhere, another run under way ...), has changed nothing, and says why in a
// text for the user (UTF-8, Russian). The window's command guard shows the text as a message, the
// command line writes it as a line; neither adds anything to it.

#include <stdexcept>
#include <string>

namespace velmorant {

class CommandRefused : public std::runtime_error {
public:
    explicit CommandRefused(const std::string& reason) : std::runtime_error(reason) {}
};

} // namespace velmorant
