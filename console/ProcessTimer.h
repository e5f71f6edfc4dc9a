#pragma once

// velmorant --install-timer MINUTES and --remove-timer: a systemd user service that runs
// velmorant --process on the data folder, and a timer that starts it every MINUTES minutes. The
// units live in $XDG_CONFIG_HOME/systemd/user/; the service's error stream, and so the run's
// summary, goes to the user's journal.

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace velmorant {

inline constexpr char kServiceUnitName[] = "velmorant-process.service";
inline constexpr char kTimerUnitName[] = "velmorant-process.timer";

// The longest period the timer takes: a day.
inline constexpr int kLongestTimerMinutes = 24 * 60;

struct TimerUnits {
    std::string service;
    std::string timer;
};

// The two unit files' text: the service runs the executable with --process and the folder
// (both absolute paths, quoted for systemd); the timer starts it a minute after it is started
// itself (at login) and then every minutes minutes. Throws std::invalid_argument for a path
// with a control character, which a unit file cannot hold.
TimerUnits MakeTimerUnits(const std::string& executable, const std::string& folder, int minutes);

// The folder of the user's own units: $XDG_CONFIG_HOME/systemd/user, without a trailing "/".
std::string UserUnitFolder();

// Runs `systemctl --user` with the arguments; returns its exit status, or -1 when it cannot be
// started. Its own output is dropped: what it means is said by the caller.
using Systemctl = std::function<int(const std::vector<std::string>& arguments)>;
int RunUserSystemctl(const std::vector<std::string>& arguments);

// Writes both units and, where the user's service manager answers, reloads it and enables and
// starts the timer. Where it does not (no user manager, as under root in a container), says so
// and how to enable the timer later. Returns the exit status: 0 when the units were written and
// enabled or could not be enabled for want of a manager, 1 when writing or enabling failed.
int InstallProcessTimer(int minutes, const std::string& executable, const std::string& folder,
                        std::ostream& out, const Systemctl& systemctl = RunUserSystemctl);

// Stops and disables the timer where the manager answers, removes both units and reloads the
// manager. Returns 0 when no unit file is left (none was there is no error), 1 otherwise.
int RemoveProcessTimer(std::ostream& out, const Systemctl& systemctl = RunUserSystemctl);

} // namespace velmorant
