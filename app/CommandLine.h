#pragma once

// The program's command line. Without arguments (or with Qt's own window options only) the main
// window opens; the program's options print something and end the program without opening a
// window or needing a display.

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace velmorant {

class CommandLine {
public:
    enum class Action { OpenWindow, PrintVersion, PrintHelp, PrintDataFolder, RefuseUsage };

    // The arguments after the program's name.
    explicit CommandLine(const std::vector<std::string>& arguments);
    CommandLine(int argc, const char* const* argv);

    Action action() const { return action_; }

    // Carries out every action but OpenWindow: writes the result to out and errors to error, and
    // returns the exit status (0, 1 when the action failed, 64 for a wrong command line).
    // dataFolder is asked only for --data-folder and may throw std::exception.
    int RunConsoleAction(std::ostream& out, std::ostream& error,
                         const std::function<std::string()>& dataFolder) const;

    // What --help prints.
    static std::string HelpText();

private:
    Action action_ = Action::OpenWindow;
    std::string problem_; // why a command line was refused
};

} // namespace velmorant
