#pragma once

// Text from letters made safe to write to a terminal.

#include <string>
#include <string_view>

namespace velmorant {

// The UTF-8 text with each control character replaced by U+FFFD: C0 (line ends too, unless
// keepLineEnds lets LF stand), DEL and C1, so that no escape sequence from a letter reaches the
// terminal (one that sets its title, moves the cursor or rewrites lines). Ill-formed UTF-8 is
// repaired first (RepairUtf8), since a stray byte 0x9B is a control sequence to some terminals.
std::string TerminalText(std::string_view text, bool keepLineEnds);

} // namespace velmorant
