/*
 * Turns the argument list into one action with its value, and carries out the actions that just
 * print. The constructor parses once and keeps the result; a refused command line is an action
 * like the others, with a text saying why, so nothing is thrown for it. The caller reads action()
 * and then either calls RunConsoleAction or does the work itself with processFolder() or
 * timerMinutes(). One option table feeds the parser, the usage line and the help text, so an entry
 * added there reaches all three.
 */
#include "app/CommandLine.h"

#include "console/ProcessTimer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <sysexits.h>

namespace velmorant {

namespace {

enum class OptionValue { None, Optional, Required };

// The views point at string literals, so they stay valid for the whole run. valueName is empty for
// an option without a value, and Shown relies on that to leave out the space.
struct ProgramOption {
    std::string_view name;
    OptionValue value;
    std::string_view valueName; // as --help shows the value
    std::string_view description;
    CommandLine::Action action;
};

// The program's own options, each used alone, in the order --help lists them. An optional value
// is the next argument when that is no option.
constexpr std::array kProgramOptions = {
    ProgramOption{"--data-folder", OptionValue::None, "",
                  "показать папку, в которой программа хранит свои данные",
                  CommandLine::Action::PrintDataFolder},
    ProgramOption{"--help", OptionValue::None, "", "показать эту справку",
                  CommandLine::Action::PrintHelp},
    ProgramOption{"--install-timer", OptionValue::Required, "МИНУТЫ",
                  "обрабатывать письма без окна каждые МИНУТЫ минут (таймер systemd)",
                  CommandLine::Action::InstallTimer},
    ProgramOption{"--process", OptionValue::Optional, "[ПАПКА]",
                  "обработать письма без окна, с файлами из ПАПКИ (по умолчанию — папки данных)",
                  CommandLine::Action::Process},
    ProgramOption{"--remove-timer", OptionValue::None, "", "удалить таймер обработки писем",
                  CommandLine::Action::RemoveTimer},
    ProgramOption{"--version", OptionValue::None, "", "показать версию программы",
                  CommandLine::Action::PrintVersion},
};

// Qt's own options for the window (QGuiApplication, QApplication and the X11 platform), passed
// on to Qt untouched. Qt takes each with one dash or two.
constexpr std::array<std::string_view, 14> kQtOptionsWithValue = {
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
    "display",         "geometry",           "name",          "title",
    "style",           "stylesheet"};
// These take no value, so the argument after one is judged on its own.
constexpr std::array<std::string_view, 6> kQtFlags = {"reverse", "widgetcount", "testability",
                                                      "nograb",  "dograb",      "sync"};
// Matched as prefixes, with the "=" included: "style=x" is found here and carries its value along,
// while a plain "style" is found in the list above and takes the next argument.
constexpr std::array<std::string_view, 3> kQtOptionsWithJoinedValue = {
    "style=", "stylesheet=", "qmljsdebugger="};

template <typename Names>
bool Contains(const Names& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The argument without its one or two leading dashes; empty when it is no option at all.
std::string_view QtOptionName(std::string_view argument) {
    // Two dashes are tested first, because "--style" also starts with one dash and would be cut to
    // "-style". A bare "-" or "--" leaves an empty name, which matches none of the Qt lists, so
    // Parse refuses it as an unknown option.
    if (argument.starts_with("--")) {
        argument.remove_prefix(2);
    } else if (argument.starts_with('-')) {
        argument.remove_prefix(1);
    } else {
        return {};
    }
    return argument;
}

bool IsQtOptionWithJoinedValue(std::string_view name) {
    return std::any_of(kQtOptionsWithJoinedValue.begin(), kQtOptionsWithJoinedValue.end(),
                       [name](std::string_view prefix) { return name.starts_with(prefix); });
}

std::string Quoted(std::string_view text) {
    return "«" + std::string(text) + "»";
}

// The option with its value as --help shows it: "--process [ПАПКА]".
std::string Shown(const ProgramOption& option) {
    std::string shown(option.name);
    if (!option.valueName.empty()) {
        shown += " " + std::string(option.valueName);
    }
    return shown;
}

std::string UsageLine() {
    std::string line = "Использование: velmorant [";
    for (const ProgramOption& option : kProgramOptions) {
        // Compares addresses, which works because the loop takes the entries by reference; with
        // copies a separator would also come before the first option.
        if (&option != &kProgramOptions.front()) {
            line += " | ";
        }
        line += Shown(option);
    }
    return line + "]\n";
}

// problem is filled for RefuseUsage, value for a program option that was given one; otherwise they
// are empty.
struct ParsedCommandLine {
    CommandLine::Action action;
    std::string problem;
    std::string value; // of the program's option
};

ParsedCommandLine Refused(std::string problem) {
    return {CommandLine::Action::RefuseUsage, std::move(problem), {}};
}

// Goes through the arguments from the left and returns at the first one it cannot accept. A
// program option mixed with Qt options is noticed after the loop, since either may come first.
ParsedCommandLine Parse(const std::vector<std::string>& arguments) {
    const ProgramOption* own = nullptr;
    std::string value;
    bool windowOptions = false;
    for (size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        const auto option =
            std::find_if(kProgramOptions.begin(), kProgramOptions.end(),
                         [&](const ProgramOption& known) { return known.name == argument; });
        const std::string_view qtName = QtOptionName(argument);
        if (option != kProgramOptions.end()) {
            if (own != nullptr) {
                return Refused("параметр " + Quoted(own->name) + " нельзя сочетать с другими");
            }
            own = &*option;
            // An argument starting with a dash is not taken as a value. "--process --help"
            // therefore leaves "--help" for the next turn, which refuses the combination, and
            // "--install-timer -5" is refused for lacking its value. A folder whose name starts
            // with a dash has to be written as "./-name".
            const bool valueFollows =
                index + 1 < arguments.size() && !arguments[index + 1].starts_with('-');
            if (own->value == OptionValue::Required && !valueFollows) {
                return Refused("параметру " + Quoted(own->name) + " нужно значение " +
                               std::string(own->valueName));
            }
            // An option without a value leaves the next argument alone: in "--version abc" the
            // next turn refuses "abc" as superfluous.
            if (own->value != OptionValue::None && valueFollows) {
                value = arguments[++index];
                // An empty argument starts with no dash and so counts as a value. It must be
                // refused here, because an empty processFolder() means that no folder was given,
                // and the run would quietly use the data folder.
                if (value.empty()) {
                    return Refused("пустое значение параметра " + Quoted(own->name));
                }
            }
        } else if (Contains(kQtFlags, qtName) || IsQtOptionWithJoinedValue(qtName)) {
            windowOptions = true;
        } else if (Contains(kQtOptionsWithValue, qtName)) {
            if (index + 1 == arguments.size()) {
                return Refused("параметру " + Quoted(argument) + " нужно значение");
            }
            // The value is skipped unread, even when it looks like an option: in "-title --help"
            // the window title is "--help" and no help is asked for.
            ++index;
            windowOptions = true;
        } else if (argument.starts_with('-')) {
            return Refused("неизвестный параметр " + Quoted(argument));
        } else {
            return Refused("лишний аргумент " + Quoted(argument));
        }
    }
    if (own == nullptr) {
        return {CommandLine::Action::OpenWindow, {}, {}};
    }
    // Reached by "--version -style x" and by "-style x --version" alike.
    if (windowOptions) {
        return Refused("параметр " + Quoted(own->name) + " нельзя сочетать с другими");
    }
    return {own->action, {}, std::move(value)};
}

// The minutes of --install-timer: a whole number from 1 to a day.
std::optional<int> TimerMinutes(const std::string& text) {
    // from_chars accepts no leading space or plus sign and reports a number too large for int as
    // an error. It stops at the first character that does not fit, so "30m" yields 30 with end
    // before the "m"; comparing end with the end of the text is what refuses it.
    int minutes = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), minutes);
    if (error != std::errc() || end != text.data() + text.size() || minutes < 1 ||
        minutes > kLongestTimerMinutes) {
        return std::nullopt;
    }
    return minutes;
}

} // namespace

