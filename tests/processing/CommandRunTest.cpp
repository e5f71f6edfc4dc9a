// velmorant --process against the test mail servers and a real LibreOffice: the same rows and the
// same mailbox as after the window's run, its summary and exit statuses, one run at a time with
// the window (both ways, and across processes with the built program), a damaged ledger and a
// server without unique ids; the built program's office, started only for a letter to write and
// never left running, whichever way the command ends.

#include "mailbox/AttachmentStore.h"
#include "platform/system/RunLock.h"
#include "processing/RowLedger.h"
#include "settings/SettingsFile.h"
#include "tests/platform/workbook/WorkbookTestSupport.h"
#include "tests/processing/FaultProxy.h"
#include "tests/processing/RunFixture.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/TestFiles.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <optional>
#include <poll.h>
#include <regex>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace velmorant {
namespace {

using test::Letter;
using test::ReadBytes;
using test::Rows;
using test::SendersOnServer;
using test::WriteBytes;
using test::WriteRules;
using Senders = std::multiset<std::string>;
using ::testing::HasSubstr;

const std::vector<std::string> kFields = {"Город", "Имя:", "Телефон"};

const std::vector<Letter> kLetters = {
    {"first@example.org",
     "Заявка на товар",
     {"Добрый день!", "Город: Москва", "Имя: Иван Петров", "Телефон +7 999 123-45-67"},
     {{"price.txt", "first price"}}},
    {"other@example.org", "Привет", {"Город: Тверь"}},
    {"second@example.org",
     "RE: Заявка на услугу",
     {"Город: Тула", "Имя:Пётр", "Город: Казань"},
     {{"price.txt", "second price"}}},
};

// The names in a folder, sorted; none for a missing folder.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    if (std::filesystem::is_directory(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// How a run of the built program ended, and the office programs it was seen to have started.
struct ProgramRun {
    pid_t pid = -1;
    int status = 0; // as waitpid gives it
    std::string output;
    std::vector<pid_t> offices; // seen while it ran
    std::chrono::steady_clock::duration took{};
};

// velmorant --process FOLDER in a process of its own, with no display, looked at every few
// milliseconds until it has ended: whenAnOfficeRuns is called (once) with the program's process
// id as soon as an office of the program is seen.
ProgramRun RunProgram(const std::string& folder,
                      const std::function<void(pid_t)>& whenAnOfficeRuns = nullptr) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        if (variable.rfind("DISPLAY=", 0) != 0 && variable.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
            variable.rfind("QT_QPA_PLATFORM=", 0) != 0) {
            environment.push_back(variable);
        }
    }
    std::vector<char*> envp;
    for (std::string& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    std::string program = VELMORANT_PROGRAM;
    std::string option = "--process";
    std::string folderArgument = folder;
    char* argv[] = {program.data(), option.data(), folderArgument.data(), nullptr};
    int output[2];
    EXPECT_EQ(::pipe2(output, O_CLOEXEC), 0);

    ProgramRun run;
    const auto started = std::chrono::steady_clock::now();
    run.pid = ::fork();
    if (run.pid == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(output[1], STDERR_FILENO);
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    ::close(output[1]);
    bool ended = false;
    bool open = true;
    bool told = false;
    while (!ended || open) {
        pollfd watch{output[0], POLLIN, 0};
        if (open && ::poll(&watch, 1, 5) > 0) {
            char buffer[4096];
            const ssize_t got = ::read(output[0], buffer, sizeof buffer);
            if (got > 0) {
                run.output.append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                open = false;
            }
        } else if (!open) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!ended) {
            for (const pid_t office :
                 test::OfficeProcessesWith(test::OfficeFolderPrefix(run.pid))) {
                if (std::find(run.offices.begin(), run.offices.end(), office) ==
                    run.offices.end()) {
                    run.offices.push_back(office);
                }
            }
            if (!run.offices.empty() && whenAnOfficeRuns && !told) {
                told = true;
                whenAnOfficeRuns(run.pid);
            }
            ended = ::waitpid(run.pid, &run.status, WNOHANG) == run.pid;
            if (ended) {
                run.took = std::chrono::steady_clock::now() - started;
            }
        }
    }
    ::close(output[0]);
    return run;
}

