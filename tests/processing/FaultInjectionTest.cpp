// Faults injected at each step of a processing run: the server connection cut during TOP, during
// RETR and after a DELE, a letter the reader refuses, an attachment that cannot be saved, a
// workbook that cannot be saved, the office killed, the connection cut after the save before
// the goodbye. After each, every picked letter is still on the server or has its row in the
// saved workbook (never both, except after the cut before the goodbye, where it is both until
// the next run), the workbook is the old file or a whole new one, and a run without the fault
// then finishes the job with every row once. Each fault is injected into the run as the window
// starts it and as velmorant --process starts it.

#include "mailbox/AttachmentStore.h"
#include "mailbox/MessageList.h"
#include "platform/workbook/CalcUno.h"
#include "platform/workbook/SpreadsheetApplication.h"
#include "processing/RowLedger.h"
#include "tests/platform/workbook/WorkbookTestSupport.h"
#include "tests/processing/FaultProxy.h"
#include "tests/processing/RunFixture.h"
#include "tests/support/TestFiles.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <iostream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace velmorant {
namespace {

using test::FaultProxy;
using test::Letter;
using test::ReadBytes;
using test::Rows;
using test::RowSenders;
using test::SendersOnServer;
using test::WriteBytes;
using test::WriteRules;
using Senders = std::multiset<std::string>;

// The program folder made unwritable for the length of a case; as root that needs the
// immutable flag, since permissions do not stop root.
class UnwritableFolder {
public:
    explicit UnwritableFolder(std::string path) : path_(std::move(path)) {
        ::chmod(path_.c_str(), 0555);
        if (::geteuid() == 0) {
            immutable_ = std::system(("chattr +i '" + path_ + "' 2>/dev/null").c_str()) == 0;
        }
        const std::string probe = path_ + "probe";
        FILE* file = std::fopen(probe.c_str(), "w");
        works_ = file == nullptr;
        if (file != nullptr) {
            std::fclose(file);
            std::remove(probe.c_str());
        }
    }
    ~UnwritableFolder() {
        if (immutable_) {
            (void)std::system(("chattr -i '" + path_ + "'").c_str());
        }
        ::chmod(path_.c_str(), 0755);
    }
    bool Works() const { return works_; }

private:
    std::string path_;
    bool immutable_ = false;
    bool works_ = false;
};

// The office of a command run in this process: its own, beside the shared one of the window's
// runs; -1 when there is none.
pid_t CommandOffice() {
    const pid_t shared = CalcOffice::Shared().Process().ProcessId();
    for (const pid_t pid : test::OfficeProcessesWith(test::OfficeFolderPrefix(::getpid()))) {
        if (pid != shared) {
            return pid;
        }
    }
    return -1;
}

// Kills that office, and only that process: its id is checked to be a running office.
void KillOffice(pid_t pid) {
    if (pid <= 0) {
        ADD_FAILURE() << "no office to kill";
        return;
    }
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind("soffice", 0) != 0) {
        ADD_FAILURE() << "process " << pid << " is " << name << ", not the office";
        return;
    }
    ::kill(pid, SIGKILL);
}

class FaultInjection : public test::RunFixture {
protected:
    void SetUp() override {
        WriteRules(folder.Path(), "Заявка", "", {"Город", "Имя:"});
        SpreadsheetApplication excel;
        excel.Workbooks().Add();
        excel.ActiveSheet().PutRows(1, 1,
                                    {{"EMAIL", "Город", "Имя:"}, {"old@example.org", "", ""}});
        excel.save(Workbook());
        excel.Quit();
        oldWorkbook = ReadBytes(Workbook());

        Deliver({"a@example.org", "Заявка", {"Город: Москва"}, {{"a.txt", "attached"}}});
        Deliver({"n@example.org", "Привет", {"Город: Тверь"}});
        Letter b{"b@example.org", "Заявка", {"Город: Тула", "Имя: Борис"}};
        if (refusedLetter) {
            // The reader gives up on a uuencoded block in an encoding it does not know, with
            // the rest of the letter still on the connection.
            b.rawLines = {"begin 644 data.bin", "x0000", "end"};
            b.mime = false;
        }
        Deliver(b);
        Deliver({"c@example.org", "Заявка", {"Имя: Вера"}});
    }

