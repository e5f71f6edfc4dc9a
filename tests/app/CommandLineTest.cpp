/*
 * Checks how the command line is parsed and what the console actions print. A CommandLine is built
 * from a list of arguments or from argc and argv; action() names the one thing to do, and
 * RunConsoleAction carries out a console action, writing to two given streams and returning the
 * exit status. The tests reach it through RunConsole, which collects both streams as strings and
 * passes the data folder as a callback that a test can count or make fail. A bad command line is
 * no exception but an action of its own, RefuseUsage, which ends with status 64.
 */
#include "app/CommandLine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>

namespace velmorant {
namespace {

using Action = CommandLine::Action;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// What one console run left behind, taken out of the streams so that a test can compare status,
// output and error text together.
struct Outcome {
    int status;
    std::string out;
    std::string error;
};

// The streams are read after the action has returned, so they hold all it wrote. An exception from
// the action passes through to the test, which the checks for std::logic_error rely on. Tests that
// need no folder pass {} as dataFolder: calling an empty std::function throws
// std::bad_function_call, so an unexpected call would show up as a failure.
Outcome RunConsole(const CommandLine& commandLine, const std::function<std::string()>& dataFolder) {
    std::ostringstream out;
    std::ostringstream error;
    const int status = commandLine.RunConsoleAction(out, error, dataFolder);
    return {status, out.str(), error.str()};
}

// Compares the chosen action alone; the wording of refusals is checked further down. The timer's
// range is tested from both sides: 0 and 1441 are refused here, 1 and 1440 are accepted in the
// next test.
TEST(CommandLine, ArgumentsChooseWhatTheProgramDoes) {
    struct Case {
        std::vector<std::string> arguments;
        Action action;
    } const cases[] = {
        {{}, Action::OpenWindow},
        {{"--version"}, Action::PrintVersion},
        {{"--help"}, Action::PrintHelp},
        {{"--data-folder"}, Action::PrintDataFolder},
        {{"--process"}, Action::Process},
        {{"--process", "/srv/orders"}, Action::Process},
        {{"--install-timer", "15"}, Action::InstallTimer},
        {{"--remove-timer"}, Action::RemoveTimer},
        // Qt's own options go on to the window, with one dash or two, value apart or joined.
        {{"-platform", "offscreen"}, Action::OpenWindow},
        {{"--platform", "xcb", "-style=fusion", "-reverse"}, Action::OpenWindow},
        {{"-session", "1234abcd", "-stylesheet", "a.qss"}, Action::OpenWindow},
        // The value of a Qt option is Qt's even when it looks like an option of ours.
        {{"-qwindowtitle", "--version"}, Action::OpenWindow},
        // Unknown options, stray arguments and combinations are refused.
        {{"--verbose"}, Action::RefuseUsage},
        {{"-h"}, Action::RefuseUsage},
        {{"--Version"}, Action::RefuseUsage},
        {{"--version=2"}, Action::RefuseUsage},
        {{"-"}, Action::RefuseUsage},
        {{"--"}, Action::RefuseUsage},
        {{"folder"}, Action::RefuseUsage},
        {{""}, Action::RefuseUsage},
        {{"--help", "--version"}, Action::RefuseUsage},
        {{"--version", "--version"}, Action::RefuseUsage},
        {{"--data-folder", "folder"}, Action::RefuseUsage},
        {{"--version", "-platform", "offscreen"}, Action::RefuseUsage},
        {{"-reverse", "--help"}, Action::RefuseUsage},
        {{"-platform"}, Action::RefuseUsage},
        {{"--help", "--bad"}, Action::RefuseUsage},
        // The processing run takes one folder at most; the timer a whole number of minutes.
        {{"--process", "a", "b"}, Action::RefuseUsage},
        {{"--process", ""}, Action::RefuseUsage},
        {{"--process", "--version"}, Action::RefuseUsage},
        {{"--process", "-platform", "offscreen"}, Action::RefuseUsage},
        {{"--install-timer"}, Action::RefuseUsage},
        {{"--install-timer", "0"}, Action::RefuseUsage},
        {{"--install-timer", "1441"}, Action::RefuseUsage},
        {{"--install-timer", "5m"}, Action::RefuseUsage},
        {{"--install-timer", "-5"}, Action::RefuseUsage},
        {{"--remove-timer", "5"}, Action::RefuseUsage},
    };
    for (const Case& c : cases) {
        // The brackets make empty arguments visible in a failure message: {"--process", ""} is
        // shown as "[--process] [] ", which differs from "[--process] " for the option alone.
        std::string shown;
        for (const std::string& argument : c.arguments) {
            shown += "[" + argument + "] ";
        }
        EXPECT_EQ(CommandLine(c.arguments).action(), c.action) << shown;
    }
}

TEST(CommandLine, ProcessAndTimerOptionsKeepTheirValues) {
    // An empty folder stands for "none given". That is why an explicit empty argument has to be
    // refused: it could not be told from a plain --process.
    EXPECT_EQ(CommandLine({"--process"}).processFolder(), "");
    EXPECT_EQ(CommandLine({"--process", "/srv/заявки"}).processFolder(), "/srv/заявки");
    EXPECT_EQ(CommandLine({"--install-timer", "1"}).timerMinutes(), 1);
    EXPECT_EQ(CommandLine({"--install-timer", "1440"}).timerMinutes(), 1440);
    // A refusal is itself a console action, so it can be run like --help; the message quotes the
    // rejected value back to the user.
    const Outcome refused = RunConsole(CommandLine({"--install-timer", "0"}), {});
    EXPECT_EQ(refused.status, 64);
    EXPECT_THAT(refused.error, HasSubstr("МИНУТЫ параметра «--install-timer» — целое число от 1 "
                                         "до 1440, а не «0»"));
    EXPECT_THAT(RunConsole(CommandLine({"--install-timer"}), {}).error,
                HasSubstr("параметру «--install-timer» нужно значение МИНУТЫ"));
    // These three are valid command lines, but RunConsoleAction does not carry them out and throws
    // instead of returning a status.
    for (const char* option : {"--process", "--install-timer", "--remove-timer"}) {
        std::vector<std::string> arguments = {option};
        // Without its minutes the option would be refused with status 64, and nothing would be
        // thrown.
        if (std::string(option) == "--install-timer") {
            arguments.push_back("5");
        }
        EXPECT_THROW(RunConsole(CommandLine(arguments), {}), std::logic_error) << option;
    }
}

TEST(CommandLine, ArgvSkipsTheProgramName) {
    // The same array serves all three checks, so argc alone decides how much of it is read: with 2
    // the argument is "--version", with 1 that string is still there but must be ignored.
    const char* argv[] = {"/usr/bin/velmorant", "--version", nullptr};
    EXPECT_EQ(CommandLine(2, argv).action(), Action::PrintVersion);
    EXPECT_EQ(CommandLine(1, argv).action(), Action::OpenWindow);
    // With argc 0 there is not even a program name to skip, and the result must be an empty
    // argument list, not a count of -1.
    EXPECT_EQ(CommandLine(0, argv).action(), Action::OpenWindow);
}

TEST(CommandLine, ConsoleActionsPrintTheirResultAndStatus) {
    // Counts the calls over the whole table, not per row, since the callback captures it by
    // reference.
    int folderAsked = 0;
    const auto folder = [&] {
        ++folderAsked;
        return std::string("/home/user/.local/share/velmorant/");
    };
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string outStart; // what out begins with ("" when out stays empty)
        std::string errorHas; // a part of error ("" when error stays empty)
    } const cases[] = {
        {{"--version"}, 0, "Velmorant, версия " VELMORANT_VERSION "\n", ""},
        {{"--help"}, 0, "Использование: velmorant [", ""},
        // Printed without the trailing "/", so that it reads as a folder name.
        {{"--data-folder"}, 0, "/home/user/.local/share/velmorant\n", ""},
        {{"--verbose"}, 64, "", "velmorant: неизвестный параметр «--verbose»\n"},
        {{"folder"}, 64, "", "velmorant: лишний аргумент «folder»\n"},
        {{"-platform"}, 64, "", "параметру «-platform» нужно значение"},
        {{"--help", "--version"}, 64, "", "параметр «--help» нельзя сочетать с другими"},
        {{"--data-folder", "-reverse"}, 64, "", "«--data-folder» нельзя сочетать"},
    };
    // The failure messages name a row by arguments[0], so a row added here needs at least one
    // argument; the empty command line has its own test below.
    for (const Case& c : cases) {
        const Outcome outcome = RunConsole(CommandLine(c.arguments), folder);
        EXPECT_EQ(outcome.status, c.status) << c.arguments[0];
        // Emptiness needs its own branch: StartsWith("") and HasSubstr("") match any text, so
        // unexpected output would go unnoticed.
        if (c.outStart.empty()) {
            EXPECT_THAT(outcome.out, IsEmpty()) << c.arguments[0];
        } else {
            EXPECT_THAT(outcome.out, StartsWith(c.outStart)) << c.arguments[0];
        }
        if (c.errorHas.empty()) {
            EXPECT_THAT(outcome.error, IsEmpty()) << c.arguments[0];
        } else {
            EXPECT_THAT(outcome.error, HasSubstr(c.errorHas)) << c.arguments[0];
            // Every refusal shows how the program is used and where to read more.
            EXPECT_THAT(outcome.error,
                        HasSubstr("Использование: velmorant [--data-folder | --help | "
                                  "--install-timer МИНУТЫ | --process [ПАПКА] | --remove-timer "
                                  "| --version]\n"));
            EXPECT_THAT(outcome.error, HasSubstr("velmorant --help"));
        }
    }
    // Two rows contain --data-folder, but the one combined with -reverse is refused before the
    // folder is asked for, which leaves one call.
    EXPECT_EQ(folderAsked, 1) << "only --data-folder looks for the data folder";
}

TEST(CommandLine, HelpListsEveryOptionAndTheExitStatuses) {
    const std::string help = CommandLine::HelpText();
    // Each line is looked for with its leading spaces and line end, so the alignment of the
    // columns is pinned too. The order of the lines is not checked.
    for (const char* line :
         {"  --data-folder           показать папку, в которой программа хранит свои данные\n",
          "  --help                  показать эту справку\n",
          "  --install-timer МИНУТЫ  обрабатывать письма без окна каждые МИНУТЫ минут (таймер "
          "systemd)\n",
          "  --process [ПАПКА]       обработать письма без окна, с файлами из ПАПКИ (по умолчанию "
          "— папки данных)\n",
          "  --remove-timer          удалить таймер обработки писем\n",
          "  --version               показать версию программы\n"}) {
        EXPECT_THAT(help, HasSubstr(line));
    }
    EXPECT_THAT(help, HasSubstr("Без параметров открывает главное окно"));
    EXPECT_THAT(help, HasSubstr("64 — неверная командная строка"));
    EXPECT_THAT(help, HasSubstr("1 — некоторые письма оставлены на сервере"));
    EXPECT_THAT(help, HasSubstr("2 — обработка прервана"));
    // The console action must print HelpText() unchanged, with nothing before or after it, and
    // without asking for the data folder.
    EXPECT_EQ(RunConsole(CommandLine({"--help"}), {}).out, help);
}

TEST(CommandLine, DataFolderThatCannotBeMadeIsAnErrorOnStderr) {
    // The return type has to be written out: the body only throws, so the lambda would otherwise
    // return void and not convert to the callback's type.
    const Outcome outcome = RunConsole(CommandLine({"--data-folder"}), []() -> std::string {
        throw std::runtime_error("Не удалось создать папку /nowhere: Permission denied");
    });
    // The exception from the callback is caught inside the action and becomes status 1, with its
    // text on the error stream behind the program's name. Status 64 stays reserved for a wrong
    // command line.
    EXPECT_EQ(outcome.status, 1);
    EXPECT_THAT(outcome.out, IsEmpty());
    EXPECT_EQ(outcome.error, "velmorant: Не удалось создать папку /nowhere: Permission denied\n");
}

TEST(CommandLine, TheWindowIsNoConsoleAction) {
    // Opening the window is a valid action, but it has no console result, so asking for one
    // throws.
    EXPECT_THROW(RunConsole(CommandLine(std::vector<std::string>{}), {}), std::logic_error);
}

} // namespace
} // namespace velmorant