// Whether an office of the process is still running, given its office a moment to go (the
// kernel ends it when the process dies).
bool OfficeLeftBy(pid_t pid) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (test::OfficeProcessesWith(test::OfficeFolderPrefix(pid)).empty()) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class CommandRun : public test::RunFixture {
protected:
    void SetUp() override { WriteRules(folder.Path(), "Заявка", "", kFields); }
    void DeliverAll() {
        for (const Letter& letter : kLetters) {
            Deliver(letter);
        }
    }
};

TEST_F(CommandRun, FillsTheSameRowsAndLeavesTheSameMailboxAsTheWindowsRun) {
    DeliverAll();
    const test::CommandOutcome command = RunCommand();
    EXPECT_EQ(command.status, 0) << command.output;
    EXPECT_EQ(command.output, "Прочитано писем: 3 из 3\n"
                              "Итог: писем на сервере 3, отобрано 2, записано в книгу 2, "
                              "оставлено на сервере 0.\n");
    const auto commandRows = Rows(Workbook());
    const Senders commandServer = SendersOnServer(kBox);
    const auto commandAttachments = Names(folder / kAttachmentFolderName);
    const std::string commandAttachment =
        ReadBytes(folder / (kAttachmentFolderName + std::string("/price (2).txt")));

    // The same letters through the window's run, in a folder of its own.
    test::MailServers::Get().Clear(kBox);
    DeliverAll();
    test::TestFolder windowFolder;
    WriteRules(windowFolder.Path(), "Заявка", "", kFields);
    SpreadsheetResultWorkbook workbook(office);
    ProcessingRun window(view, session, workbook, windowFolder.Path());
    ASSERT_NO_THROW(window.Run(Utf8ToWindows1251("orders.xlsx")));

    EXPECT_EQ(commandRows, Rows(windowFolder / "orders.xlsx"));
    EXPECT_EQ(commandRows.size(), 3u);
    EXPECT_EQ(commandServer, SendersOnServer(kBox));
    EXPECT_EQ(commandServer, Senders{"other@example.org"});
    EXPECT_EQ(commandAttachments, Names(windowFolder / kAttachmentFolderName));
    EXPECT_EQ(commandAttachment,
              ReadBytes(windowFolder / (kAttachmentFolderName + std::string("/price (2).txt"))));
    // Both recorded the two letters they wrote and forgot them once the server deleted them.
    const std::string mailbox = RowLedger::MailboxName(view.settings);
    for (const std::string& workbookPath : {Workbook(), windowFolder / "orders.xlsx"}) {
        EXPECT_TRUE(RowLedger::Read(workbookPath, mailbox).Written().empty());
        EXPECT_TRUE(std::filesystem::exists(RowLedger::PathFor(workbookPath)));
    }
}

TEST_F(CommandRun, WindowFindsTheFolderHeldByTheCommandAndTouchesNothing) {
    DeliverAll();
    RunLock command;
    std::string heldBy;
    const std::string holder =
        "процесс 4242 (команда velmorant --process), начата 2025-03-01 09:30:00\n";
    ASSERT_TRUE(command.TryTake(folder / kRunLockFileName, holder, heldBy));

    EXPECT_EQ(Run(), "");
    EXPECT_EQ(view.messages,
              std::vector<std::string>{"Обработка писем уже идёт: процесс 4242 (команда "
                                       "velmorant --process), начата 2025-03-01 09:30:00. "
                                       "Дождитесь её окончания и запустите обработку снова."});
    EXPECT_EQ(view.events, std::vector<std::string>{"message:" + view.messages[0]})
        << "no cursor, no status, no connection";
    EXPECT_FALSE(std::filesystem::exists(Workbook()));
    EXPECT_EQ(SendersOnServer(kBox).size(), 3u);

    command.Release();
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(SendersOnServer(kBox), Senders{"other@example.org"});
}

