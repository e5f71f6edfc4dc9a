#pragma once

// The program's command line. Without arguments (or with Qt's own window options only) the main
// window opens; the program's options do their work and end the program without opening a
// window or needing a display: print something, run the processing once, or install or remove
// the timer that runs it.

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace velmorant {

class CommandLine {
public:
    enum class Action {
        OpenWindow,
        PrintVersion,
        PrintHelp,
        PrintDataFolder,
        Process,      // --process [ПАПКА]
        InstallTimer, // --install-timer МИНУТЫ
        RemoveTimer,  // --remove-timer
        RefuseUsage,
    };

    // The arguments after the program's name.
    explicit CommandLine(const std::vector<std::string>& arguments);
    CommandLine(int argc, const char* const* argv);

    Action action() const { return action_; }
    // The folder given to --process; empty when none was given (the data folder is meant).
    const std::string& processFolder() const { return processFolder_; }
    // The period given to --install-timer, from 1 to a day's minutes.
    int timerMinutes() const { return timerMinutes_; }

    // Carries out the actions that print: writes the result to out and errors to error, and
    // returns the exit status (0, 1 when the action failed, 64 for a wrong command line).
    // dataFolder is asked only for --data-folder and may throw std::exception. The window, the
    // processing run and the timer are no such actions (std::logic_error).
    int RunConsoleAction(std::ostream& out, std::ostream& error,
                         const std::function<std::string()>& dataFolder) const;

    // What --help prints.
    static std::string HelpText();

private:
    Action action_ = Action::OpenWindow;
    std::string processFolder_;
    int timerMinutes_ = 0;
    std::string problem_; // why a command line was refused
};

} // namespace velmorant
