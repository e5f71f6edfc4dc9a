// The parts of the workbook component that need no LibreOffice: file URLs, the save format
// chosen by name, and the in-use test.

#include "base/UniqueFd.h"
#include "platform/workbook/FileInUse.h"
#include "platform/workbook/FileUrl.h"
#include "platform/workbook/OfficeProcess.h"
#include "platform/workbook/SaveFilter.h"
#include "platform/workbook/WorkbookError.h"
#include "tests/platform/workbook/WorkbookTestSupport.h"

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmorant {
namespace {

using test::TestFolder;
using test::WriteBytes;

TEST(FileUrl, EncodesEveryByteOutsideTheUnreservedSet) {
    struct Case {
        std::string path;
        std::string url;
    } const cases[] = {
        {"/tmp/orders.xls", "file:///tmp/orders.xls"},
        {"/tmp/a b/c#1%.xls", "file:///tmp/a%20b/c%231%25.xls"},
        {"/tmp/Лист.xls", "file:///tmp/%D0%9B%D0%B8%D1%81%D1%82.xls"},
        {"/tmp/x/../y/./z.ods", "file:///tmp/y/z.ods"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileUrlFromPath(c.path), c.url) << c.path;
    }
}

TEST(FileUrl, RelativePathIsTakenFromTheCurrentFolder) {
    const std::string expected =
        FileUrlFromPath(std::filesystem::current_path().string() + "/b.xls");
    EXPECT_EQ(FileUrlFromPath("b.xls"), expected);
}

TEST(SaveFilter, ChosenByExtensionWhateverItsCase) {
    struct Case {
        std::string path;
        std::string loadFilter;
        std::string filter;
    } const cases[] = {
        {"orders.xls", "", "MS Excel 97"},
        {"Data.Xls", "calc8", "MS Excel 97"},
        {"/a/b.XLSX", "", "Calc MS Excel 2007 XML"},
        {"c.ods", "MS Excel 97", "calc8"},
        // A name that says nothing keeps the format the workbook came in.
        {"addresses.csv", "Text - txt - csv (StarCalc)", "Text - txt - csv (StarCalc)"},
        {"orders", "MS Excel 97", "MS Excel 97"},
        {"orders.xls.bak", "calc8", "calc8"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SaveFilterFor(c.path, c.loadFilter), c.filter) << c.path;
    }
}

TEST(SaveFilter, NewWorkbookUnderANameWithoutKnownExtensionIsRefused) {
    try {
        SaveFilterFor("/x/orders", "");
        FAIL() << "no error";
    } catch (const EWorkbookError& error) {
        EXPECT_NE(std::string(error.what()).find("/x/orders"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find(".xls"), std::string::npos) << error.what();
    }
}

// Holds a write lock on path in a child process until destroyed.
class LockHolder {
public:
    explicit LockHolder(const std::string& path) {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        UniqueFd readEnd(ready[0]);
        UniqueFd writeEnd(ready[1]);
        pid_ = fork();
        if (pid_ == 0) {
            const int descriptor = open(path.c_str(), O_RDWR);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            const bool locked = descriptor >= 0 && fcntl(descriptor, F_SETLK, &lock) == 0;
            const char answer = locked ? 'y' : 'n';
            if (write(ready[1], &answer, 1) != 1) {
                _exit(1);
            }
            pause();
            _exit(0);
        }
        writeEnd.Reset();
        char answer = 0;
        EXPECT_EQ(read(readEnd.Get(), &answer, 1), 1);
        EXPECT_EQ(answer, 'y');
    }
    ~LockHolder() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
};

TEST(IsFileInUse, TellsFreeFilesFromHeldOnes) {
    TestFolder folder{test::kFolderNeedingUrlEncoding};
    const std::string book = folder.File("Заказы.xls");
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string path;
        bool inUse;
    } const cases[] = {
        {"no file at the path", [] {}, book, false},
        {"no folder at the path", [] {}, folder.File("нет/Заказы.xls"), false},
        {"a plain file", [&] { WriteBytes(book, "x"); }, book, false},
        {"lock file of another workbook beside it",
         [&] {
             WriteBytes(book, "x");
             WriteBytes(folder.File(".~lock.Другая.xls#"), "x");
         },
         book, false},
        {"LibreOffice lock file beside it",
         [&] {
             WriteBytes(book, "x");
             WriteBytes(folder.File(".~lock.Заказы.xls#"), "user,host");
         },
         book, true},
        {"Excel owner file beside it",
         [&] {
             WriteBytes(book, "x");
             WriteBytes(folder.File("~$Заказы.xls"), "user");
         },
         book, true},
        {"a folder, which cannot be opened for writing",
         [&] { std::filesystem::create_directory(book); }, book, true},
    };
    for (const Case& c : cases) {
        for (const std::string& name : folder.Names()) {
            std::filesystem::remove_all(folder / name);
        }
        c.arrange();
        EXPECT_EQ(IsFileInUse(c.path), c.inUse) << c.name;
    }
}

TEST(IsFileInUse, FileLockedByAnotherProcessIsInUseUntilReleased) {
    TestFolder folder{test::kFolderNeedingUrlEncoding};
    const std::string book = folder.File("book.xlsx");
    WriteBytes(book, "x");
    {
        LockHolder holder(book);
        EXPECT_TRUE(IsFileInUse(book));
    }
    EXPECT_FALSE(IsFileInUse(book));
}

// A stand-in for soffice: a script that logs each start's arguments and then does what the
// case says, so the start-up rules can be seen without an office. It "listens" by making the
// pipe's socket file where the office would ($osl) and a file named for its pipe.
struct StartCase {
    const char* name;
    std::string script; // shell; $starts counts the starts from 1, $listen makes it listen
    int expectedStarts;
    std::string says; // in the error; empty when the start succeeds
};

const char* const kFakeOfficeHeader =
    "#!/bin/sh\n"
    "echo \"$@\" >> \"$FAKE_OFFICE_FOLDER/starts.log\"\n"
    "starts=$(wc -l < \"$FAKE_OFFICE_FOLDER/starts.log\")\n"
    "name=$(echo \"$@\" | sed 's/.*name=\\([^;]*\\);.*/\\1/')\n"
    "listen=\"$FAKE_OFFICE_FOLDER/pipe-$name\"\n"
    "osl=\"/tmp/OSL_PIPE_$(id -u)_$name\"\n"
    "socket() { /usr/bin/python3 -c 'import socket, sys; "
    "socket.socket(socket.AF_UNIX).bind(sys.argv[1])' \"$osl\"; }\n";

TEST(OfficeProcess, RestartsOnRequestAndReportsAProgramThatEnds) {
    const StartCase cases[] = {
        {"ends with an error", "echo 'cannot open display' >&2; exit 1", 1,
         "код выхода 1): cannot open display"},
        {"asks for a restart for ever", "exit 81", 4, "код выхода 81"},
        {"asks for a restart once, then runs",
         "[ $starts -eq 1 ] && exit 81; socket; touch \"$listen\"; exec sleep 60", 2, ""},
        {"killed by a signal", "kill -9 $$", 1, "сигнал 9"},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder{test::kFolderNeedingUrlEncoding};
        const std::string program = folder.File("soffice.bin");
        setenv("FAKE_OFFICE_FOLDER", folder.Path().c_str(), 1);
        WriteBytes(program, std::string(kFakeOfficeHeader) + c.script + "\n");
        chmod(program.c_str(), 0755);

        OfficeProcess process(program);
        // Every start from a fresh profile, so that the starts counted are the cases' own.
        process.ProfileTemplate.clear();
        std::vector<std::string> pipes;
        const std::function<std::string()> random = process.NextPipeName;
        process.NextPipeName = [&] {
            pipes.push_back(random());
            return pipes.back();
        };
        std::string error;
        try {
            process.Start([&](const std::string& pipeName) {
                return std::filesystem::exists(folder.File("pipe-" + pipeName));
            });
        } catch (const EWorkbookError& failure) {
            error = failure.what();
        }
        const std::string starts = test::ReadBytes(folder.File("starts.log"));
        EXPECT_EQ(std::count(starts.begin(), starts.end(), '\n'), c.expectedStarts) << starts;
        EXPECT_NE(starts.find("--headless"), std::string::npos) << starts;
        EXPECT_NE(starts.find("-env:UserInstallation=file://"), std::string::npos) << starts;
        if (c.says.empty()) {
            EXPECT_EQ(error, "");
            EXPECT_TRUE(process.Running());
            // Each start listens on a pipe of its own.
            ASSERT_EQ(pipes.size(), 2U);
            EXPECT_NE(pipes[0], pipes[1]);
            const std::string profile = process.Folder();
            process.Stop();
            EXPECT_FALSE(process.Running());
            EXPECT_FALSE(std::filesystem::exists(profile));
            // The socket file of the pipe goes with the program.
            EXPECT_FALSE(std::filesystem::exists(OfficePipePath(pipes.back())));
        } else {
            EXPECT_NE(error.find("LibreOffice завершился при запуске"), std::string::npos) << error;
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
            EXPECT_FALSE(process.Running());
            EXPECT_EQ(process.Folder(), "");
        }
    }
}

// The first start of a new profile makes the template (the program set up once, ended, and
// started again from it); a later start begins from a copy of the template, in one start.
TEST(OfficeProcess, ProfileTemplateIsMadeOnceThenCopied) {
    TestFolder folder;
    const std::string program = folder.File("soffice.bin");
    setenv("FAKE_OFFICE_FOLDER", folder.Path().c_str(), 1);
    WriteBytes(program,
               std::string(kFakeOfficeHeader) +
                   "profile=$(echo \"$@\" | sed 's/.*UserInstallation=file:\\/\\/\\([^ "
                   "]*\\) .*/\\1/')\n"
                   "mkdir -p \"$profile\"\n"
                   "[ -e \"$profile/made-by\" ] || echo \"$starts\" > \"$profile/made-by\"\n"
                   "socket; touch \"$listen\"; exec sleep 60\n");
    chmod(program.c_str(), 0755);
    const std::string profileTemplate = folder.File("cache/office-profile");
    const auto startsSoFar = [&] {
        const std::string starts = test::ReadBytes(folder.File("starts.log"));
        return std::count(starts.begin(), starts.end(), '\n');
    };
    const auto start = [&](OfficeProcess& process) {
        process.ProfileTemplate = profileTemplate;
        process.Start([&](const std::string& pipeName) {
            return std::filesystem::exists(folder.File("pipe-" + pipeName));
        });
    };

    OfficeProcess first(program);
    start(first);
    EXPECT_EQ(startsSoFar(), 2);
    EXPECT_EQ(test::ReadBytes(profileTemplate + "/made-by"), "1\n");
    first.Stop();

    OfficeProcess second(program);
    start(second);
    EXPECT_EQ(startsSoFar(), 3);
    // Its profile is the template's copy, not one it made itself.
    EXPECT_EQ(test::ReadBytes(second.Folder() + "/profile/made-by"), "1\n");
    second.Stop();
    EXPECT_FALSE(second.Running());
}

} // namespace
} // namespace velmorant
