// The spreadsheet application against a real LibreOffice. All tests of this program share one
// office, as the program does; files are checked with readers independent of LibreOffice.

#include "platform/workbook/SpreadsheetApplication.h"

#include "platform/workbook/CalcDocument.h"
#include "platform/workbook/CalcOffice.h"
#include "platform/workbook/FileInUse.h"
#include "tests/platform/workbook/CasesOffice.h"
#include "tests/platform/workbook/WorkbookTestSupport.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace velmorant {
namespace {

using test::FileMode;
using test::Inspect;
using test::Inspection;
using test::OfficeOfTheCases;
using test::ReadBytes;
using test::ReadBytesOrEmpty;
using test::TestFolder;
using test::WriteBytes;
using ::testing::HasSubstr;

// Texts that a spreadsheet would take for formulas, numbers, dates or booleans if it were
// allowed to guess, with Cyrillic and blanks that must survive as they are.
const std::vector<std::string> kTrickyTexts = {
    "=HYPERLINK(\"http://example.com\";\"щёлкни\")",
    "+7 999 123-45-67",
    "0012",
    "1/2",
    "=1+1",
    "TRUE",
    "  Иванов Иван  ",
    "Ёлка, ёж; «кавычки»",
};

template <class Call>
std::string ErrorOf(Call&& call) {
    try {
        call();
    } catch (const EWorkbookError& error) {
        return error.what();
    }
    ADD_FAILURE() << "no EWorkbookError";
    return "";
}

bool ProcessGone(pid_t pid) {
    // A child reaped by nobody stays a zombie; that counts as gone.
    for (int attempt = 0; attempt < 200; ++attempt) {
        const std::string stat = ReadBytesOrEmpty("/proc/" + std::to_string(pid) + "/stat");
        if (stat.empty() || stat.find(") Z ") != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

struct FormatCase {
    std::string extension;
    std::string format; // as the independent reader names it
    bool readable;      // whether the independent reader reads its cells
};

class SavedFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(SavedFormat, NewWorkbookKeepsTextsAndSheetNameAcrossSaveAndReopen) {
    const FormatCase& format = GetParam();
    TestFolder folder{test::kFolderNeedingUrlEncoding};
    const std::string path = folder.File("Заказы" + format.extension);
    {
        SpreadsheetApplication excel(OfficeOfTheCases());
        excel.Workbooks().Add();
        EXPECT_EQ(excel.ActiveSheet().Name(), "Лист1");
        for (std::size_t i = 0; i < kTrickyTexts.size(); ++i) {
            excel.ActiveSheet().cells(static_cast<int>(i) + 1, 1, kTrickyTexts[i]);
            EXPECT_EQ(excel.ActiveSheet().cells(static_cast<int>(i) + 1, 1), kTrickyTexts[i]);
        }
        excel.ActiveSheet().cells(2, 3, "в третьем столбце");
        excel.Sheets("Лист1").Select();
        excel.Sheets("Лист1").Name("Заявка на товар");
        excel.save(path);
        excel.Workbooks().Close();
        excel.Quit();
    }

    const Inspection inspection = Inspect(path);
    EXPECT_EQ(inspection.format, format.format);
    if (format.readable) {
        EXPECT_EQ(inspection.sheets, std::vector<std::string>{"Заявка на товар"});
        for (std::size_t i = 0; i < kTrickyTexts.size(); ++i) {
            const auto cell = inspection.cells.find({1, static_cast<int>(i) + 1, 1});
            ASSERT_NE(cell, inspection.cells.end()) << kTrickyTexts[i];
            EXPECT_EQ(cell->second.first, "s") << kTrickyTexts[i];
            EXPECT_EQ(cell->second.second, kTrickyTexts[i]);
        }
    }

    SpreadsheetApplication excel(OfficeOfTheCases());
    Workbook workbook = excel.Workbooks().Add(path);
    excel.WorkSheets(1).Activate();
    EXPECT_EQ(excel.ActiveSheet().Name(), "Заявка на товар");
    for (std::size_t i = 0; i < kTrickyTexts.size(); ++i) {
        EXPECT_EQ(excel.ActiveSheet().cells(static_cast<int>(i) + 1, 1), kTrickyTexts[i]);
    }
    EXPECT_EQ(excel.ActiveSheet().cells(2, 3), "в третьем столбце");
    EXPECT_EQ(excel.ActiveSheet().cells(2, 2), "");
    workbook.close(false);
}

INSTANTIATE_TEST_SUITE_P(Formats, SavedFormat,
                         ::testing::Values(FormatCase{".xls", "xls-biff8", true},
                                           FormatCase{".XLSX", "xlsx", true},
                                           FormatCase{".ods", "ods", false}),
                         [](const auto& info) { return info.param.extension.substr(1); });

TEST(SpreadsheetApplication, UserWorkbookKeepsFormattingFormulaAndSecondSheetWhenWritten) {
    TestFolder folder{test::kFolderNeedingUrlEncoding};
    const std::string xlsx = folder.File("книга.xlsx");
    const std::string xls = folder.File("книга.xls");
    test::RunInspector("make-fixture", xlsx);
    {
        // The same user workbook in the older format, converted by the office.
        SpreadsheetApplication excel(OfficeOfTheCases());
        excel.Workbooks().Add(xlsx).close(true, xls);
    }
    for (const std::string& path : {xlsx, xls}) {
        SCOPED_TRACE(path);
        {
            SpreadsheetApplication excel(OfficeOfTheCases());
            Workbook workbook = excel.Workbooks().Add(path);
            excel.WorkSheets(1).Activate();
            EXPECT_EQ(excel.ActiveSheet().ColumnRun(1),
                      (std::vector<std::string>{"EMAIL", "первый@example.ru"}));
            // Numbers and a formula's result read as the texts they show, cell by cell and in one
            // array call alike.
            EXPECT_EQ(excel.ActiveSheet().cells(4, 2), "6");
            EXPECT_EQ(excel.ActiveSheet().GetRows(1, 2, 4, 1),
                      (std::vector<std::vector<std::string>>{{"1"}, {"2"}, {"3"}, {"6"}}));
            excel.ActiveSheet().cells(3, 1, "второй@example.ru");
            workbook.close(true, path);
            excel.Quit();
        }
        const Inspection inspection = Inspect(path);
        EXPECT_EQ(inspection.sheets, (std::vector<std::string>{"Данные", "Итоги"}));
        EXPECT_TRUE(inspection.bold.count({1, 1, 1})) << "bold header lost";
        EXPECT_EQ(inspection.cells.at({1, 3, 1}).second, "второй@example.ru");
        EXPECT_EQ(inspection.cells.at({2, 1, 1}).second, "всего");
        if (inspection.format == "xlsx") {
            EXPECT_EQ(inspection.cells.at({1, 4, 2}),
                      (std::pair<std::string, std::string>{"f", "=SUM(B1:B3)"}));
        } else {
            // The older format's reader gives a formula's stored result.
            EXPECT_EQ(inspection.format, "xls-biff8");
            EXPECT_EQ(inspection.cells.at({1, 4, 2}).second, "6");
        }
    }
}

TEST(SpreadsheetApplication, WorkbookNamedWithoutExtensionIsSavedInTheFormatItCameIn) {
    TestFolder folder{test::kFolderNeedingUrlEncoding};
    const std::string path = folder.File("orders");
    {
        SpreadsheetApplication excel(OfficeOfTheCases());
        excel.Workbooks().Add();
        excel.save(folder.File("orders.xls"));
    }
    std::filesystem::rename(folder.File("orders.xls"), path);
    SpreadsheetApplication excel(OfficeOfTheCases());
    Workbook workbook = excel.Workbooks().Add(path);
    excel.WorkSheets(1).Activate();
    excel.ActiveSheet().cells(1, 1, "EMAIL");
    workbook.close(true, path);
    const Inspection inspection = Inspect(path);
    EXPECT_EQ(inspection.format, "xls-biff8");
    EXPECT_EQ(inspection.cells.at({1, 1, 1}).second, "EMAIL");
}

TEST(SpreadsheetApplication, FileThatIsNoWorkbookIsRefusedWithItsPath) {
    TestFolder folder{test::kFolderNeedingUrlEncoding};
    std::string noise;
    for (int i = 0; i < 4000; ++i) {
        noise += static_cast<char>((i * 7919) % 251);
    }
    struct Case {
        std::string name;
        std::string content; // empty: nothing is created
        std::string says;
    } const cases[] = {
        {"шум.xls", noise, "не является рабочей книгой"},
        {"письмо.xlsx", "Здравствуйте!\nЭто не таблица.\n", "не является рабочей книгой"},
        {"нет такой.xls", "", "файла нет"},
    };
    SpreadsheetApplication excel(OfficeOfTheCases());
    for (const Case& c : cases) {
        const std::string path = folder.File(c.name);
        if (!c.content.empty()) {
            WriteBytes(path, c.content);
        }
        const std::string message = ErrorOf([&] { excel.Workbooks().Add(path); });
        EXPECT_THAT(message, HasSubstr(path));
        EXPECT_THAT(message, HasSubstr(c.says));
        EXPECT_THAT(ErrorOf([&] { excel.ActiveSheet(); }), HasSubstr("Нет открытой рабочей книги"));
    }
    EXPECT_THAT(ErrorOf([&] { excel.Workbooks().Open(folder.Path()); }), HasSubstr("это не файл"));
}

TEST(SpreadsheetApplication, MissingSheetsBadNamesAndCellsAreErrors) {
    SpreadsheetApplication excel(OfficeOfTheCases());
    Workbook workbook = excel.Workbooks().Add();
    EXPECT_THAT(ErrorOf([&] { excel.Sheets("Лист2"); }), HasSubstr("нет листа «Лист2»"));
    EXPECT_THAT(ErrorOf([&] { excel.WorkSheets(2); }), HasSubstr("нет листа номер 2"));
    EXPECT_THAT(ErrorOf([&] { excel.WorkSheets(0); }), HasSubstr("нет листа номер 0"));
    // 32 characters: more than a sheet name may have.
    const std::string tooLong = "Заявка на поставку товара № 1234";
    for (const std::string name : {"Заявка: срочно", "[архив]", "", tooLong.c_str()}) {
        EXPECT_THAT(ErrorOf([&] { excel.Sheets("Лист1").Name(name); }),
                    HasSubstr("Нельзя дать листу имя «" + name + "»"));
        EXPECT_EQ(excel.ActiveSheet().Name(), "Лист1");
    }
    excel.Sheets("Лист1").Name(tooLong.substr(0, tooLong.size() - 1));
    EXPECT_EQ(excel.ActiveSheet().Name(), "Заявка на поставку товара № 123");
    EXPECT_THAT(ErrorOf([&] { excel.Sheets("Лист1"); }), HasSubstr("нет листа «Лист1»"));
    EXPECT_THAT(ErrorOf([&] { excel.ActiveSheet().cells(0, 1); }), HasSubstr("(0, 1)"));
    EXPECT_THAT(ErrorOf([&] {
                    excel.ActiveSheet().cells(1, 1, "x");
                    excel.ActiveSheet().cells(2000000, 1);
                }),
                HasSubstr("(2000000, 1)"));

    Worksheet sheet = excel.ActiveSheet();
    workbook.close(false);
    EXPECT_THAT(ErrorOf([&] { sheet.cells(1, 1); }), HasSubstr("уже закрыта"));
    EXPECT_THAT(ErrorOf([&] { excel.ActiveSheet(); }), HasSubstr("Нет открытой рабочей книги"));

    excel.Workbooks().Add();
    excel.Workbooks().Add();
    excel.Quit();
    EXPECT_THAT(ErrorOf([&] { excel.save("/tmp/x.xls"); }),
                HasSubstr("Нет открытой рабочей книги"));
}

TEST(SpreadsheetApplication, FailedSaveLeavesTheOldFileAndNoTemporaryFile) {
    TestFolder folder{test::kFolderNeedingUrlEncoding};
    const std::string existing = folder.File("orders.xls");
    {
        SpreadsheetApplication excel(OfficeOfTheCases());
        excel.Workbooks().Add();
        excel.ActiveSheet().cells(1, 1, "старое");
        excel.save(existing);
    }
    const std::string before = ReadBytes(existing);
    std::filesystem::create_directory(folder.File("папка.xls"));
    const std::vector<std::string> namesBefore = folder.Names();

    SpreadsheetApplication excel(OfficeOfTheCases());
    excel.Workbooks().Add();
    excel.ActiveSheet().cells(1, 1, "новое");
    struct Case {
        std::string path;
        std::string says;
    } const cases[] = {
        {folder.File("orders"), "расширение .xls"},
        {folder.File("папка.xls"), "не файл"},
        {folder.File("нет папки/orders.xls"), "No such file"},
    };
    for (const Case& c : cases) {
        const std::string message = ErrorOf([&] { excel.save(c.path); });
        EXPECT_THAT(message, HasSubstr("Не удалось сохранить рабочую книгу " + c.path));
        EXPECT_THAT(message, HasSubstr(c.says));
    }
    EXPECT_EQ(folder.Names(), namesBefore);
    EXPECT_EQ(ReadBytes(existing), before);
    // The workbook stays open and can still be saved.
    EXPECT_EQ(excel.ActiveSheet().cells(1, 1), "новое");
    excel.save(existing);
    EXPECT_EQ(Inspect(existing).cells.at({1, 1, 1}).second, "новое");
    EXPECT_EQ(folder.Names(), namesBefore);
}

TEST(SpreadsheetApplication, SavedFileMustHoldTheCellsBeforeItReplacesTheOldOne) {
    TestFolder folder;
    const std::string path = folder.File("orders.xlsx");
    {
        SpreadsheetApplication excel(OfficeOfTheCases());
        excel.Workbooks().Add();
        excel.ActiveSheet().cells(1, 1, "старое");
        excel.save(path);
    }
    // A new workbook is the user's alone; a replaced one keeps the permissions it had.
    EXPECT_EQ(FileMode(path), 0600u);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const std::string before = ReadBytes(path);
    const std::vector<std::string> namesBefore = folder.Names();

    SpreadsheetApplication excel(OfficeOfTheCases());
    Workbook workbook = excel.Workbooks().Add(path);
    excel.WorkSheets(1).Activate();
    excel.ActiveSheet().PutRows(2, 1, {{"a@example.org"}, {"b@example.org"}});
    // What the office wrote does not hold what was asked for: the old file stays.
    const std::string message = ErrorOf([&] {
        workbook.close(true, path, {{2, 1, "a@example.org"}, {3, 1, "c@example.org"}});
    });
    EXPECT_THAT(message, HasSubstr("Не удалось сохранить рабочую книгу " + path));
    EXPECT_THAT(message, HasSubstr("строке 3, столбце 1"));
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(folder.Names(), namesBefore);

    workbook.close(true, path, {{2, 1, "a@example.org"}, {3, 1, "b@example.org"}});
    EXPECT_EQ(Inspect(path).cells.at({1, 3, 1}).second, "b@example.org");
    EXPECT_EQ(FileMode(path), 0640u);
    EXPECT_EQ(folder.Names(), namesBefore);
}

TEST(SpreadsheetApplication, SheetTellsHowManyRowsAndColumnsItHasRoomFor) {
    SpreadsheetApplication excel(OfficeOfTheCases());
    excel.Workbooks().Add();
    Worksheet sheet = excel.ActiveSheet();
    EXPECT_EQ(sheet.RowLimit(), 1048576);
    // 1024 columns in LibreOffice 7, 16384 from 24.2 on.
    EXPECT_GE(sheet.ColumnLimit(), 1024);
    EXPECT_LE(sheet.ColumnLimit(), 16384);
}

// A socket planted where the office will make its pipe, by another user, and listening so that
// the office cannot take the name over: the connection is refused, naming the file. The test's
// own socket stands for the stranger's: the office is told its user is another.
TEST(OfficePipe, APipeOfAnotherUserIsNeverConnectedTo) {
    const std::string name = "velmorant-planted-" + std::to_string(::getpid());
    const std::string path = OfficePipePath(name);
    ::unlink(path.c_str());
    const int planted = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(planted, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(::bind(planted, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(planted, 4), 0);

    CalcOffice office;
    office.Process().NextPipeName = [&] { return name; };
    office.Process().PipeOwner = ::geteuid() + 1;
    SpreadsheetApplication excel(office);
    const std::string message = ErrorOf([&] { excel.Workbooks().Add(); });
    EXPECT_THAT(message, HasSubstr("Канал связи с LibreOffice " + path));
    EXPECT_THAT(message, HasSubstr("пользователь " + std::to_string(::geteuid()) + ")"));
    EXPECT_THAT(message, HasSubstr("не будет с ним связываться"));
    // Nothing of ours was left running, and the planted file is not ours to remove.
    EXPECT_LE(office.Process().ProcessId(), 0);
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    ::close(planted);
    ::unlink(path.c_str());
}

TEST(OfficePipe, OursHasAnUnguessableNameAndIsGoneWithTheOffice) {
    CalcOffice office;
    std::vector<std::string> names;
    const std::function<std::string()> random = office.Process().NextPipeName;
    office.Process().NextPipeName = [&] {
        names.push_back(random());
        return names.back();
    };
    SpreadsheetApplication excel(office);
    excel.Workbooks().Add();
    ASSERT_FALSE(names.empty());
    EXPECT_THAT(names.back(), ::testing::MatchesRegex("velmorant-[0-9a-f]{32}"));
    struct stat status {};
    ASSERT_EQ(::lstat(OfficePipePath(names.back()).c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_uid, ::geteuid());
    excel.Quit();
    office.Shutdown();
    EXPECT_NE(::lstat(OfficePipePath(names.back()).c_str(), &status), 0);
}

TEST(SpreadsheetApplication, ArrayCallsAndColumnRunAgreeWithCellCalls) {
    SpreadsheetApplication excel(OfficeOfTheCases());
    excel.Workbooks().Add();
    Worksheet sheet = excel.ActiveSheet();
    const std::vector<std::vector<std::string>> rows = {
        {"адрес@example.ru", "=A1", "Москва"},
        {"второй@example.ru", "+7 999", ""},
        {" \t", "после пустого", "x"},
    };
    sheet.PutRows(2, 1, rows);
    EXPECT_EQ(sheet.GetRows(2, 1, 3, 3), rows);
    EXPECT_EQ(sheet.cells(3, 2), "+7 999");
    EXPECT_EQ(sheet.cells(2, 2), "=A1");

    // The run starts at its first row and stops at the first cell that is blank once trimmed.
    EXPECT_EQ(sheet.ColumnRun(1), std::vector<std::string>{});
    EXPECT_EQ(sheet.ColumnRun(1, 2),
              (std::vector<std::string>{"адрес@example.ru", "второй@example.ru"}));
    EXPECT_EQ(sheet.ColumnRun(2, 2), (std::vector<std::string>{"=A1", "+7 999", "после пустого"}));

    // A long run spans several array calls.
    std::vector<std::vector<std::string>> many;
    for (int i = 1; i <= 700; ++i) {
        many.push_back({"строка " + std::to_string(i)});
    }
    sheet.PutRows(1, 5, many);
    const std::vector<std::string> run = sheet.ColumnRun(5);
    ASSERT_EQ(run.size(), 700U);
    EXPECT_EQ(run.front(), "строка 1");
    EXPECT_EQ(run.back(), "строка 700");
}

TEST(SpreadsheetApplication, OnlyAnEditingOfficeMakesTheFileInUse) {
    TestFolder folder{test::kFolderNeedingUrlEncoding};
    const std::string path = folder.File("адреса.xls");
    SpreadsheetApplication excel(OfficeOfTheCases());
    excel.Workbooks().Add();
    excel.ActiveSheet().cells(1, 1, "адрес@example.ru");
    excel.save(path);
    excel.Quit();
    EXPECT_FALSE(IsFileInUse(path));

    // Reading and copying never lock the user's file.
    Workbook opened = excel.Workbooks().Open(path);
    excel.WorkSheets(1).Activate();
    EXPECT_EQ(excel.ActiveSheet().cells(1, 1), "адрес@example.ru");
    Workbook copy = excel.Workbooks().Add(path);
    EXPECT_FALSE(IsFileInUse(path));
    excel.Quit();

    // A LibreOffice editing the file, as a user's would, leaves its lock file beside it.
    std::unique_ptr<CalcDocument> editing =
        OfficeOfTheCases().LoadDocument(path, CalcOffice::OpenMode::Editable);
    EXPECT_TRUE(IsFileInUse(path));
    editing->Close();
    EXPECT_FALSE(IsFileInUse(path));
}

TEST(SpreadsheetApplication, OfficeThatDiedIsStartedAgain) {
    SpreadsheetApplication excel(OfficeOfTheCases());
    excel.Workbooks().Add();
    OfficeProcess& process = OfficeOfTheCases().Process();
    const pid_t first = process.ProcessId();
    ASSERT_GT(first, 0);
    kill(first, SIGKILL);
    // The bridge notices the broken pipe by itself; calls on the lost workbook fail clearly.
    for (int attempt = 0; attempt < 100 && OfficeOfTheCases().Connected(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_THAT(ErrorOf([&] { excel.ActiveSheet().cells(1, 1, "x"); }), HasSubstr("LibreOffice"));

    SpreadsheetApplication again(OfficeOfTheCases());
    again.Workbooks().Add();
    again.ActiveSheet().cells(1, 1, "снова");
    EXPECT_EQ(again.ActiveSheet().cells(1, 1), "снова");
    EXPECT_NE(process.ProcessId(), first);
}

TEST(SpreadsheetApplication, MissingLibreOfficeIsAClearError) {
    CalcOffice office("/nonexistent/libreoffice/program/soffice.bin");
    SpreadsheetApplication excel(office);
    const std::string message = ErrorOf([&] { excel.Workbooks().Add(); });
    EXPECT_THAT(message, HasSubstr("LibreOffice не установлен"));
    EXPECT_THAT(message, HasSubstr("/nonexistent/libreoffice/program/soffice.bin"));
}

TEST(OfficeLifetime, NoOfficeOutlivesTheProgram) {
    for (const std::string mode : {"exit", "kill", "background"}) {
        SCOPED_TRACE(mode);
        FILE* child = popen((std::string(VELMORANT_OFFICE_CHILD) + " " + mode).c_str(), "r");
        ASSERT_NE(child, nullptr);
        char line[4096] = {};
        ASSERT_NE(fgets(line, sizeof line, child), nullptr);
        const pid_t office = static_cast<pid_t>(std::stoi(line));
        ASSERT_NE(fgets(line, sizeof line, child), nullptr);
        std::string profile = line;
        profile.pop_back();
        const int status = pclose(child);
        if (mode != "kill") {
            // Ending normally includes letting go of the bridge and stopping the office.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        EXPECT_TRUE(ProcessGone(office)) << "soffice " << office << " still runs";
        if (mode != "kill") {
            EXPECT_FALSE(std::filesystem::exists(profile)) << profile;
        } else {
            std::filesystem::remove_all(profile);
        }
    }
}

// The process ends while its office is still starting, at each step of the start (the shared
// UNO bootstrap, the program's start, the wait for its pipe, the first documents): it ends at
// once and cleanly, with nothing of the office left.
TEST(OfficeLifetime, ProgramEndingWhileItsOfficeStartsEndsCleanly) {
    for (const int delay : {0, 20, 100, 300, 700, 1500, 3000}) {
        SCOPED_TRACE(delay);
        const auto started = std::chrono::steady_clock::now();
        FILE* child = popen(
            (std::string(VELMORANT_OFFICE_CHILD) + " early " + std::to_string(delay)).c_str(), "r");
        ASSERT_NE(child, nullptr);
        char line[64] = {};
        ASSERT_NE(fgets(line, sizeof line, child), nullptr);
        const pid_t pid = static_cast<pid_t>(std::stoi(line));
        const int status = pclose(child);
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        // A start is cancelled, not waited for: at most the step under way is finished.
        EXPECT_LT(took - std::chrono::milliseconds(delay), std::chrono::seconds(30));
        EXPECT_EQ(test::OfficeProcessesWith(test::OfficeFolderPrefix(pid)), std::vector<pid_t>{});
        EXPECT_EQ(test::OfficeFoldersLeftBy(pid), std::vector<std::string>{});
    }
}

// The office started in the background is the one the next use gets, and it lives on after
// its start (the program ends with the thread that started it).
TEST(OfficeLifetime, BackgroundStartServesTheNextUsesUntilShutdown) {
    CalcOffice office;
    std::atomic<int> starts{0};
    std::atomic<bool> startedHere{false};
    std::atomic<pid_t> starter{0};
    const std::thread::id testThread = std::this_thread::get_id();
    office.Process().NextPipeName = [&] {
        startedHere = startedHere || std::this_thread::get_id() == testThread;
        starter = ::gettid();
        return "velmorant-background-" + std::to_string(getpid()) + "-" + std::to_string(++starts);
    };
    office.StartInBackground();
    office.StartInBackground(); // under way: nothing more
    office.NewDocument()->Close();
    const int startsBefore = starts;
    EXPECT_GE(startsBefore, 1);
    EXPECT_FALSE(startedHere) << "the use started the office itself";
    const pid_t pid = office.Process().ProcessId();
    // The start is over (the use above got its office), and the thread that started it, whose
    // end the office follows, is still there: the office lives on without a wait to show it.
    EXPECT_TRUE(std::filesystem::exists("/proc/self/task/" + std::to_string(starter.load())));
    EXPECT_TRUE(office.Process().Running());
    office.StartInBackground(); // up: nothing more
    const std::unique_ptr<CalcDocument> document = office.NewDocument();
    document->SetCellText(1, 1, 1, "x");
    EXPECT_EQ(document->CellText(1, 1, 1), "x");
    document->Close();
    EXPECT_EQ(starts, startsBefore);
    EXPECT_EQ(office.Process().ProcessId(), pid);
    office.Shutdown();
    EXPECT_TRUE(ProcessGone(pid)) << "soffice " << pid << " still runs";
}

// A start that fails tells the next use why; the use after that tries again.
TEST(OfficeLifetime, FailedBackgroundStartIsThrownOnceByTheNextUse) {
    CalcOffice office("/nonexistent/soffice.bin");
    office.StartInBackground();
    EXPECT_THROW(office.NewDocument(), EWorkbookError);
    EXPECT_THROW(office.NewDocument(), EWorkbookError);
    office.Shutdown();
}

} // namespace
} // namespace velmorant