    bool refusedLetter = false;
    std::string oldWorkbook;
    const Senders picked{"a@example.org", "b@example.org", "c@example.org"};
};

struct Outcome {
    bool endedEarly;
    bool workbookChanged;
    Senders leftAfterFault; // picked letters still on the server after the faulty run
    Senders leftForGood;    // ... and after a run without the fault
};

void CheckNothingLost(const Senders& picked, const std::string& workbook,
                      const std::string& oldBytes, int box) {
    const Senders onServer = SendersOnServer(box);
    const Senders rows = RowSenders(workbook);
    for (const std::string& sender : picked) {
        SCOPED_TRACE(sender);
        EXPECT_EQ(onServer.count(sender) + rows.count(sender), 1u);
    }
    EXPECT_EQ(onServer.count("n@example.org"), 1u);
    if (ReadBytes(workbook) != oldBytes) {
        EXPECT_EQ(Rows(workbook).at(1), std::vector<std::string>{"old@example.org"});
    }
}

// Who starts the run.
enum class Starter { Window, Command };

std::string StarterName(Starter starter) {
    return starter == Starter::Window ? "Window" : "Command";
}

// The window's error starts with the text; the command's output holds it after its progress.
::testing::Matcher<const std::string&> Says(Starter starter, const std::string& text) {
    if (starter == Starter::Window) {
        return ::testing::StartsWith(text);
    }
    return ::testing::HasSubstr(text);
}

// How a run ended, whoever started it.
struct RunEnd {
    bool endedEarly;
    std::string error;    // what ended it early: the thrown text, or the command's output
    std::string messages; // the window's last message, or the command's output
    int status;           // the command's exit status; for the window what it would be
};

class StartedRun : public FaultInjection {
protected:
    // A run on the folder's files as they stand: the command reads the settings file, which the
    // test writes (WriteSettings) whenever view.settings change.
    RunEnd RunBy(Starter starter, std::function<void(const std::string&)> onLine = nullptr) {
        if (starter == Starter::Window) {
            view.messages.clear();
            const std::string error = Run();
            return {!error.empty(), error, view.messages.empty() ? "" : view.messages.back(),
                    !error.empty() ? 2 : (view.messages.empty() ? 0 : 1)};
        }
        const test::CommandOutcome outcome = RunCommandAsItIs(std::move(onLine));
        const bool early = outcome.status == kRunEndedEarlyStatus;
        return {early, early ? outcome.output : "", outcome.output, outcome.status};
    }
};

class Faults : public StartedRun,
               public ::testing::WithParamInterface<std::tuple<const char*, Starter>> {};