CommandLine::CommandLine(const std::vector<std::string>& arguments) {
    ParsedCommandLine parsed = Parse(arguments);
    action_ = parsed.action;
    problem_ = std::move(parsed.problem);
    // The value is moved out in this branch alone; the timer branch still needs it for its
    // message.
    if (action_ == Action::Process) {
        processFolder_ = std::move(parsed.value);
    } else if (action_ == Action::InstallTimer) {
        if (const std::optional<int> minutes = TimerMinutes(parsed.value)) {
            timerMinutes_ = *minutes;
        } else {
            // A bad number turns the parsed action into a refusal, so "--install-timer 0" ends
            // like any other wrong command line and timerMinutes_ stays 0.
            action_ = Action::RefuseUsage;
            problem_ = "МИНУТЫ параметра «--install-timer» — целое число от 1 до " +
                       std::to_string(kLongestTimerMinutes) + ", а не " + Quoted(parsed.value);
        }
    }
}

// Skips the program's name. With argc 0 both ends are argv itself, which gives an empty list
// instead of a range that starts behind its end.
CommandLine::CommandLine(int argc, const char* const* argv)
    : CommandLine(std::vector<std::string>(argv + std::min(argc, 1), argv + argc)) {}

int CommandLine::RunConsoleAction(std::ostream& out, std::ostream& error,
                                  const std::function<std::string()>& dataFolder) const {
    switch (action_) {
    case Action::PrintVersion:
        out << "Velmorant, версия " << VELMORANT_VERSION << '\n';
        return 0;
    case Action::PrintHelp:
        out << HelpText();
        return 0;
    case Action::PrintDataFolder:
        try {
            std::string folder = dataFolder();
            // Drops the closing slash for printing, "/home/a/data/" becoming "/home/a/data", but
            // leaves the root folder "/" as it is.
            if (folder.size() > 1 && folder.back() == '/') {
                folder.pop_back();
            }
            out << folder << '\n';
            return 0;
        } catch (const std::exception& failure) {
            error << "velmorant: " << failure.what() << '\n';
            return 1;
        }
    case Action::RefuseUsage:
        error << "velmorant: " << problem_ << '\n' << UsageLine() << "Справка: velmorant --help\n";
        return EX_USAGE;
    // Named one by one without a default label, so a compiler that checks switches over enums can
    // point out a new action that has no case here.
    case Action::OpenWindow:
    case Action::Process:
    case Action::InstallTimer:
    case Action::RemoveTimer:
        break;
    }
    throw std::logic_error("the window, the processing run and the timer are no printing actions");
}

