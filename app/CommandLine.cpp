#include "app/CommandLine.h"

#include <algorithm>
#include <array>
#include <exception>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <sysexits.h>

namespace velmorant {

namespace {

struct ProgramOption {
    std::string_view name;
    std::string_view description;
    CommandLine::Action action;
};

// The program's own options, each used alone, in the order --help lists them. The unattended
// processing run adds its options here: --process [ПАПКА], --install-timer МИНУТЫ and
// --remove-timer (with the value they take, read in CommandLine's constructor).
constexpr std::array kProgramOptions = {
    ProgramOption{"--data-folder", "показать папку, в которой программа хранит свои данные",
                  CommandLine::Action::PrintDataFolder},
    ProgramOption{"--help", "показать эту справку", CommandLine::Action::PrintHelp},
    ProgramOption{"--version", "показать версию программы", CommandLine::Action::PrintVersion},
};

// Qt's own options for the window (QGuiApplication, QApplication and the X11 platform), passed
// on to Qt untouched. Qt takes each with one dash or two.
constexpr std::array<std::string_view, 14> kQtOptionsWithValue = {
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
    "display",         "geometry",           "name",          "title",
    "style",           "stylesheet"};
constexpr std::array<std::string_view, 6> kQtFlags = {"reverse", "widgetcount", "testability",
                                                      "nograb",  "dograb",      "sync"};
constexpr std::array<std::string_view, 3> kQtOptionsWithJoinedValue = {
    "style=", "stylesheet=", "qmljsdebugger="};

template <typename Names>
bool Contains(const Names& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The argument without its one or two leading dashes; empty when it is no option at all.
std::string_view QtOptionName(std::string_view argument) {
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

std::string UsageLine() {
    std::string line = "Использование: velmorant [";
    for (const ProgramOption& option : kProgramOptions) {
        if (&option != &kProgramOptions.front()) {
            line += " | ";
        }
        line += option.name;
    }
    return line + "]\n";
}

struct ParsedCommandLine {
    CommandLine::Action action;
    std::string problem;
};

ParsedCommandLine Refused(std::string problem) {
    return {CommandLine::Action::RefuseUsage, std::move(problem)};
}

ParsedCommandLine Parse(const std::vector<std::string>& arguments) {
    const ProgramOption* own = nullptr;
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
        } else if (Contains(kQtFlags, qtName) || IsQtOptionWithJoinedValue(qtName)) {
            windowOptions = true;
        } else if (Contains(kQtOptionsWithValue, qtName)) {
            if (index + 1 == arguments.size()) {
                return Refused("параметру " + Quoted(argument) + " нужно значение");
            }
            ++index;
            windowOptions = true;
        } else if (argument.starts_with('-')) {
            return Refused("неизвестный параметр " + Quoted(argument));
        } else {
            return Refused("лишний аргумент " + Quoted(argument));
        }
    }
    if (own == nullptr) {
        return {CommandLine::Action::OpenWindow, {}};
    }
    if (windowOptions) {
        return Refused("параметр " + Quoted(own->name) + " нельзя сочетать с другими");
    }
    return {own->action, {}};
}

} // namespace

CommandLine::CommandLine(const std::vector<std::string>& arguments) {
    ParsedCommandLine parsed = Parse(arguments);
    action_ = parsed.action;
    problem_ = std::move(parsed.problem);
}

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
    case Action::OpenWindow:
        break;
    }
    throw std::logic_error("the main window is no console action");
}

std::string CommandLine::HelpText() {
    size_t width = 0;
    for (const ProgramOption& option : kProgramOptions) {
        width = std::max(width, option.name.size());
    }
    std::string text = UsageLine() +
                       "\n"
                       "Velmorant — почтовый обработчик: ящик POP3, обработка писем в рабочую "
                       "книгу, отправка почты.\n"
                       "Без параметров открывает главное окно.\n"
                       "\n"
                       "Параметры:\n";
    for (const ProgramOption& option : kProgramOptions) {
        text += "  " + std::string(option.name) + std::string(width + 2 - option.name.size(), ' ') +
                std::string(option.description) + '\n';
    }
    text += "\n"
            "Главному окну можно передать стандартные параметры Qt (-platform, -style, -reverse "
            "и другие).\n"
            "\n"
            "Коды завершения: 0 — успешно, 1 — ошибка, 64 — неверная командная строка.\n";
    return text;
}

} // namespace velmorant
