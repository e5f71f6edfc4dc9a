#pragma once

// velmorant --process [FOLDER]: the processing run of the window, on the same files of a program
// folder, with no window and no display. Messages, progress and a closing summary go to the
// error stream (the journal, under a systemd timer); the exit status says how the run ended.

#include "platform/system/InternetConnection.h"

#include <iosfwd>
#include <string>

namespace velmorant {

// Exit statuses of the command besides 0 (every picked letter written) and 64 (a wrong command
// line, CommandLine.h).
inline constexpr int kLettersLeftStatus = 1;    // some picked letters were left on the server
inline constexpr int kRunEndedEarlyStatus = 2;  // the run stopped early; nothing was lost
inline constexpr int kNoFolderStatus = 66;      // the folder does not exist (EX_NOINPUT)
inline constexpr int kNotConfiguredStatus = 78; // settings or rules missing (EX_CONFIG)

// Runs once on the folder (UTF-8; a trailing "/" optional) and returns the exit status. The
// settings file must hold every setting a connection needs, and the rules file must name the
// workbook: the window would open its dialogs, the command names what is missing instead.
// online answers the connection's online test in the system's place when it is given (tests).
int RunProcessCommand(const std::string& folder, std::ostream& out, InternetProbe online = {});

} // namespace velmorant