TEST_F(CommandRun, CommandFindsTheFolderHeldByTheWindowAndEndsWithStatus2) {
    DeliverAll();
    RunLock window;
    std::string heldBy;
    ASSERT_TRUE(window.TryTake(folder / kRunLockFileName,
                               "процесс 4243 (окно), начата 2025-03-01 09:30:00\n", heldBy));
    const std::string message = "Обработка писем уже идёт: процесс 4243 (окно), начата "
                                "2025-03-01 09:30:00. Дождитесь её окончания и запустите "
                                "обработку снова.\n";
    const test::CommandOutcome inProcess = RunCommand();
    EXPECT_EQ(inProcess.status, 2);
    EXPECT_EQ(inProcess.output, message);

    // The built program, in a process of its own, with no display.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                                std::string(VELMORANT_PROGRAM) + "' --process '" + folder.Path() +
                                "' 2>&1";
    const auto [status, output] = test::RunShell(command);
    ASSERT_NE(status, -1) << output;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2) << output;
    EXPECT_EQ(output, message);

    EXPECT_FALSE(std::filesystem::exists(Workbook()));
    EXPECT_EQ(SendersOnServer(kBox).size(), 3u);
}

// While a run goes on, the lock file names its process and when it started, as a second run
// shows them: the window's run and the command's, each read in the middle of its run.
TEST_F(CommandRun, LockNamesTheRunningProcessAndItsStart) {
    const std::regex holderLine("процесс ([0-9]+) \\((окно|команда velmorant --process)\\), "
                                "начата ([0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2})\n");
    const auto localTime = [](std::time_t time) {
        std::tm local{};
        ::localtime_r(&time, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
        return std::string(text);
    };
    for (const bool window : {true, false}) {
        SCOPED_TRACE(window ? "window" : "command");
        DeliverAll();
        std::string during;
        const auto readLock = [&] {
            if (during.empty()) {
                during = ReadBytes(folder / kRunLockFileName);
            }
        };
        const std::string before = localTime(std::time(nullptr));
        if (window) {
            view.onRowsChanged = [&](int, int) { readLock(); };
            EXPECT_EQ(Run(), "");
            view.onRowsChanged = nullptr;
        } else {
            EXPECT_EQ(RunCommand([&](const std::string&) { readLock(); }).status, 0);
        }
        const std::string after = localTime(std::time(nullptr));

        std::smatch holder;
        ASSERT_TRUE(std::regex_match(during, holder, holderLine)) << during;
        EXPECT_EQ(holder[1], std::to_string(::getpid()));
        EXPECT_EQ(holder[2], window ? "окно" : "команда velmorant --process");
        EXPECT_GE(holder[3].str(), before);
        EXPECT_LE(holder[3].str(), after);
        EXPECT_EQ(ReadBytes(folder / kRunLockFileName), "") << "a finished run holds nothing";
        test::MailServers::Get().Clear(kBox);
    }
}

// The folder named relative to the current folder, as a user types it in a terminal: the built
// program fills the workbook there.
TEST_F(CommandRun, BuiltProgramTakesAFolderRelativeToTheCurrentOne) {
    DeliverAll();
    WriteSettings();
    const std::filesystem::path path = std::filesystem::path(folder.Path()).parent_path();
    const std::string command = "cd '" + path.parent_path().string() +
                                "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                                std::string(VELMORANT_PROGRAM) + "' --process '" +
                                path.filename().string() + "' 2>&1";
    const auto [status, output] = test::RunShell(command);
    ASSERT_NE(status, -1) << output;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_THAT(output, HasSubstr("записано в книгу 2"));
    EXPECT_EQ(Rows(Workbook()).size(), 3u);
    EXPECT_EQ(SendersOnServer(kBox), Senders{"other@example.org"});
}

TEST_F(CommandRun, DamagedLedgerEndsTheRunBeforeAnyLetterIsTouched) {
    DeliverAll();
    const std::string ledger = RowLedger::PathFor(Workbook());
    WriteBytes(ledger, "velmorant-ledger 1\nmailbox x\nabc");
    const test::CommandOutcome outcome = RunCommand();
    EXPECT_EQ(outcome.status, 2);
    EXPECT_THAT(outcome.output, HasSubstr(kRunStoppedMessage));
    EXPECT_THAT(outcome.output, HasSubstr("Файл учёта записанных писем " + ledger + " повреждён"));
    EXPECT_EQ(ReadBytes(ledger), "velmorant-ledger 1\nmailbox x\nabc");
    EXPECT_FALSE(std::filesystem::exists(Workbook()));
    EXPECT_EQ(SendersOnServer(kBox).size(), 3u);
}

TEST_F(CommandRun, ServerWithoutUniqueIdsIsProcessedAsBeforeAndSaysSoOnce) {
    DeliverAll();
    test::FaultProxy proxy(test::MailServers::Get().Pop3Port());
    proxy.Refuse("UIDL");
    view.settings.incomingPort = std::to_string(proxy.Port());

    const test::CommandOutcome outcome = RunCommand();
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_THAT(outcome.output, HasSubstr("записано в книгу 2"));
    EXPECT_THAT(outcome.output, HasSubstr(std::string(kNoLetterIdsMessage) + "\n"));
    EXPECT_EQ(SendersOnServer(kBox), Senders{"other@example.org"});
    EXPECT_FALSE(std::filesystem::exists(RowLedger::PathFor(Workbook())))
        << "without ids there is nothing to record";

    // The window says it in its status panel.
    DeliverAll();
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(view.status, kNoLetterIdsMessage);
    EXPECT_EQ(Rows(Workbook()).size(), 5u);
}

// The header row, then the rows sorted.
std::vector<std::vector<std::string>> InAnyOrder(std::vector<std::vector<std::string>> rows) {
    if (!rows.empty()) {
        std::sort(rows.begin() + 1, rows.end());
    }
    return rows;
}

// The built program killed at each step from the first saved attachment to the goodbye, as a
// power cut or kill -9 would end it, then run again: every picked letter is either on the server
// or in the workbook, its row there once, and every attachment whole.
TEST_F(CommandRun, KilledAtAnyStepTheNextRunEndsWithEveryRowOnceAndEveryAttachmentWhole) {
    DeliverAll();
    ASSERT_EQ(RunCommand().status, 0);
    const auto wholeRows = Rows(Workbook());
    const auto wholeAttachments = Names(folder / kAttachmentFolderName);
    ASSERT_EQ(wholeRows.size(), 3u);

    for (const RunStep step :
         {RunStep::AttachmentSaved, RunStep::DeletionSent, RunStep::LedgerPending,
          RunStep::WorkbookReplaced, RunStep::LedgerConfirmed, RunStep::BeforeGoodbye}) {
        SCOPED_TRACE(RunStepName(step));
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
            const std::string name = entry.path().filename().string();
            if (name != kRulesFileName && name != kSettingsFileName) {
                std::filesystem::remove_all(entry.path());
            }
        }
        test::MailServers::Get().Clear(kBox);
        DeliverAll();

        const std::string command = "exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "
                                    "VELMORANT_TEST_KILL_AT=" +
                                    std::string(RunStepName(step)) + " '" +
                                    std::string(VELMORANT_PROGRAM) + "' --process '" +
                                    folder.Path() + "' 2>&1";
        const auto [status, output] = test::RunShell(command);
        ASSERT_NE(status, -1) << output;
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status << output;
        const Senders onServer = SendersOnServer(kBox);
        const Senders rows =
            std::filesystem::exists(Workbook()) ? test::RowSenders(Workbook()) : Senders{};
        std::cout << "[ fault ] killed at " << RunStepName(step) << " | picked letters on the "
                  << "server: "
                  << onServer.count("first@example.org") + onServer.count("second@example.org")
                  << " | rows in the workbook: " << rows.size() << "\n";
        for (const std::string sender : {"first@example.org", "second@example.org"}) {
            EXPECT_GE(onServer.count(sender) + rows.count(sender), 1u) << sender;
            EXPECT_LE(rows.count(sender), 1u) << sender;
        }

        const test::CommandOutcome next = RunCommand();
        EXPECT_EQ(next.status, 0) << next.output;
        // The two letters may reach the server's list in either order, and their rows and
        // attachment copies follow that order.
        EXPECT_EQ(InAnyOrder(Rows(Workbook())), InAnyOrder(wholeRows))
            << "each row once, cell by cell";
        EXPECT_EQ(SendersOnServer(kBox), Senders{"other@example.org"});
        EXPECT_EQ(Names(folder / kAttachmentFolderName), wholeAttachments);
        EXPECT_EQ((std::multiset<std::string>{
                      ReadBytes(folder / (kAttachmentFolderName + std::string("/price.txt"))),
                      ReadBytes(folder / (kAttachmentFolderName + std::string("/price (2).txt")))}),
                  (std::multiset<std::string>{"first price", "second price"}));
    }
}