TEST_P(Faults, EveryPickedLetterIsOnTheServerOrInTheSavedWorkbook) {
    const std::string fault = std::get<0>(GetParam());
    const Starter starter = std::get<1>(GetParam());
    FaultProxy proxy(test::MailServers::Get().Pop3Port());
    view.settings.incomingPort = std::to_string(proxy.Port());
    // The folder's files as earlier runs leave them, so that the command finds its settings
    // and a folder made unwritable still lets a run take its lock.
    WriteSettings();
    WriteBytes(folder / kRunLockFileName, "");
    Outcome expected{true, false, picked, {}};
    std::unique_ptr<UnwritableFolder> unwritable;
    std::thread killer;
    std::function<void(const std::string&)> onLine;
    if (fault == "cut during TOP") {
        proxy.CutAt("TOP 3 ", 1, 20);
    } else if (fault == "cut during RETR") {
        proxy.CutAt("RETR ", 2, 300);
    } else if (fault == "cut after DELE") {
        proxy.CutAt("DELE ", 1, FaultProxy::kAfterFirstLine);
    } else if (fault == "attachment cannot be saved") {
        WriteBytes(folder / kAttachmentFolderName, "a file where the folder should be");
        expected = {false, true, {"a@example.org"}, {}};
    } else if (fault == "workbook cannot be saved") {
        unwritable = std::make_unique<UnwritableFolder>(folder.Path());
        if (!unwritable->Works()) {
            GTEST_SKIP() << "the folder cannot be made unwritable here";
        }
    } else if (fault == "office killed") {
        // The window's run: at the first deletion mark. The command's run, with an office of its
        // own started in the background: once its progress line (written after the last header)
        // is out, as soon as its office runs.
        view.onGridCell = [](int column, int, std::string_view text) {
            if (column == 5 && !text.empty()) {
                KillOffice(CalcOffice::Shared().Process().ProcessId());
            }
        };
        onLine = [&killer](const std::string& line) {
            if (line.starts_with("Прочитано писем:")) {
                killer = std::thread([] {
                    for (int attempt = 0; attempt < 6000 && CommandOffice() <= 0; ++attempt) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                    KillOffice(CommandOffice());
                });
            }
        };
    }

    const RunEnd end = starter == Starter::Window ? RunBy(starter) : RunBy(starter, onLine);
    if (killer.joinable()) {
        killer.join();
    }
    const std::string& error = end.error;
    const Outcome outcome{end.endedEarly,
                          ReadBytes(Workbook()) != oldWorkbook,
                          [&] {
                              Senders left;
                              for (const std::string& sender : SendersOnServer(kBox)) {
                                  if (picked.count(sender) > 0) {
                                      left.insert(sender);
                                  }
                              }
                              return left;
                          }(),
                          {}};
    std::cout << "[ fault ] " << fault << " | ended early: " << (outcome.endedEarly ? "yes" : "no")
              << " | error: " << error << " | started by: " << StarterName(starter)
              << " | messages: " << end.messages
              << " | workbook: " << (outcome.workbookChanged ? "new" : "old")
              << " | picked letters left: " << outcome.leftAfterFault.size() << "\n";
    EXPECT_EQ(outcome.endedEarly, expected.endedEarly) << error;
    if (outcome.endedEarly) {
        EXPECT_THAT(error, Says(starter, kRunStoppedMessage));
    }
    EXPECT_EQ(end.status, outcome.endedEarly ? 2 : (outcome.leftAfterFault.empty() ? 0 : 1))
        << end.messages;
    EXPECT_EQ(outcome.workbookChanged, expected.workbookChanged);
    EXPECT_EQ(outcome.leftAfterFault, expected.leftAfterFault);
    CheckNothingLost(picked, Workbook(), oldWorkbook, kBox);
    if (outcome.endedEarly && starter == Starter::Window) {
        EXPECT_EQ(view.DeletedMarks(), std::vector<std::string>(view.rows - 1, ""));
        EXPECT_FALSE(view.busy);
    }

    // Without the fault the job is done, each letter once.
    unwritable.reset();
    view.onGridCell = nullptr;
    if (std::filesystem::is_regular_file(folder / kAttachmentFolderName)) {
        std::filesystem::remove(folder / kAttachmentFolderName);
    }
    view.settings.incomingPort = std::to_string(test::MailServers::Get().Pop3Port());
    WriteSettings();
    const RunEnd next = RunBy(starter);
    EXPECT_EQ(next.error, "");
    EXPECT_EQ(next.status, 0) << next.messages;
    CheckNothingLost(picked, Workbook(), oldWorkbook, kBox);
    EXPECT_EQ(SendersOnServer(kBox), Senders{"n@example.org"});
    EXPECT_EQ(RowSenders(Workbook()),
              (Senders{"old@example.org", "a@example.org", "b@example.org", "c@example.org"}));
}

std::string StarterParamName(const ::testing::TestParamInfo<Starter>& info) {
    return StarterName(info.param);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, Faults,
    ::testing::Combine(::testing::Values("cut during TOP", "cut during RETR", "cut after DELE",
                                         "attachment cannot be saved", "workbook cannot be saved",
                                         "office killed"),
                       ::testing::Values(Starter::Window, Starter::Command)));

class RefusedLetter : public FaultInjection {
protected:
    RefusedLetter() { refusedLetter = true; }
};

