#pragma once

// Time limits the program's mail clients set on their connections. The connection classes
// keep 0 (wait without limit) as their own default; with these, a server that stops answering
// ends the command with "Connect timed out." or "Read Timeout" instead of holding the window.

namespace velmorant {

constexpr int ProgramConnectTimeoutMs = 30000;
constexpr int ProgramReadTimeoutMs = 120000;

} // namespace velmorant