TEST_F(CommandRun, LetterLeftOnTheServerIsNamedAndEndsWithStatus1) {
    Letter refused{"b@example.org", "Заявка", {}};
    // The reader gives up on a uuencoded block in an encoding it does not know.
    refused.rawLines = {"begin 644 data.bin", "x0000", "end"};
    refused.mime = false;
    Deliver(refused);
    Deliver({"c@example.org", "Заявка", {"Имя: Вера"}});

    const test::CommandOutcome outcome = RunCommand();
    EXPECT_EQ(outcome.status, 1);
    EXPECT_THAT(outcome.output,
                HasSubstr("Писем оставлено на сервере: 1.\nПисьмо 1 от b@example.org: "
                          "Письмо не удалось прочитать: его часть записана в форме, которой "
                          "программа не знает, или повреждена.\nUnrecognized UUE encoding "
                          "scheme.\n"));
    EXPECT_THAT(outcome.output, HasSubstr("Итог: писем на сервере 2, отобрано 2, записано в книгу "
                                          "1, оставлено на сервере 1.\n"));
    EXPECT_EQ(SendersOnServer(kBox), Senders{"b@example.org"});
}

// A server whose port is closed, with rules present: the run ends before any letter, and the
// program ends with it, every time, without an office ever started.
TEST_F(CommandRun, ClosedPortEndsTheProgramWithStatus2EveryTime) {
    view.settings.incomingPort = std::to_string(test::ClosedPort());
    WriteSettings();
    for (int attempt = 1; attempt <= 20; ++attempt) {
        SCOPED_TRACE(attempt);
        const ProgramRun run = RunProgram(folder.Path());
        ASSERT_TRUE(WIFEXITED(run.status)) << run.status << "\n" << run.output;
        EXPECT_EQ(WEXITSTATUS(run.status), 2) << run.output;
        EXPECT_THAT(run.output, HasSubstr(kRunStoppedMessage));
        // Seconds, not the minutes of a hang: the bound only tells a hang from a slow machine.
        EXPECT_LT(run.took, std::chrono::seconds(20));
        EXPECT_EQ(run.offices, std::vector<pid_t>{});
        EXPECT_EQ(test::OfficeFoldersLeftBy(run.pid), std::vector<std::string>{});
    }
}