std::string CommandLine::HelpText() {
    // Each option, its value and its description on one line, the descriptions lined up.
    const auto columns = [](const std::string& text) {
        // Counts characters, not bytes, by passing over UTF-8 continuation bytes (binary
        // 10xxxxxx). "МИНУТЫ" is 12 bytes but 6 columns; padding by size() would shift the
        // descriptions of options with Cyrillic values.
        size_t count = 0;
        for (const char character : text) {
            count += (static_cast<unsigned char>(character) & 0xC0) != 0x80 ? 1 : 0;
        }
        return count;
    };
    size_t width = 0;
    for (const ProgramOption& option : kProgramOptions) {
        width = std::max(width, columns(Shown(option)));
    }
    std::string text = UsageLine() +
                       "\n"
                       "Velmorant — почтовый обработчик: ящик POP3, обработка писем в рабочую "
                       "книгу, отправка почты.\n"
                       "Без параметров открывает главное окно.\n"
                       "\n"
                       "Параметры:\n";
    for (const ProgramOption& option : kProgramOptions) {
        const std::string shown = Shown(option);
        // The widest option is "--install-timer МИНУТЫ" with 22 columns, so "--help" with 6 gets
        // 24 - 6 = 18 spaces. width is the maximum over the same texts, so the unsigned
        // subtraction cannot go below 2.
        text += "  " + shown + std::string(width + 2 - columns(shown), ' ') +
                std::string(option.description) + '\n';
    }
    text += "\n"
            "Главному окну можно передать стандартные параметры Qt (-platform, -style, -reverse "
            "и другие).\n"
            "\n"
            "Коды завершения: 0 — успешно, 1 — ошибка, 64 — неверная командная строка.\n"
            "У --process: 0 — все отобранные письма записаны в книгу, 1 — некоторые письма "
            "оставлены на сервере (названы), 2 — обработка прервана (ничего не потеряно, причина "
            "в выводе), 66 — папки нет, 78 — не заданы настройки соединения или правила "
            "обработки.\n"
            "Сообщения и итог обработки выводятся в стандартный поток ошибок; под таймером "
            "systemd они попадают в журнал (journalctl --user -u velmorant-process).\n";
    return text;
}

} // namespace velmorant
