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
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        RunLock lock;
        std::string heldBy;
        const bool taken = lock.TryTake(path, "процесс (команда)\n", heldBy);
        // A program the holder starts (the office) must not keep the lock after the holder.
        pid_t child = 0;
        char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("3"), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Its output away from the test's, which ctest waits to see closed.
        for (const int descriptor : {STDOUT_FILENO, STDERR_FILENO}) {
            posix_spawn_file_actions_addopen(&actions, descriptor, "/dev/null", O_WRONLY, 0);
        }
        ::posix_spawnp(&child, "sleep", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        const char answer = taken ? '1' : '0';
        (void)::write(ready[1], &answer, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(answer, '1');

    RunLock lock;
    std::string heldBy;
    EXPECT_FALSE(lock.TryTake(path, "процесс (окно)\n", heldBy));
    EXPECT_EQ(heldBy, "процесс (команда)\n");

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // The holder's sleep goes on running, and the lock is free all the same.
    EXPECT_TRUE(lock.TryTake(path, "процесс (окно)\n", heldBy));
}

} // namespace
} // namespace velmorant