// Nothing to write, nothing of the office: an empty box and a box whose letters the rules do not
// pick end after the POP3 session alone, the workbook not made.
TEST_F(CommandRun, BoxWithNoPickedLetterStartsNoOffice) {
    WriteSettings();
    for (const bool withLetters : {false, true}) {
        SCOPED_TRACE(withLetters ? "nothing picked" : "empty box");
        test::MailServers::Get().Clear(kBox);
        if (withLetters) {
            Deliver({"other@example.org", "Привет", {"Город: Тверь"}});
            Deliver({"boss@example.org", "заявка", {"Город: Псков"}});
        }
        const ProgramRun run = RunProgram(folder.Path());
        ASSERT_TRUE(WIFEXITED(run.status)) << run.status << "\n" << run.output;
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
        EXPECT_THAT(run.output, HasSubstr("отобрано 0, записано в книгу 0"));
        EXPECT_EQ(run.offices, std::vector<pid_t>{});
        EXPECT_EQ(test::OfficeFoldersLeftBy(run.pid), std::vector<std::string>{});
        EXPECT_FALSE(std::filesystem::exists(Workbook()));
        EXPECT_EQ(SendersOnServer(kBox).size(), withLetters ? 2u : 0u);
    }
}

// The office started for the letters ends with the program, whichever way the program ends: a
// finished run, a run ended early by the server or by the workbook, a goodbye that fails after
// the save, and SIGTERM or SIGINT while the office runs (the kernel ends it with the program; its
// folder goes at the next start).
TEST_F(CommandRun, NoOfficeOutlivesTheCommandWhicheverWayItEnds) {
    struct Case {
        const char* what;
        int cutAt;         // the FaultProxy cut: 0 none, 1 in the first RETR, 2 before QUIT
        bool notAWorkbook; // the workbook file holds something else
        int signal;        // sent once an office of the program runs
        int status;        // the exit status; -1 for death by the signal
        std::size_t kept;  // letters left on the server
        // Whether the office surely got to run: the cut comes while it may still be starting.
        bool officeRan;
    } const cases[] = {
        {"connection cut while a letter is read", 1, false, 0, 2, 3, false},
        {"a workbook file that is not a workbook", 0, true, 0, 2, 3, true},
        {"the goodbye fails after the save", 2, false, 0, 2, 3, true},
        {"SIGTERM", 0, false, SIGTERM, -1, 3, true},
        {"SIGINT", 0, false, SIGINT, -1, 3, true},
        {"a finished run", 0, false, 0, 0, 1, true},
    };
    std::vector<pid_t> programs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::MailServers::Get().Clear(kBox);
        std::filesystem::remove(Workbook());
        std::filesystem::remove(RowLedger::PathFor(Workbook()));
        DeliverAll();
        if (c.notAWorkbook) {
            WriteBytes(Workbook(), "not a workbook");
        }
        std::optional<test::FaultProxy> proxy;
        view.settings.incomingPort = std::to_string(test::MailServers::Get().Pop3Port());
        if (c.cutAt != 0) {
            proxy.emplace(test::MailServers::Get().Pop3Port());
            if (c.cutAt == 1) {
                proxy->CutAt("RETR", 1, test::FaultProxy::kAfterFirstLine);
            } else {
                proxy->CutAt("QUIT", 1, test::FaultProxy::kBeforeCommand);
            }
            view.settings.incomingPort = std::to_string(proxy->Port());
        }
        WriteSettings();

        const ProgramRun run = RunProgram(folder.Path(), [&](pid_t program) {
            if (c.signal != 0) {
                ::kill(program, c.signal);
            }
        });
        programs.push_back(run.pid);
        if (c.status < 0) {
            ASSERT_TRUE(WIFSIGNALED(run.status)) << run.status << "\n" << run.output;
            EXPECT_EQ(WTERMSIG(run.status), c.signal);
        } else {
            ASSERT_TRUE(WIFEXITED(run.status)) << run.status << "\n" << run.output;
            EXPECT_EQ(WEXITSTATUS(run.status), c.status) << run.output;
        }
        if (c.officeRan) {
            EXPECT_FALSE(run.offices.empty()) << "the letters needed an office";
        }
        EXPECT_FALSE(OfficeLeftBy(run.pid));
        if (c.signal == 0) {
            EXPECT_EQ(test::OfficeFoldersLeftBy(run.pid), std::vector<std::string>{});
        }
        EXPECT_EQ(SendersOnServer(kBox).size(), c.kept);
    }
    // The folders of the programs that died of a signal went at a later start.
    for (const pid_t program : programs) {
        EXPECT_EQ(test::OfficeFoldersLeftBy(program), std::vector<std::string>{}) << program;
    }
}

} // namespace
} // namespace velmorant
