/*
 * Builds the text of a systemd service and its timer, writes both into the user's unit folder and
 * switches the timer on, or takes all of that away again. Installing keeps a fixed order, text,
 * folder, files, daemon-reload, enable, so that the manager reads complete files before it is
 * asked to enable them. The systemctl calls go through a function the caller may replace, and
 * their exit status alone decides what is reported. Nothing is remembered between calls: removal
 * finds what was installed by the same folder and the two fixed unit names.
 */
#include "console/ProcessTimer.h"

#include "platform/system/AtomicFile.h"
#include "platform/system/DataFolder.h"
#include "text/ErrorText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velmorant {

namespace {

// A word of ExecStart, in double quotes: the quote and the backslash escaped, "%" and "$"
// doubled so that systemd expands no specifier and no variable in it.
std::string UnitQuoted(const std::string& word) {
    std::string quoted = "\"";
    for (const char character : word) {
        // Without the cast, the bytes of UTF-8 letters would be negative where char is signed,
        // pass for values below 0x20 and have a Cyrillic path refused.
        const auto byte = static_cast<unsigned char>(character);
        if (byte < 0x20 || byte == 0x7F) {
            throw std::invalid_argument("Путь с управляющим символом нельзя записать в файл "
                                        "systemd: " +
                                        word);
        }
        // A folder named 5% "a" is written as "5%% \"a\"", outer quotes included.
        switch (character) {
        case '"':
        case '\\':
            quoted += '\\';
            quoted += character;
            break;
        case '%':
            quoted += "%%";
            break;
        case '$':
            quoted += "$$";
            break;
        default:
            quoted += character;
        }
    }
    return quoted + "\"";
}

std::string EnableHint() {
    return std::string("  systemctl --user daemon-reload\n  systemctl --user enable --now ") +
           kTimerUnitName + "\n";
}

} // namespace

TimerUnits MakeTimerUnits(const std::string& executable, const std::string& folder, int minutes) {
    std::string bareFolder = folder;
    // The size test leaves the root folder as "/", while "/data//" becomes "/data".
    while (bareFolder.size() > 1 && bareFolder.back() == '/') {
        bareFolder.pop_back();
    }
    const std::string written = "# Written by velmorant --install-timer; velmorant --remove-timer "
                                "removes it.\n";
    TimerUnits units;
    units.service = written +
                    "[Unit]\n"
                    "Description=Velmorant: обработка писем в рабочую книгу\n"
                    "\n"
                    "[Service]\n"
                    "Type=oneshot\n"
                    "ExecStart=" +
                    UnitQuoted(executable) + " --process " + UnitQuoted(bareFolder) + "\n";
    units.timer = written +
                  "[Unit]\n"
                  "Description=Velmorant: обработка писем каждые " +
                  std::to_string(minutes) +
                  " мин.\n"
                  "\n"
                  "[Timer]\n"
                  "OnActiveSec=1min\n"
                  "OnUnitActiveSec=" +
                  std::to_string(minutes) +
                  "min\n"
                  "Unit=" +
                  kServiceUnitName +
                  "\n"
                  "\n"
                  "[Install]\n"
                  "WantedBy=timers.target\n";
    return units;
}

std::string UserUnitFolder() {
    return UserConfigFolder() + "/systemd/user";
}

int RunUserSystemctl(const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {"systemctl", "--user"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // posix_spawnp wants writable character pointers and a null at the end. The pointers lead into
    // the strings of words, so words must stay unchanged from here until the child is spawned.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Reads from standard input meet the end of file at once, so systemctl cannot take input meant
    // for the caller.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // The error number comes back as the return value, not in errno.
    const int failure =
        ::posix_spawnp(&child, "systemctl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) {
        return -1;
    }
    int status = 0;
    // A signal may interrupt the wait with EINTR; waiting again keeps the child from being left
    // unreaped and its status from being lost.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    // A child ended by a signal has no exit status, so it yields -1 like one that never started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int InstallProcessTimer(int minutes, const std::string& executable, const std::string& folder,
                        std::ostream& out, const Systemctl& systemctl) {
    // Declared outside the try block because the messages after it name the folder too.
    std::string unitFolder;
    try {
        // The text is made first: a path that cannot be quoted throws here, before any folder or
        // file is created.
        const TimerUnits units = MakeTimerUnits(executable, folder, minutes);
        unitFolder = UserUnitFolder();
        CreatePrivateFolders(unitFolder);
        WriteFileAtomically(unitFolder + "/" + kServiceUnitName, units.service);
        WriteFileAtomically(unitFolder + "/" + kTimerUnitName, units.timer);
    } catch (const std::exception& failure) {
        out << "velmorant: таймер не установлен: " << ErrorText(failure) << '\n';
        return 1;
    }
    out << "Записаны файлы " << unitFolder << "/" << kServiceUnitName << " и " << unitFolder << "/"
        << kTimerUnitName << ".\n";
    // Any answer but 0 counts as no manager, the -1 of a systemctl that could not be started
    // included. The files are in place by now, so the status is still 0.
    if (systemctl({"daemon-reload"}) != 0) {
        out << "systemd пользователя недоступен (systemctl --user), таймер не включён. Включите "
               "его, когда войдёте в систему с systemd:\n"
            << EnableHint();
        return 0;
    }
    // The manager has just answered the reload, so a failure here is reported as an error, with
    // status 1.
    if (systemctl({"enable", "--now", kTimerUnitName}) != 0) {
        out << "velmorant: systemctl --user enable --now " << kTimerUnitName
            << " не удался; включите таймер вручную:\n"
            << EnableHint();
        return 1;
    }
    out << "Таймер включён: обработка писем каждые " << minutes << " мин., папка " << folder
        << ". Итоги обработок: journalctl --user -u " << kServiceUnitName << "\n";
    return 0;
}

int RemoveProcessTimer(std::ostream& out, const Systemctl& systemctl) {
    std::string unitFolder;
    try {
        unitFolder = UserUnitFolder();
    } catch (const std::exception& failure) {
        out << "velmorant: " << ErrorText(failure) << '\n';
        return 1;
    }
    // Done while the unit files are still there, since systemctl looks the timer up by its file. A
    // failure does not change the exit status; the result only helps to choose the closing
    // message.
    const bool managed = systemctl({"disable", "--now", kTimerUnitName}) == 0;
    int status = 0;
    bool removed = false;
    for (const char* name : {kTimerUnitName, kServiceUnitName}) {
        const std::string path = unitFolder + "/" + name;
        // A file that is already missing (ENOENT) is no error, and a failure with one file does
        // not keep the other from being tried.
        if (::unlink(path.c_str()) == 0) {
            removed = true;
            out << "Удалён файл " << path << ".\n";
        } else if (errno != ENOENT) {
            out << "velmorant: не удалось удалить файл " << path << ": " << std::strerror(errno)
                << '\n';
            status = 1;
        }
    }
    if (removed) {
        systemctl({"daemon-reload"});
    }
    if (status == 0) {
        // Either sign is enough: if no file was found but the disable call returned 0, the timer
        // is still reported as removed.
        out << (removed || managed ? "Таймер обработки писем удалён.\n"
                                   : "Таймер обработки писем не был установлен.\n");
    }
    return status;
}

} // namespace velmorant
