#include "platform/system/RunLock.h"

#include "tests/support/TestFiles.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velmorant {
namespace {

using test::ReadBytes;
using test::TestFolder;

TEST(RunLock, SecondTakerLearnsWhoHoldsItUntilItIsReleased) {
    TestFolder folder;
    const std::string path = folder / ".lock";
    RunLock first;
    std::string heldBy;
    ASSERT_TRUE(first.TryTake(path, "процесс 1 (окно)\n", heldBy));
    EXPECT_EQ(ReadBytes(path), "процесс 1 (окно)\n");
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // Another open of the same file, here in the same process, is refused.
    RunLock second;
    EXPECT_FALSE(second.TryTake(path, "процесс 2 (команда)\n", heldBy));
    EXPECT_EQ(heldBy, "процесс 1 (окно)\n");
    EXPECT_FALSE(second.Held());

    first.Release();
    EXPECT_EQ(ReadBytes(path), "") << "a free lock names no holder";
    ASSERT_TRUE(second.TryTake(path, "процесс 2 (команда)\n", heldBy));
    EXPECT_EQ(ReadBytes(path), "процесс 2 (команда)\n");
}

TEST(RunLock, DiesWithItsHolderAndIsNotInheritedByProgramsItStarts) {
    TestFolder folder;
    const std::string path = folder / ".lock";
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    // The holder's program reads this pipe until the test closes it: it runs as long as the
    // test needs, and ends when the test is done.
    int hold[2];
    ASSERT_EQ(::pipe2(hold, O_CLOEXEC), 0);
    // What it reads comes back here: an answer shows that it runs, its start behind it.
    int echo[2];
    ASSERT_EQ(::pipe2(echo, O_CLOEXEC), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        RunLock lock;
        std::string heldBy;
        const bool taken = lock.TryTake(path, "процесс (команда)\n", heldBy);
        // A program the holder starts (the office) must not keep the lock after the holder.
        pid_t child = 0;
        char* argv[] = {const_cast<char*>("cat"), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, hold[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, echo[1], STDOUT_FILENO);
        // Its errors away from the test's output, which ctest waits to see closed.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const bool started = ::posix_spawnp(&child, "cat", &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        const char answer[2] = {taken ? '1' : '0', started ? '1' : '0'};
        (void)::write(ready[1], answer, 2);
        (void)::write(ready[1], &child, sizeof child);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    ::close(echo[1]);
    char answer[2] = {};
    pid_t program = 0;
    ASSERT_EQ(::read(ready[0], answer, 2), 2);
    ASSERT_EQ(::read(ready[0], &program, sizeof program), static_cast<ssize_t>(sizeof program));
    ::close(ready[0]);
    ASSERT_EQ(answer[0], '1');
    ASSERT_EQ(answer[1], '1');
    // The program runs (a started program may not have replaced the holder's copy yet, and
    // that copy still has the lock's descriptor).
    ASSERT_EQ(::write(hold[1], "x\n", 2), 2);
    char echoed[2] = {};
    ASSERT_EQ(::read(echo[0], echoed, 2), 2);
    ::close(echo[0]);

    RunLock lock;
    std::string heldBy;
    EXPECT_FALSE(lock.TryTake(path, "процесс (окно)\n", heldBy));
    EXPECT_EQ(heldBy, "процесс (команда)\n");

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // The holder's program goes on running (it waits for the pipe), and the lock is free all
    // the same.
    EXPECT_EQ(::kill(program, 0), 0);
    EXPECT_TRUE(lock.TryTake(path, "процесс (окно)\n", heldBy));
    ::close(hold[1]);
}

} // namespace
} // namespace velmorant
