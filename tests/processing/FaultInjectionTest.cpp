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
#include "platform/workbook/CalcOffice.h"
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
#include <memory>
#include <optional>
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

// The workbook's place taken by a folder from the moment Block is called (the old file kept
// aside) until Restore, so that no save can replace it, whoever runs as whom.
class BlockedWorkbook {
public:
    explicit BlockedWorkbook(std::string path) : path_(std::move(path)) {}
    ~BlockedWorkbook() { Restore(); }
    void Block() {
        if (!blocked_) {
            std::filesystem::rename(path_, path_ + ".aside");
            std::filesystem::create_directory(path_);
            blocked_ = true;
        }
    }
    void Restore() {
        if (blocked_) {
            std::filesystem::remove_all(path_);
            std::filesystem::rename(path_ + ".aside", path_);
            blocked_ = false;
        }
    }

private:
    std::string path_;
    bool blocked_ = false;
};

// The office of a command run in this process: its own, beside the window's office (whose
// process is windowOffice); -1 when there is none.
pid_t CommandOffice(pid_t windowOffice) {
    for (const pid_t pid : test::OfficeProcessesWith(test::OfficeFolderPrefix(::getpid()))) {
        if (pid != windowOffice) {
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
        SpreadsheetApplication excel(office);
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

const Senders kPicked{"a@example.org", "b@example.org", "c@example.org"};

// What a fault's setting works on.
struct FaultScene {
    std::string folder; // the program folder, ending in "/"
    std::string workbook;
    test::FakeMailboxView& view;
    FaultProxy& proxy;
    CalcOffice& windowOffice; // the office of the window's runs
    // The command's lines as it writes them.
    std::function<void(const std::string&)> onLine = nullptr;
    // Takes away, right after the run, what the fault put in place of the user's files.
    std::function<void()> afterRun = nullptr;
    // Takes the fault away before the run without it.
    std::function<void()> cleanUp = nullptr;
};

// Does what while the letters are read, before the save: the window's run at its first deletion
// mark, the command's at its progress line (after the last header, before the last letter).
void DuringTheRun(FaultScene& scene, std::function<void()> act) {
    scene.view.onRowsChanged = [act, &view = scene.view](int first, int last) {
        if (view.AnyDeleted(first, last)) {
            act();
        }
    };
    scene.onLine = [act](const std::string& line) {
        if (line.starts_with("Прочитано писем:")) {
            act();
        }
    };
}

struct FaultRow {
    const char* name;
    std::function<void(FaultScene&)> setUp;
    Outcome expected;
    // Checks the workbook after the run without the fault.
    std::function<void(const std::string& workbook)> afterRepair = nullptr;
    // What the command's run does where it differs from the window's.
    std::optional<Outcome> byCommand = std::nullopt;
};

void PrintTo(const FaultRow& row, std::ostream* out) {
    *out << row.name;
}

// The user's own version of the workbook: the old rows and a column of their own.
std::string UsersWorkbookVersion(CalcOffice& office, const std::string& folder) {
    const std::string path = folder + "users-version.xlsx";
    SpreadsheetApplication excel(office);
    excel.Workbooks().Add();
    excel.ActiveSheet().PutRows(
        1, 1, {{"EMAIL", "Город", "Имя:", "Примечание"}, {"old@example.org", "", "", ""}});
    excel.save(path);
    excel.Quit();
    const std::string bytes = ReadBytes(path);
    std::filesystem::remove(path);
    return bytes;
}

const FaultRow kFaultRows[] = {
    {"cut during TOP",
     [](FaultScene& scene) { scene.proxy.CutAt("TOP 3 ", 1, 20); },
     {true, false, kPicked, {}}},
    {"cut during RETR",
     [](FaultScene& scene) { scene.proxy.CutAt("RETR ", 2, 300); },
     {true, false, kPicked, {}}},
    {"cut after DELE",
     [](FaultScene& scene) { scene.proxy.CutAt("DELE ", 1, FaultProxy::kAfterFirstLine); },
     {true, false, kPicked, {}}},
    {"attachment cannot be saved",
     [](FaultScene& scene) {
         const std::string attach = scene.folder + kAttachmentFolderName;
         WriteBytes(attach, "a file where the folder should be");
         scene.cleanUp = [attach] { std::filesystem::remove(attach); };
     },
     {false, true, {"a@example.org"}, {}}},
    {"workbook cannot be saved",
     [](FaultScene& scene) {
         auto blocked = std::make_shared<BlockedWorkbook>(scene.workbook);
         DuringTheRun(scene, [blocked] { blocked->Block(); });
         scene.afterRun = [blocked] { blocked->Restore(); };
     },
     {true, false, kPicked, {}}},
    {"office killed",
     [](FaultScene& scene) {
         // The window's run: at the first deletion mark. The command's run, with an office of
         // its own started in the background: once its progress line (written after the last
         // header) is out, as soon as its office runs.
         CalcOffice& windowOffice = scene.windowOffice;
         scene.view.onRowsChanged = [&windowOffice, &view = scene.view](int first, int last) {
             if (view.AnyDeleted(first, last)) {
                 KillOffice(windowOffice.Process().ProcessId());
             }
         };
         auto killer = std::make_shared<std::thread>();
         scene.onLine = [killer, &windowOffice](const std::string& line) {
             if (line.starts_with("Прочитано писем:") && !killer->joinable()) {
                 const pid_t window = windowOffice.Process().ProcessId();
                 *killer = std::thread([window] {
                     for (int attempt = 0; attempt < 6000 && CommandOffice(window) <= 0;
                          ++attempt) {
                         std::this_thread::sleep_for(std::chrono::milliseconds(5));
                     }
                     KillOffice(CommandOffice(window));
                 });
             }
         };
         scene.afterRun = [killer] {
             if (killer->joinable()) {
                 killer->join();
             }
         };
     },
     {true, false, kPicked, {}}},
    // The user saved their edits while the letters were read: their file stays, and so do the
    // letters, and the next run adds the rows to the user's version. The command opens the
    // workbook only at its first letter to fetch, after its progress line, when the user's
    // version is already there: it adds its rows to that version at once.
    {"workbook saved by the user during the run",
     [](FaultScene& scene) {
         const std::string users = UsersWorkbookVersion(scene.windowOffice, scene.folder);
         const std::string workbook = scene.workbook;
         DuringTheRun(scene, [users, workbook] { WriteBytes(workbook, users); });
     },
     {true, true, kPicked, {}},
     [](const std::string& workbook) {
         EXPECT_EQ(Rows(workbook).at(0),
                   (std::vector<std::string>{"EMAIL", "Город", "Имя:", "Примечание"}));
     },
     Outcome{false, true, {}, {}}},
    {"workbook opened in the office during the run",
     [](FaultScene& scene) {
         const std::string lock = scene.folder + ".~lock.orders.xlsx#";
         DuringTheRun(scene, [lock] { WriteBytes(lock, ",user,host,18.12.2026 06:00,;"); });
         scene.cleanUp = [lock] { std::filesystem::remove(lock); };
     },
     {true, false, kPicked, {}}},
};

class Faults : public StartedRun,
               public ::testing::WithParamInterface<std::tuple<FaultRow, Starter>> {};

TEST_P(Faults, EveryPickedLetterIsOnTheServerOrInTheSavedWorkbook) {
    const FaultRow& row = std::get<0>(GetParam());
    const std::string fault = row.name;
    const Starter starter = std::get<1>(GetParam());
    FaultProxy proxy(test::MailServers::Get().Pop3Port());
    view.settings.incomingPort = std::to_string(proxy.Port());
    // The folder's files as earlier runs leave them, so that the command finds its settings.
    WriteSettings();
    WriteBytes(folder / kRunLockFileName, "");
    FaultScene scene{folder.Path(), Workbook(), view, proxy, office};
    row.setUp(scene);
    const Outcome& expected =
        starter == Starter::Command && row.byCommand ? *row.byCommand : row.expected;

    const RunEnd end = RunBy(starter, scene.onLine);
    if (scene.afterRun) {
        scene.afterRun();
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
        EXPECT_EQ(view.DeletedMarks(), std::vector<std::string>(view.GridRows() - 1, ""));
        EXPECT_FALSE(view.busy);
    }

    // Without the fault the job is done, each letter once.
    view.onRowsChanged = nullptr;
    if (scene.cleanUp) {
        scene.cleanUp();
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
    if (row.afterRepair) {
        row.afterRepair(Workbook());
    }
}

std::string StarterParamName(const ::testing::TestParamInfo<Starter>& info) {
    return StarterName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Steps, Faults,
                         ::testing::Combine(::testing::ValuesIn(kFaultRows),
                                            ::testing::Values(Starter::Window, Starter::Command)),
                         [](const auto& info) {
                             std::string name = std::string(std::get<0>(info.param).name) + "_" +
                                                StarterName(std::get<1>(info.param));
                             for (char& c : name) {
                                 if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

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
                ::testing::HasSubstr(" от b@example.org: Письмо не удалось прочитать: его часть "
                                     "записана в форме, которой программа не знает, или "
                                     "повреждена.\nUnrecognized UUE encoding scheme."));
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
    // The ledger holds the three until the server has deleted them.
    const auto ledger = [&] {
        return RowLedger::Read(Workbook(), RowLedger::MailboxName(view.settings)).Written().size();
    };
    EXPECT_EQ(ledger(), 3u);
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
    EXPECT_EQ(ledger(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Starters, CutBeforeTheGoodbye,
                         ::testing::Values(Starter::Window, Starter::Command), StarterParamName);

} // namespace
} // namespace velmorant