TEST_F(RefusedLetter, StaysOnTheServerWithoutARowAndTheRunGoesOn) {
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(SendersOnServer(kBox), (Senders{"b@example.org", "n@example.org"}));
    EXPECT_EQ(RowSenders(Workbook()),
              (Senders{"old@example.org", "a@example.org", "c@example.org"}));
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_THAT(view.messages[0], ::testing::StartsWith("Писем оставлено на сервере: 1.\nПисьмо "));
    EXPECT_THAT(view.messages[0],
                ::testing::HasSubstr(" от b@example.org: Unrecognized UUE encoding scheme."));
    std::cout << "[ fault ] letter the reader refuses | ended early: no | message: "
              << view.messages[0] << " | workbook: new | picked letters left: 1\n";

    // The next run leaves it again and adds nothing twice.
    view.messages.clear();
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(SendersOnServer(kBox), (Senders{"b@example.org", "n@example.org"}));
    EXPECT_EQ(RowSenders(Workbook()),
              (Senders{"old@example.org", "a@example.org", "c@example.org"}));
    EXPECT_EQ(view.messages.size(), 1u);
}

class CutBeforeTheGoodbye : public StartedRun, public ::testing::WithParamInterface<Starter> {};

TEST_P(CutBeforeTheGoodbye, KeepsRowsAndLettersAndTheNextRunWritesNoRowTwice) {
    const Starter starter = GetParam();
    FaultProxy proxy(test::MailServers::Get().Pop3Port());
    proxy.CutAt("QUIT", 1, FaultProxy::kBeforeCommand);
    view.settings.incomingPort = std::to_string(proxy.Port());
    WriteSettings();

    const RunEnd end = RunBy(starter);
    EXPECT_TRUE(end.endedEarly);
    EXPECT_EQ(end.status, 2);
    EXPECT_THAT(end.error, Says(starter, kDeletionsUnconfirmedMessage));
    // Nothing is lost: the rows are saved and the letters are still there.
    EXPECT_EQ(RowSenders(Workbook()),
              (Senders{"old@example.org", "a@example.org", "b@example.org", "c@example.org"}));
    EXPECT_EQ(SendersOnServer(kBox),
              (Senders{"a@example.org", "b@example.org", "c@example.org", "n@example.org"}));
    const auto rowsAfterFault = Rows(Workbook());
    std::cout << "[ fault ] cut before QUIT | started by: " << StarterName(starter)
              << " | ended early: after the save | error: " << end.error
              << " | workbook: new | picked letters left: 3\n";

    // The next run finds the three in the ledger: it deletes them and writes nothing, so the
    // workbook holds every row once, cell by cell as the faulty run saved it.
    view.settings.incomingPort = std::to_string(test::MailServers::Get().Pop3Port());
    WriteSettings();
    const RunEnd next = RunBy(starter);
    EXPECT_EQ(next.error, "");
    EXPECT_EQ(next.status, 0) << next.messages;
    EXPECT_EQ(Rows(Workbook()), rowsAfterFault);
    EXPECT_EQ(SendersOnServer(kBox), Senders{"n@example.org"});
    if (starter == Starter::Command) {
        EXPECT_THAT(next.messages,
                    ::testing::HasSubstr("Итог: писем на сервере 4, отобрано 3, записано в книгу "
                                         "0, уже были в книге и только удалены 3, оставлено на "
                                         "сервере 0.\n"));
    } else {
        const std::vector<std::string> marks = view.DeletedMarks();
        EXPECT_EQ(std::count(marks.begin(), marks.end(), DeletedMark()), 3) << "the three deleted";
    }
    // The ledger keeps the three until a run finds them gone from the server.
    const auto ledger = [&] {
        return RowLedger::Read(RowLedger::PathFor(Workbook()),
                               RowLedger::MailboxName(view.settings))
            .Ids()
            .size();
    };
    EXPECT_EQ(ledger(), 3u);
    EXPECT_EQ(RunBy(starter).status, 0);
    EXPECT_EQ(ledger(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Starters, CutBeforeTheGoodbye,
                         ::testing::Values(Starter::Window, Starter::Command), StarterParamName);

} // namespace
} // namespace velmorant
